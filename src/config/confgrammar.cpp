/*
 * Turns lines of configuration text into button definitions and parameter labels. For buttons, the
 * section scan passes one marked line after another to applyButtonLine, which walks it from left
 * to right with a ButtonLineReader and stores the fields in the caller's array as it goes.
 * Problems go to the caller's list, and a number that does not convert ends the whole scan. For
 * parameters, a sheet header is looked up and the unbroken run of item lines below it is taken.
 * Nothing is remembered between calls.
 */
#include "config/confgrammar.h"

#include "config/intconv.h"

namespace {

const QString kItemMarker = QStringLiteral("item ");
const QString kButtonMarker = QStringLiteral("fbutton ");
const QString kButtonHeader = QStringLiteral("[FunctionButtons]");

// Display lines of a hint are kept short enough for the tooltip; a blank past
// this many characters closes the line.
constexpr int kWrapAfter = 38;

// The marker may stand anywhere in the line, so an indented item counts too.
bool isItemLine(const QString &line)
{
    return line.contains(kItemMarker, Qt::CaseSensitive);
}

// Reads one button line. Positions count from 1, the way an editor counts
// columns; at(p) is the character at position p.
class ButtonLineReader
{
public:
    explicit ButtonLineReader(const QString &line)
        : m_line(line)
        , m_length(int(line.size()))
    {
    }

    int position() const { return m_p; }
    void setPosition(int p) { m_p = p; }

    // Leaves the position on the first character that is no digit, or one past the end. Without a
    // digit the result is empty and the position does not move.
    QString readDigits()
    {
        const int from = m_p;
        while (m_p <= m_length && at(m_p).unicode() >= u'0' && at(m_p).unicode() <= u'9')
            ++m_p;
        return m_line.mid(from - 1, m_p - from);
    }

    // Field between the next pair of delimiters. Taken only when something
    // follows the closing delimiter; a missing delimiter ends the line.
    bool readDelimited(QChar delimiter, QString *field)
    {
        // With 'AB', from position 1, open is 1 and close is 4. Since open counts from 1, it is
        // also the index of the character after the delimiter, so mid(1, 2) gives AB and the next
        // search starts at 5.
        const int open = find(delimiter, m_p);
        if (open == 0)
            return false;
        const int close = find(delimiter, open + 1);
        if (close == 0)
            return false;
        *field = m_line.mid(open, close - open - 1);
        m_p = close + 1;
        return close < m_length;
    }

    // Field up to the next "," or the end of the line.
    bool readWord(QString *field)
    {
        // One past the end is still a valid start and gives an empty word: "DIRECT," holds DIRECT
        // and then an empty word, "DIRECT" only the first. Reading up to the end moves the
        // position to length + 2, which makes the next call fail.
        if (m_p > m_length + 1)
            return false;
        const int from = m_p;
        int q = find(QLatin1Char(','), m_p);
        if (q == 0)
            q = m_length + 1;
        *field = m_line.mid(from - 1, q - from);
        m_p = q + 1;
        return true;
    }

private:
    QChar at(int p) const { return m_line.at(p - 1); }

    // Position of the first delimiter at or after from, 0 when there is none.
    int find(QChar delimiter, int from) const
    {
        if (from > m_length)
            return 0;
        const qsizetype index = m_line.indexOf(delimiter, from - 1);
        return index < 0 ? 0 : int(index) + 1;
    }

    // A reference, not a copy: the line must outlive the reader.
    const QString &m_line;
    const int m_length;
    int m_p = 1;
};

enum class LineOutcome { Continue, StopScan };

// Fields are stored one by one, so a line that ends early keeps what was read up to there and
// still counts as in use. Fields it does not reach are not reset: when a number occurs twice, they
// keep the values of the earlier line.
LineOutcome applyButtonLine(const QString &line, int lineNumber, ButtonDefinitions &buttons,
                            QList<ConfigProblem> &problems)
{
    auto report = [&](const QString &message) { problems.append(ConfigProblem{lineNumber, line, message}); };

    ButtonLineReader reader(line);
    // The marker has 8 characters, so the digits are read from position 9.
    reader.setPosition(int(kButtonMarker.size()) + 1);
    const IntConversion number = convertInteger(reader.readDigits());
    if (!number.ok) {
        report(number.error);
        return LineOutcome::StopScan;
    }
    // Checked before the array is indexed. Unlike a number that does not convert, this costs only
    // the one line.
    if (number.value >= kButtonCount) {
        report(QStringLiteral("button number %1 is outside 0 to %2; line skipped")
                   .arg(number.value)
                   .arg(kButtonCount - 1));
        return LineOutcome::Continue;
    }

    ButtonDefinition &button = buttons[std::size_t(number.value)];
    button.InUse = true;

    QString field;
    if (!reader.readDelimited(QLatin1Char('\''), &field))
        return LineOutcome::Continue;
    button.Caption = field;

    if (!reader.readDelimited(QLatin1Char('\''), &field))
        return LineOutcome::Continue;
    button.Title = field;

    if (!reader.readDelimited(QLatin1Char('\''), &field))
        return LineOutcome::Continue;
    button.Description = wrapDescription(field);
    // The hint takes the description with its line breaks already in. The title in front was not
    // counted, so the first line shown can be longer than the wrap width.
    button.Hint = button.Title + QStringLiteral(" - ") + button.Description;

    if (!reader.readDelimited(QLatin1Char(','), &field))
        return LineOutcome::Continue;
    const IntConversion word = convertInteger(QLatin1Char('$') + field);
    if (!word.ok) {
        report(word.error);
        return LineOutcome::StopScan;
    }
    button.RegisterWord = word.value;

    // The register word always leaves something for the dialog kind, even
    // if it is only the empty text.
    reader.readWord(&field);
    button.DialogKind = dialogKindOf(field);

    if (!reader.readWord(&field))
        return LineOutcome::Continue;
    button.DataKind = dataKindOf(field);
    // Reached only when both kinds were read as fields; an unknown keyword still gets here, with
    // kind 0.
    button.Enabled = true;
    return LineOutcome::Continue;
}

} // namespace

// The first match wins. Case is ignored but blanks are not: a header with a trailing blank is not
// found.
int indexOfHeader(const QStringList &lines, const QString &header)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (QString::compare(lines.at(i), header, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Drops the opening quote and the last character, taking the latter for the closing quote without
// looking. For item 3 'Speed' the tail is 'Speed' with 7 characters, and the 5 from index 1 are
// the label. A tail under 3 characters has nothing between its quotes.
QString itemLabel(const QString &line)
{
    const qsizetype quote = line.indexOf(QLatin1Char('\''));
    const QString tail = quote < 0 ? line : line.mid(quote);
    if (tail.size() < 3)
        return QString();
    return tail.mid(1, tail.size() - 2);
}

int parameterBlockHeader(const QStringList &lines, const QString &caption)
{
    return indexOfHeader(lines, QStringLiteral("Sheet ") + caption);
}

// The block ends at the first line without the item marker, a blank one included. A missing header
// and a header without items both give an empty list; parameterBlockHeader tells them apart.
QStringList parameterBlock(const QStringList &lines, const QString &caption)
{
    QStringList block;
    const int header = parameterBlockHeader(lines, caption);
    if (header < 0)
        return block;
    for (int i = header + 1; i < lines.size() && isItemLine(lines.at(i)); ++i)
        block.append(lines.at(i));
    return block;
}

// Empty labels are kept, so label i belongs to line i of the block.
QStringList parameterLabels(const QStringList &lines, const QString &caption)
{
    QStringList labels;
    const QStringList block = parameterBlock(lines, caption);
    for (const QString &line : block)
        labels.append(itemLabel(line));
    return labels;
}

// A backslash is replaced by a line break and restarts the count. Otherwise a line closes only at
// a blank that is its 39th character or later, so words are never cut and a long text without
// blanks stays on one line. The blank itself stays in front of the break.
QString wrapDescription(const QString &text)
{
    QString wrapped;
    wrapped.reserve(text.size() + text.size() / kWrapAfter + 1);
    int count = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            wrapped.append(QLatin1Char('\r'));
            count = 0;
            continue;
        }
        wrapped.append(c);
        ++count;
        if (c == QLatin1Char(' ') && count > kWrapAfter) {
            wrapped.append(QLatin1Char('\r'));
            count = 0;
        }
    }
    return wrapped;
}

// Keywords match exactly, case and blanks included; anything else gives 0.
quint8 dialogKindOf(const QString &keyword)
{
    if (keyword == QLatin1String("DIRECT"))
        return 1;
    if (keyword == QLatin1String("DIALOG_1"))
        return 2;
    if (keyword == QLatin1String("DIALOG_2"))
        return 3;
    if (keyword == QLatin1String("DIALOG_3"))
        return 4;
    if (keyword == QLatin1String("LOSSCONTROL"))
        return 5;
    return 0;
}

quint8 dataKindOf(const QString &keyword)
{
    if (keyword == QLatin1String("NULL"))
        return 1;
    if (keyword == QLatin1String("INTEGER16"))
        return 2;
    if (keyword == QLatin1String("INTEGER32"))
        return 3;
    if (keyword == QLatin1String("FLOAT32"))
        return 4;
    return 0;
}

// Lines that are not button lines are passed over without a report. Reported line numbers count
// from 1 over the whole list, not from the section header.
void scanButtonSection(const QStringList &lines, ButtonDefinitions &buttons, QList<ConfigProblem> &problems)
{
    // Without a header the whole file is the section.
    const int first = indexOfHeader(lines, kButtonHeader) + 1;
    for (int i = first; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.size() < 2)
            continue;
        // The next bracketed line ends the section. This also holds when no header was found, so a
        // file that opens with another section yields no buttons.
        if (line.startsWith(QLatin1Char('[')))
            break;
        if (!line.contains(kButtonMarker, Qt::CaseSensitive))
            continue;
        if (applyButtonLine(line, i + 1, buttons, problems) == LineOutcome::StopScan)
            break;
    }
}
