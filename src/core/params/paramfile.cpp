/*
 * Turns a module's parameter values into line-based UTF-8 text and reads such text back. On the
 * way out, values read from a module become a ParamFile, which is formatted sheet by sheet and
 * handed to an atomic save. On the way in, the file is read up to a size cap and passed to a
 * Parser, which takes keys until the first section and rows after it. The first fault ends the
 * parse, and no partly read file is returned. Both directions share the key names and the "no
 * answer" text, so a change to either applies to both.
 */
#include "core/params/paramfile.h"

#include "core/bus/modules.h"
#include "core/bus/paramlogic.h"
#include "core/layout/viewlayout.h"
#include "core/link/modbusframe.h"
#include "core/platform/isotime.h"
#include "core/platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <limits>

namespace {
const QString kNoAnswer = QStringLiteral("no answer");
const QString kModuleKey = QStringLiteral("module");
const QString kSavedKey = QStringLiteral("saved");

// A parameter file holds a few hundred short lines; anything this large is
// some other file chosen by mistake and is refused before it is read whole.
constexpr qint64 kMaxFileBytes = qint64(1024) * 1024;

// Compares exactly, case and inner blanks included, so "[ Standard ]" finds no sheet. Returns -1
// for an unknown caption, which parseLine reports as an unknown section.
int sheetOfCaption(const QString &caption)
{
    for (int sheet = 0; sheet < ParamSheetCount; ++sheet) {
        if (paramSheetCaption(sheet) == caption)
            return sheet;
    }
    return -1;
}

// QChar::isDigit would also accept digits of other scripts, which the subtraction of '0' in
// parseDecimal would turn into wrong values.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// QString::toInt would also take blanks inside, a locale's digits or "0x"
// prefixes; the file promises plain signed decimal and nothing else.
std::optional<qint32> parseDecimal(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        i = 1;
    }
    // Catches both an empty text and a lone sign, neither of which has a digit to read.
    if (i == text.size())
        return std::nullopt;
    // The negative range reaches one further than the positive: 2147483648 is allowed after "-"
    // and refused without it. The minimum is widened to 64 bits before it is negated, since its
    // magnitude does not fit a qint32.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min()) : std::numeric_limits<qint32>::max();
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!isAsciiDigit(text.at(i)))
            return std::nullopt;
        // The limit is checked after each digit, so magnitude is at most 2147483648 before the
        // next step and ten times that cannot overflow 64 bits, however long the text. Leading
        // zeros are therefore harmless.
        magnitude = magnitude * 10 + (text.at(i).unicode() - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return qint32(negative ? -magnitude : magnitude);
}

// Takes a lower-case "0x" and one to four digits, hence a length of 3 to 6. Four hex digits are at
// most 0xFFFF, so the final narrowing to quint16 loses nothing.
std::optional<quint16> parseRegister(const QString &text)
{
    if (!text.startsWith(QLatin1String("0x")) || text.size() < 3 || text.size() > 6)
        return std::nullopt;
    quint32 address = 0;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int value = -1;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            value = c - u'A' + 10;
        if (value < 0)
            return std::nullopt;
        // "0x2304" builds up as 2, 35, 560 and finally 8964.
        address = address * 16 + quint32(value);
    }
    return quint16(address);
}

// The offset is part of the time written: a file read in another zone must
// still name the moment it was saved.
QString savedText(const QDateTime &at)
{
    return QString::fromLatin1(isoTimeWithOffset(at));
}

// A trailing "Z" or an offset such as "+01:00" gives a time spec other than LocalTime and passes;
// the same text without either is refused.
std::optional<QDateTime> parseSaved(const QString &text)
{
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Without an offset Qt takes the reader's local time, which would quietly
    // move the moment when the file travels.
    if (!at.isValid() || at.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return at;
}

// Holds the state of one pass over one text. Nothing resets the members between calls to parse, so
// a second text needs a new Parser, as parseParamFile makes.
class Parser
{
public:
    explicit Parser(ParamFileError *error)
        : m_error(error)
    {
    }

    std::optional<ParamFile> parse(const QByteArray &bytes);

private:
    bool fail(int lineNumber, const QString &message);
    bool parseLine(const QString &line, int lineNumber);
    bool parseKey(const QString &line, int lineNumber);
    bool parseRow(const QString &line, int lineNumber);

    // May be null, in which case faults still stop the parse but are not described.
    ParamFileError *m_error;
    ParamFile m_file;
    // -1 until the first section header is read; parseLine uses this to tell the key part from the
    // row part.
    int m_sheet = -1;
    // Line numbers start at 1, so 0 in this and the next two members means "not seen yet".
    // Otherwise they hold the first occurrence, which the duplicate messages quote.
    int m_moduleLine = 0;
    int m_savedLine = 0;
    int m_sectionLines[ParamSheetCount] = {};
};

// The result is always false, so a caller can record the fault and give up in one return
// statement.
bool Parser::fail(int lineNumber, const QString &message)
{
    if (m_error)
        *m_error = ParamFileError{lineNumber, message};
    return false;
}

std::optional<ParamFile> Parser::parse(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    int lineNumber = 0;
    // A last line without a line feed is still parsed, and a line feed at the very end does not
    // produce an extra empty line. Empty input skips the loop and gives a ParamFile with no
    // module, time or rows.
    while (!text.isEmpty()) {
        ++lineNumber;
        const qsizetype end = text.indexOf('\n');
        QByteArrayView raw = end < 0 ? text : text.first(end);
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Stateless, so that a sequence cut off at the line's end counts as
        // broken rather than waiting for bytes of the next line; a BOM is
        // skipped above at the start of the file only, not at every line.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The decoder runs when its result is converted to QString, so hasError must be asked
        // after this statement, not before.
        const QString line = decoder.decode(raw);
        if (decoder.hasError()) {
            fail(lineNumber, QStringLiteral("the line is not UTF-8 text"));
            return std::nullopt;
        }
        if (!parseLine(line, lineNumber))
            return std::nullopt;
    }
    return m_file;
}

bool Parser::parseLine(const QString &line, int lineNumber)
{
    const QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
        return true;
    if (text.startsWith(QLatin1Char('['))) {
        // Without the closing bracket the text is not looked up at all, so "[Standard] x" is an
        // unknown section rather than a header with a remark.
        const int sheet = text.endsWith(QLatin1Char(']')) ? sheetOfCaption(text.mid(1, text.size() - 2)) : -1;
        if (sheet < 0) {
            return fail(lineNumber, QStringLiteral("unknown section '%1'; the sections are [%2], [%3], [%4] and [%5]")
                                        .arg(text, paramSheetCaption(0), paramSheetCaption(1), paramSheetCaption(2),
                                             paramSheetCaption(3)));
        }
        if (m_sectionLines[sheet] != 0) {
            return fail(
                lineNumber,
                QStringLiteral("section %1 is given twice (first on line %2)").arg(text).arg(m_sectionLines[sheet]));
        }
        m_sectionLines[sheet] = lineNumber;
        m_sheet = sheet;
        return true;
    }
    // Once a section has been opened there is no way back to the keys: each further line that is
    // not a header, comment or blank is a row.
    return m_sheet < 0 ? parseKey(text, lineNumber) : parseRow(text, lineNumber);
}

bool Parser::parseKey(const QString &line, int lineNumber)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return fail(lineNumber, QStringLiteral("'%1' is neither 'key = value' nor a section such as [%2]")
                                    .arg(line, paramSheetCaption(0)));
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (key == kModuleKey) {
        if (m_moduleLine != 0)
            return fail(lineNumber, QStringLiteral("module is given twice (first on line %1)").arg(m_moduleLine));
        const std::optional<qint32> module = parseDecimal(value);
        // parseDecimal also takes a sign, so the digit test is what refuses "+5" and "-0". It
        // comes last because front() needs a non-empty text, which a successful parse guarantees.
        if (!module || *module < 0 || *module >= kModuleCount || !isAsciiDigit(value.front())) {
            return fail(lineNumber,
                        QStringLiteral("module '%1' is not a number of 0 to %2").arg(value).arg(kModuleCount - 1));
        }
        m_moduleLine = lineNumber;
        m_file.module = *module;
        return true;
    }
    if (key == kSavedKey) {
        if (m_savedLine != 0)
            return fail(lineNumber, QStringLiteral("saved is given twice (first on line %1)").arg(m_savedLine));
        const std::optional<QDateTime> at = parseSaved(value);
        if (!at) {
            return fail(lineNumber, QStringLiteral("saved '%1' is not a date and time such as "
                                                   "2026-12-17T09:30:00.125+01:00")
                                        .arg(value));
        }
        m_savedLine = lineNumber;
        m_file.savedAt = *at;
        return true;
    }
    // Not a valid key either way, but a row placed too early gets a message that names the missing
    // section instead of an unknown key.
    if (parseRegister(key))
        return fail(lineNumber, QStringLiteral("row %1 comes before any section").arg(key));
    return fail(lineNumber, QStringLiteral("unknown key '%1'; the keys are module and saved").arg(key));
}

bool Parser::parseRow(const QString &line, int lineNumber)
{
    // The caption runs to the end of the line and may itself hold ";".
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    // The caption is cut off before "=" is looked for, so an "=" inside it cannot be taken for the
    // separator. "0x2100 = 5 ; a = b ; c" gives the value 5 and the caption "a = b ; c".
    const QString body = semicolon < 0 ? line : line.left(semicolon);
    const QString caption = semicolon < 0 ? QString() : line.mid(semicolon + 1).trimmed();
    const qsizetype equals = body.indexOf(QLatin1Char('='));
    if (equals < 0)
        return fail(lineNumber, QStringLiteral("'%1' is not a row 'register = value ; caption'").arg(line));
    const QString registerPart = body.left(equals).trimmed();
    const QString valuePart = body.mid(equals + 1).trimmed();

    // Neither key would parse as a register; testing for them first gives a message about their
    // place instead of their spelling.
    if (registerPart == kModuleKey || registerPart == kSavedKey)
        return fail(lineNumber, QStringLiteral("key %1 belongs before the first section").arg(registerPart));
    const std::optional<quint16> address = parseRegister(registerPart);
    if (!address) {
        return fail(lineNumber,
                    QStringLiteral("register '%1' is not 0x and 1 to 4 hexadecimal digits").arg(registerPart));
    }
    ParamFileRow row;
    row.sheetIndex = m_sheet;
    row.address = *address;
    row.caption = caption;
    row.lineNumber = lineNumber;
    // For "no answer" the value stays empty and the row is still kept. An empty value part is not
    // the same thing: it goes to parseDecimal and is refused.
    if (valuePart != kNoAnswer) {
        row.value = parseDecimal(valuePart);
        if (!row.value) {
            return fail(lineNumber, QStringLiteral("value '%1' is not a signed 32-bit decimal number").arg(valuePart));
        }
    }
    // Addresses are compared as numbers, so 0x21 and 0x0021 in one sheet are duplicates, while the
    // same address in two sheets is allowed.
    for (const ParamFileRow &earlier : std::as_const(m_file.rows)) {
        if (earlier.sheetIndex == row.sheetIndex && earlier.address == row.address) {
            return fail(lineNumber, QStringLiteral("row %1 of [%2] is given twice (first on line %3)")
                                        .arg(registerText(row.address), paramSheetCaption(row.sheetIndex))
                                        .arg(earlier.lineNumber));
        }
    }
    m_file.rows.append(row);
    return true;
}
} // namespace

QString ParamFileError::text() const
{
    if (lineNumber <= 0)
        return message;
    return QStringLiteral("line %1: %2").arg(lineNumber).arg(message);
}

// Each character is replaced by one blank, so CR LF inside a caption leaves two. Trimming comes
// last, to remove blanks that came from line ends at the edges. A second pass changes nothing.
QString paramFileCaption(const QString &caption)
{
    QString text = caption;
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text.trimmed();
}

// Rows keep the order of list, one per definition, answered or not. Their lineNumber stays 0, as
// they come from no file.
ParamFile paramFileFromValues(const ParameterList &list, const ModuleValues &values, int module, const QDateTime &at)
{
    ParamFile file;
    file.module = module;
    file.savedAt = at;
    file.rows.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const ParameterDefinition &definition = list.at(i);
        ParamFileRow row;
        row.sheetIndex = definition.sheetIndex;
        row.address = definition.address;
        row.caption = paramFileCaption(definition.caption);
        if (i < values.size())
            row.value = values.at(i);
        file.rows.append(row);
    }
    return file;
}

QByteArray formatParamFile(const ParamFile &file)
{
    QString text = QStringLiteral("# Korvane module parameters\n");
    // A module number outside the range is left out, because parseKey would refuse the whole file
    // for it.
    if (file.module >= 0 && file.module < kModuleCount)
        text += QStringLiteral("%1 = %2\n").arg(kModuleKey).arg(file.module);
    if (file.savedAt.isValid())
        text += QStringLiteral("%1 = %2\n").arg(kSavedKey, savedText(file.savedAt));
    // Going through all rows once per sheet groups them under their section whatever their order
    // in file.rows, and keeps their relative order within it.
    for (int sheet = 0; sheet < ParamSheetCount; ++sheet) {
        text += QStringLiteral("\n[%1]\n").arg(paramSheetCaption(sheet));
        for (const ParamFileRow &row : file.rows) {
            if (row.sheetIndex != sheet)
                continue;
            text += registerText(row.address) + QStringLiteral(" = ")
                    + (row.value ? QString::number(*row.value) : kNoAnswer);
            // Cleaned here as well, since a ParamFile need not come from paramFileFromValues and a
            // line feed in a caption would split the row in two.
            const QString caption = paramFileCaption(row.caption);
            if (!caption.isEmpty())
                text += QStringLiteral(" ; ") + caption;
            text += QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

std::optional<ParamFile> parseParamFile(const QByteArray &bytes, ParamFileError *error)
{
    return Parser(error).parse(bytes);
}

std::optional<ParamFile> readParamFile(const QString &path, ParamFileError *error)
{
    // The path is part of these messages, while faults found by the parser carry a line number and
    // no path.
    auto failWith = [&](const QString &reason) -> std::optional<ParamFile> {
        if (error)
            *error = ParamFileError{0, QStringLiteral("Cannot read parameter file \"%1\": %2.").arg(path, reason)};
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return failWith(QStringLiteral("the file does not exist"));
    if (info.isDir())
        return failWith(QStringLiteral("it is a folder, not a file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("the file is not readable (%1)").arg(file.errorString()));
    // Read one byte past the cap: a device or pipe reports no size up front.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // Must come before parsing: a failed read can return no bytes, and empty input parses as a
    // valid file without rows.
    if (file.error() != QFileDevice::NoError)
        return failWith(QStringLiteral("the file is not readable (%1)").arg(file.errorString()));
    // Exactly 1048576 bytes still pass; the extra byte asked for above is what reveals a larger
    // file.
    if (bytes.size() > kMaxFileBytes)
        return failWith(QStringLiteral("the file is larger than 1 MiB, far too large for a parameter file"));
    return parseParamFile(bytes, error);
}

// *error is set only on failure. The folder is checked first so that its absence gets a plain
// reason; otherwise saveFileAtomically supplies one.
bool writeParamFile(const QString &path, const ParamFile &file, QString *error)
{
    QString reason;
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        reason = QStringLiteral("its folder does not exist");
    } else if (saveFileAtomically(path, formatParamFile(file), &reason)) {
        return true;
    }
    if (error)
        *error = QStringLiteral("Cannot write parameter file \"%1\": %2.").arg(path, reason);
    return false;
}
