/*
 * Sorts the lines of a configuration file into those the sheets or the button section take and
 * those left over, and gives a reason for the latter. The LineJudge constructor marks the sheet
 * headers with their items first, then the button lines, which it runs through applyButtonLine
 * until one stops the scan. judge then walks the file from the top, plays the button lines again
 * into a fresh table, and hands unmarked lines to the functions that word a reason. Those reasons
 * rest on the marks, the section bounds and m_stop, so the marking has to be complete before judge
 * runs.
 */
#include "core/config/unusedlines.h"

#include <QChar>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const QString kButtonHeader = QStringLiteral("[FunctionButtons]");
const QString kSheetWord = QStringLiteral("Sheet");
const QString kItemWord = QStringLiteral("item");
const QString kButtonWord = QStringLiteral("fbutton");
// The trailing blank belongs to the marker. A line with "fbutton5" does not contain it and is
// worded by markerSlip instead.
const QString kButtonMarker = QStringLiteral("fbutton ");

// A keyword quoted in a message is cut to this: the whole line is shown with it.
constexpr int kQuotedKeyword = 40;

// None means that no reader has claimed the line; judge asks for a reason on account of that
// value.
enum class Use : quint8 { None, SheetHeader, Item, SectionHeader, Button };

struct LineState
{
    Use use = Use::None;
    int sheet = -1; // the sheet of a header or item line
};

// An empty line counts as blank too, since all_of holds for an empty range.
bool isBlank(const QString &line)
{
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.isSpace(); });
}

bool hasControlCharacters(const QString &line)
{
    // A tab is let through as ordinary spacing. The replacement character counts as a control
    // character because decoders put it where bytes were not valid text.
    return std::any_of(line.cbegin(), line.cend(), [](QChar c) {
        return c != QLatin1Char('\t') && (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter);
    });
}

// The first word of the line, as the user would call its keyword.
QString firstWord(const QString &trimmed)
{
    qsizetype end = 0;
    // Expects text without leading blanks: with one, the loop would stop at once and the word
    // would be empty.
    while (end < trimmed.size() && !trimmed.at(end).isSpace())
        ++end;
    return trimmed.left(end);
}

QString quoted(const QString &text)
{
    // Text of 40 characters is quoted whole; at 41 the first 40 are kept and an ellipsis shows the
    // cut.
    if (text.size() <= kQuotedKeyword)
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    return QLatin1Char('\'') + text.left(kQuotedKeyword) + QChar(0x2026) + QLatin1Char('\'');
}

// Whether word is keyword with at most `allowed` letters dropped, added,
// changed or two neighbours swapped, letter case aside: a slip of the finger
// rather than another word.
bool resembles(const QString &word, const QString &keyword, int allowed)
{
    const int n = int(word.size());
    const int m = int(keyword.size());
    // Each letter of difference in length costs at least one edit, so the table need not be built.
    // This also keeps a very long word from allocating a huge table.
    if (std::abs(n - m) > allowed)
        return false;
    const QString a = word.toLower();
    const QString b = keyword.toLower();
    // d[i][j] is the number of edits that turn the first i letters of a into the first j letters
    // of b. Row 0 and column 0 are the cases where one side is empty and cost one edit per letter.
    std::vector<std::vector<int>> d(std::size_t(n + 1), std::vector<int>(std::size_t(m + 1)));
    for (int i = 0; i <= n; ++i)
        d[std::size_t(i)][0] = i;
    for (int j = 0; j <= m; ++j)
        d[0][std::size_t(j)] = j;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            const auto ui = std::size_t(i);
            const auto uj = std::size_t(j);
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            int best = std::min({d[ui - 1][uj] + 1, d[ui][uj - 1] + 1, d[ui - 1][uj - 1] + cost});
            // Two swapped neighbours count as one slip. For "itme" against "item" the last cell
            // takes d[2][2] + 1 = 1, where two changed letters would cost 2 and exceed the
            // allowance for that word.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                best = std::min(best, d[ui - 2][uj - 2] + 1);
            d[ui][uj] = best;
        }
    }
    return d[std::size_t(n)][std::size_t(m)] <= allowed;
}

// For a line whose first word looks like one of the two line markers: what
// is wrong with it, or an empty text when it does not look like marker.
QString markerSlip(const QString &word, const QString &marker, const QString &kind)
{
    // The word ends at the first blank, so "item5" lands here, and so does a bare "item" with
    // nothing after it.
    if (word.startsWith(marker, Qt::CaseSensitive))
        return QStringLiteral("not %1: a blank must follow '%2'").arg(kind, marker);
    if (QString::compare(word, marker, Qt::CaseInsensitive) == 0)
        return QStringLiteral("not %1: %2 must be written '%3'").arg(kind, quoted(word), marker);
    // The longer marker gets more leeway: "fbutton" has 7 letters and allows 2 slips, so "buton"
    // still resembles it, while "item" has 4 and allows 1.
    if (resembles(word, marker, marker.size() > 5 ? 2 : 1))
        return QStringLiteral("not %1: the keyword %2 is unknown").arg(kind, quoted(word));
    return QString();
}

class LineJudge
{
public:
    LineJudge(const QStringList &lines, const QStringList &captions)
        : m_lines(lines)
        , m_captions(captions)
        , m_state(std::size_t(lines.size()))
        , m_section(buttonSectionBounds(lines))
    {
        // Sheets go first because markSheets overwrites a line's whole state, while markButtons
        // sets Use::Button just on lines still unclaimed.
        markSheets();
        markButtons();
    }

    UnusedLines judge(int limit) const
    {
        UnusedLines result;
        // why is a callable rather than a text, so that a problem beyond the limit costs a count
        // and no message. It runs at once, while the data it refers to is still valid.
        const auto note = [&](int i, const auto &why) {
            if (i == m_stop)
                result.conversionErrorLine = i + 1;
            if (result.listed.size() < limit || i == m_stop)
                result.listed.append(ConfigProblem{i + 1, m_lines.at(i), why()});
            else
                ++result.unlisted;
        };
        // Starts empty rather than from m_final, which already holds the effect of later lines.
        ButtonDefinitions replay;
        QList<ConfigProblem> grammarProblems;
        // The line that cut off the run of item lines outside any sheet the
        // walk is in, if it is in one.
        int runBreaker = -1;
        bool inOrphanRun = false;
        for (int i = 0; i < m_lines.size(); ++i) {
            const QString &line = m_lines.at(i);
            // A button line the scan did not reach is told as such, item marker or not.
            const bool orphanItem = state(i).use == Use::None && isItemLine(line) && !line.contains(kButtonMarker);
            // Set once, where a run begins, so that the items of one run share the same breaker.
            // It is -1 when the run starts on the first line of the file.
            if (orphanItem && !inOrphanRun)
                runBreaker = i - 1;
            inOrphanRun = orphanItem;
            // Blank lines are skipped only after the run state is updated; otherwise a blank line
            // between two groups of items would not separate them.
            if (isBlank(line))
                continue;
            // Tested ahead of the marks, because a scanned button line counts as used and can
            // still have a part that nothing understands.
            if (isScannedButtonLine(i)) {
                // Played again in the same order, so that each line meets the
                // buttons as the scan left them.
                const ButtonLineResult applied = applyButtonLine(line, i + 1, replay, grammarProblems);
                if (!grammarProblems.isEmpty() || unknownDialogKind(applied) || unknownDataKind(applied))
                    note(i, [&] { return buttonLineProblem(applied, grammarProblems); });
                // The list is shared by the whole walk; left filled, it would make the next button
                // line repeat this message.
                grammarProblems.clear();
            } else if (orphanItem) {
                note(i, [&] { return outsideAnySheet(runBreaker); });
            } else if (state(i).use == Use::None) {
                note(i, [&] { return reasonFor(i); });
            }
        }
        return result;
    }

private:
    const LineState &state(int i) const { return m_state[std::size_t(i)]; }
    LineState &state(int i) { return m_state[std::size_t(i)]; }

    QString headerOf(int sheet) const { return QStringLiteral("Sheet ") + m_captions.at(sheet); }

    void markSheets()
    {
        // -1 stands for a caption whose header is not in the file.
        m_firstHeader.assign(std::size_t(m_captions.size()), -1);
        for (int k = 0; k < m_captions.size(); ++k) {
            const int header = indexOfHeader(m_lines, headerOf(k));
            m_firstHeader[std::size_t(k)] = header;
            if (header < 0)
                continue;
            state(header) = LineState{Use::SheetHeader, k};
            // The item list ends at the first line that is not an item line, so items further down
            // stay unclaimed even without another header between.
            for (int i = header + 1; i < m_lines.size() && isItemLine(m_lines.at(i)); ++i)
                state(i) = LineState{Use::Item, k};
        }
    }

    void markButtons()
    {
        if (m_section.header >= 0)
            state(m_section.header).use = Use::SectionHeader;
        QList<ConfigProblem> ignored;
        // end is exclusive: it is the index of the line after the section's last one.
        for (int i = m_section.first; i < m_section.end; ++i) {
            if (!isButtonLine(m_lines.at(i)))
                continue;
            // A line already claimed by a sheet keeps that mark but is still applied below, as the
            // button scan reads it regardless.
            if (state(i).use == Use::None)
                state(i).use = Use::Button;
            // The problems are dropped here since judge collects them again, line by line, in its
            // replay.
            const bool stops = applyButtonLine(m_lines.at(i), i + 1, m_final, ignored).stopsScan;
            ignored.clear();
            if (stops) {
                m_stop = i;
                break;
            }
        }
    }

    bool isScannedButtonLine(int i) const
    {
        // Has to pick the same lines as markButtons, the stopping line included, or the replay
        // would drift away from what the scan did.
        return i >= m_section.first && i < m_section.end && (m_stop < 0 || i <= m_stop) && isButtonLine(m_lines.at(i));
    }

    static bool unknownDialogKind(const ButtonLineResult &applied)
    {
        return applied.dialogKindTaken && dialogKindOf(applied.dialogKeyword) == 0;
    }

    // An empty data kind is how a line that needs none ends.
    static bool unknownDataKind(const ButtonLineResult &applied)
    {
        return applied.dataKindTaken && !applied.dataKeyword.isEmpty() && dataKindOf(applied.dataKeyword) == 0;
    }

    QString buttonLineProblem(const ButtonLineResult &applied, const QList<ConfigProblem> &grammarProblems) const
    {
        // A grammar error is told alone; the remarks on unknown kinds are for lines without one.
        if (!grammarProblems.isEmpty())
            return grammarProblems.first().message;
        QStringList parts;
        if (unknownDialogKind(applied)) {
            QString part = applied.dialogKeyword.isEmpty()
                               ? QStringLiteral("no button kind")
                               : QStringLiteral("unknown button kind %1").arg(quoted(applied.dialogKeyword));
            part += QStringLiteral(" (known: %1)").arg(dialogKindKeywords().join(QStringLiteral(", ")));
            // A later line may still give the button a kind it can act on.
            if (m_final[std::size_t(applied.number)].dialogKind == 0)
                part += QStringLiteral("; button %1 is shown but cannot be clicked").arg(applied.number);
            parts.append(part);
        }
        if (unknownDataKind(applied)) {
            parts.append(QStringLiteral("unknown data kind %1 (known: %2)")
                             .arg(quoted(applied.dataKeyword), dataKindKeywords().join(QStringLiteral(", "))));
        }
        return parts.join(QStringLiteral("; "));
    }

    // Why a line that nothing uses is not used.
    QString reasonFor(int i) const
    {
        const QString &line = m_lines.at(i);
        // The order of the tests decides the wording. The button marker is looked for anywhere in
        // the line, so it wins over a bad keyword at the start.
        if (line.contains(kButtonMarker, Qt::CaseSensitive))
            return outsideButtonSection(i);
        if (hasControlCharacters(line))
            return QStringLiteral("not a configuration line: it holds control characters");
        const QString trimmed = line.trimmed();
        // A lone "[" is too short to be a section and gets the unknown keyword message.
        if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('[')))
            return sectionLine(i, trimmed);
        const QString word = firstWord(trimmed);
        if (QString::compare(word, kSheetWord, Qt::CaseInsensitive) == 0 || resembles(word, kSheetWord, 1))
            return sheetLine(line, trimmed, word);
        QString slip = markerSlip(word, kItemWord, QStringLiteral("an item line"));
        if (slip.isEmpty())
            slip = markerSlip(word, kButtonWord, QStringLiteral("a button line"));
        if (!slip.isEmpty())
            return slip;
        return QStringLiteral("not a configuration line: the keyword %1 is unknown").arg(quoted(word));
    }

    QString outsideButtonSection(int i) const
    {
        if (m_section.header >= 0 && i < m_section.header)
            return QStringLiteral("outside the button section, which begins below line %1").arg(m_section.header + 1);
        if (i >= m_section.end)
            return QStringLiteral("outside the button section, which ends at line %1").arg(m_section.end + 1);
        return QStringLiteral("not read: the button section is read no further after the error on line %1")
            .arg(m_stop + 1);
    }

    // breaker: the line above the run of item lines outside any sheet that
    // this one belongs to.
    QString outsideAnySheet(int breaker) const
    {
        if (breaker >= 1) {
            const LineState &above = state(breaker - 1);
            if (above.use == Use::Item || above.use == Use::SheetHeader) {
                return QStringLiteral("outside any sheet: %1 %2 ended the item list of sheet %3")
                    .arg(isBlank(m_lines.at(breaker)) ? QStringLiteral("the empty line") : QStringLiteral("line"))
                    .arg(breaker + 1)
                    .arg(m_captions.at(above.sheet));
            }
        }
        return QStringLiteral("outside any sheet");
    }

    QString sectionLine(int i, const QString &trimmed) const
    {
        QString why;
        if (QString::compare(trimmed, kButtonHeader, Qt::CaseInsensitive) != 0)
            why = QStringLiteral("unknown section %1").arg(quoted(trimmed));
        else if (trimmed.size() == m_lines.at(i).size())
            why = QStringLiteral("a second %1 line; only the one on line %2 is read")
                      .arg(kButtonHeader)
                      .arg(m_section.header + 1);
        else
            why =
                QStringLiteral("not read as the %1 line: it must have no blank before or after it").arg(kButtonHeader);
        // Appended apart from the reason, since a line with any of the three reasons can be the
        // one that closes the section.
        if (i == m_section.end)
            why += QStringLiteral("; the button section ends here");
        return why;
    }

    QString sheetLine(const QString &line, const QString &trimmed, const QString &word) const
    {
        // simplified() folds runs of blanks into one, so a header with stray blanks still finds
        // its caption. The comparison with the raw line below then tells a true repeat from a
        // badly spaced header.
        const QString simplified = trimmed.simplified();
        for (int k = 0; k < m_captions.size(); ++k) {
            const QString header = headerOf(k);
            if (QString::compare(simplified, header, Qt::CaseInsensitive) != 0)
                continue;
            if (QString::compare(line, header, Qt::CaseInsensitive) == 0)
                return QStringLiteral("a second header of sheet %1; only the one on line %2 is read")
                    .arg(m_captions.at(k))
                    .arg(m_firstHeader[std::size_t(k)] + 1);
            return QStringLiteral("not read as the header of sheet %1: write it '%2', without other blanks")
                .arg(m_captions.at(k), header);
        }
        if (QString::compare(word, kSheetWord, Qt::CaseInsensitive) != 0)
            return QStringLiteral("not a sheet header: the keyword %1 is unknown").arg(quoted(word));
        // word is the start of trimmed, so skipping its length leaves the name asked for: "Sheet
        // Foo" gives 'Foo'.
        return QStringLiteral("not a sheet header: there is no sheet %1 (the sheets are %2)")
            .arg(quoted(trimmed.mid(word.size()).trimmed()), m_captions.join(QStringLiteral(", ")));
    }

    // Both lists are held by reference and must outlive the judge.
    const QStringList &m_lines;
    const QStringList &m_captions;
    std::vector<LineState> m_state;
    std::vector<int> m_firstHeader;
    const ButtonSectionBounds m_section;
    // The buttons as the whole section leaves them.
    ButtonDefinitions m_final;
    // The line whose conversion error ended the scan, or -1.
    int m_stop = -1;
};

} // namespace

UnusedLines findUnusedLines(const QStringList &lines, const QStringList &sheetCaptions, int listLimit)
{
    // The judge lives just for this expression, which the caller's lists outlast.
    return LineJudge(lines, sheetCaptions).judge(listLimit);
}
