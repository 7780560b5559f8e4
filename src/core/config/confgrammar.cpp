/*
 * Finds and parses the parts of the configuration that describe parameter sheets and function
 * buttons, working on lines already split and keeping no state between calls. For a sheet,
 * parameterBlock collects the item lines right below its header and itemLabel cuts out each label.
 * For buttons, scanButtonSection takes the bounds of the section and hands each button line to
 * applyButtonLine. That writes into the caller's array as it reads, so a line that ends early
 * leaves the fields before that point set.
 */
#include "core/config/confgrammar.h"

#include "core/config/intconv.h"

namespace {

const QString kItemMarker = QStringLiteral("item ");
const QString kButtonMarker = QStringLiteral("fbutton ");
const QString kButtonHeader = QStringLiteral("[FunctionButtons]");

// Display lines of a hint are kept short enough for the tooltip; a blank past
// this many characters closes the line.
constexpr int kWrapAfter = 38;

// In the order of their codes, which start at 1; 0 is left for "unknown".
const char *const kDialogKindKeywords[] = {"DIRECT", "DIALOG_1", "DIALOG_2", "DIALOG_3", "LOSSCONTROL"};
const char *const kDataKindKeywords[] = {"NULL", "INTEGER16", "INTEGER32", "FLOAT32"};

// The match is exact, with case and blanks counted. The code is the array index plus one, so
// "FLOAT32" at index 3 gives 4, and reordering a table changes its codes.
template <std::size_t N> quint8 codeOf(const char *const (&keywords)[N], const QString &keyword)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (keyword == QLatin1String(keywords[i]))
            return quint8(i + 1);
    }
    return 0;
}

template <std::size_t N> QStringList listOf(const char *const (&keywords)[N])
{
    QStringList list;
    for (const char *keyword : keywords)
        list.append(QLatin1String(keyword));
    return list;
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

    // Stops at the first character other than 0 to 9. The result may be empty, which
    // convertInteger rejects.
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
        // Positions count from 1 and mid() from 0, so mid(open, ...) starts just past the
        // delimiter: in "a'bc'd" open is 2, close is 5, and mid(2, 2) gives "bc".
        const int open = find(delimiter, m_p);
        if (open == 0)
            return false;
        const int close = find(delimiter, open + 1);
        if (close == 0)
            return false;
        *field = m_line.mid(open, close - open - 1);
        m_p = close + 1;
        // False when the closing delimiter is the last character, although field and position are
        // already set; applyButtonLine then returns without using the field.
        return close < m_length;
    }

    // Field up to the next "," or the end of the line.
    bool readWord(QString *field)
    {
        // After a trailing comma the position is m_length + 1 and one empty word is still
        // returned; once the last word is taken it is m_length + 2 and there is none.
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

    const QString &m_line;
    const int m_length;
    int m_p = 1;
};

} // namespace

bool isItemLine(const QString &line)
{
    return line.contains(kItemMarker, Qt::CaseSensitive);
}

// Each field is stored as soon as it is read, so a second line for the same number overwrites only
// the fields it reaches and keeps the others. A line that ends early is not reported; the two
// Taken flags tell how far it got.
ButtonLineResult applyButtonLine(const QString &line, int lineNumber, ButtonDefinitions &buttons,
                                 QList<ConfigProblem> &problems)
{
    ButtonLineResult result;
    auto report = [&](const QString &message) { problems.append(ConfigProblem{lineNumber, line, message}); };

    ButtonLineReader reader(line);
    // The marker has eight characters, so the digits are read from position 9 on.
    reader.setPosition(int(kButtonMarker.size()) + 1);
    const IntConversion number = convertInteger(reader.readDigits());
    if (!number.ok) {
        report(number.error);
        result.stopsScan = true;
        return result;
    }
    // Digits without a sign give no negative value, so this upper bound is enough to keep the
    // index inside the array.
    if (number.value >= kButtonCount) {
        report(QStringLiteral("button number %1 is outside 0 to %2; line skipped")
                   .arg(number.value)
                   .arg(kButtonCount - 1));
        return result;
    }

    result.number = number.value;
    ButtonDefinition &button = buttons[std::size_t(number.value)];
    button.inUse = true;

    QString field;
    if (!reader.readDelimited(QLatin1Char('\''), &field))
        return result;
    button.caption = field;

    if (!reader.readDelimited(QLatin1Char('\''), &field))
        return result;
    button.title = field;

    if (!reader.readDelimited(QLatin1Char('\''), &field))
        return result;
    button.description = wrapDescription(field);
    button.hint = button.title + QStringLiteral(" - ") + button.description;

    if (!reader.readDelimited(QLatin1Char(','), &field))
        return result;
    // The "$" makes convertInteger read the field as hexadecimal: "1A2B" gives 6699. A blank or a
    // "0x" in the field makes the conversion fail.
    const IntConversion word = convertInteger(QLatin1Char('$') + field);
    if (!word.ok) {
        report(word.error);
        result.stopsScan = true;
        return result;
    }
    button.registerWord = word.value;

    // The register word always leaves something for the dialog kind, even
    // if it is only the empty text.
    reader.readWord(&field);
    button.dialogKind = dialogKindOf(field);
    result.dialogKindTaken = true;
    result.dialogKeyword = field;

    if (!reader.readWord(&field))
        return result;
    button.dataKind = dataKindOf(field);
    // Set even when the keyword is unknown and dataKind is 0; canBeClicked checks the dialog kind,
    // not the data kind.
    button.enabled = true;
    result.dataKindTaken = true;
    result.dataKeyword = field;
    return result;
}

int indexOfHeader(const QStringList &lines, const QString &header)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (QString::compare(lines.at(i), header, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Takes the text from the first quote on and drops its first and last character: "item 'Speed'"
// gives "Speed". Without a quote the whole line is cut the same way, and fewer than three
// characters give an empty label.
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

QStringList parameterBlock(const QStringList &lines, const QString &caption)
{
    QStringList block;
    const int header = parameterBlockHeader(lines, caption);
    if (header < 0)
        return block;
    // The first line without the marker ends the block, even an empty one, so item lines further
    // down are not collected.
    for (int i = header + 1; i < lines.size() && isItemLine(lines.at(i)); ++i)
        block.append(lines.at(i));
    return block;
}

QStringList parameterLabels(const QStringList &lines, const QString &caption)
{
    QStringList labels;
    const QStringList block = parameterBlock(lines, caption);
    // Empty labels are kept, so a label has the same index as its line in parameterBlock.
    for (const QString &line : block)
        labels.append(itemLabel(line));
    return labels;
}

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
        // The count includes the blank itself: a blank as 39th character breaks the line, one as
        // 38th does not. The blank stays before the CR, and a long word is not split.
        if (c == QLatin1Char(' ') && count > kWrapAfter) {
            wrapped.append(QLatin1Char('\r'));
            count = 0;
        }
    }
    return wrapped;
}

quint8 dialogKindOf(const QString &keyword)
{
    return codeOf(kDialogKindKeywords, keyword);
}

quint8 dataKindOf(const QString &keyword)
{
    return codeOf(kDataKindKeywords, keyword);
}

QStringList dialogKindKeywords()
{
    return listOf(kDialogKindKeywords);
}

QStringList dataKindKeywords()
{
    return listOf(kDataKindKeywords);
}

bool canBeClicked(const ButtonDefinition &button)
{
    return button.enabled && button.dialogKind != 0;
}

ButtonSectionBounds buttonSectionBounds(const QStringList &lines)
{
    ButtonSectionBounds bounds;
    bounds.header = indexOfHeader(lines, kButtonHeader);
    // Without a header the whole file is the section.
    bounds.first = bounds.header + 1;
    bounds.end = int(lines.size());
    // Starts below the header, which opens with "[" itself and would end the section at once. A
    // lone "[" does not end it.
    for (int i = bounds.first; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.size() >= 2 && line.startsWith(QLatin1Char('['))) {
            bounds.end = i;
            break;
        }
    }
    return bounds;
}

bool isButtonLine(const QString &line)
{
    return line.size() >= 2 && line.contains(kButtonMarker, Qt::CaseSensitive);
}

void scanButtonSection(const QStringList &lines, ButtonDefinitions &buttons, QList<ConfigProblem> &problems)
{
    const ButtonSectionBounds section = buttonSectionBounds(lines);
    for (int i = section.first; i < section.end; ++i) {
        const QString &line = lines.at(i);
        if (!isButtonLine(line))
            continue;
        // Buttons applied before the scan stops keep their definitions.
        if (applyButtonLine(line, i + 1, buttons, problems).stopsScan)
            break;
    }
}
