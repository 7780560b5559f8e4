/*
 * Runs the command-line tool as a child process against a simulated gateway and checks what it
 * prints, how it exits, what it writes to disk and which requests arrive. A test starts a Gateway,
 * then builds a Workspace, whose run method hands back a Run with both output streams and the exit
 * status. Readers turn the saved file, the table or the JSON into plain values, and the
 * expectations are built from m_rows, which initTestCase loads from the sample configuration
 * before the other tests. Requests are read from the simulator's log, so Gateway::settle has to
 * come first whenever the simulator is still running after a command has ended. The log grows over
 * a whole test, so tests with several commands compare against a count or list taken earlier.
 */
#include "support/simprocess.h"
#include "support/testpaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>
#include <optional>
#include <signal.h>

namespace {
// A command that waits out the link's connection timeout or a module's
// silence takes seconds; the rest is headroom for a busy machine.
constexpr int kRunMs = 120000;
// Limits a single step, such as a process start, the probe's connection or a line turning up in
// the log, while the constant above limits a whole run of the tool. Both are upper bounds: the
// waits end as soon as their condition holds, so raising them costs time just in a failing run.
constexpr int kWaitMs = 30000;

// The one spelling of a register or word in this suite: 77 becomes "0x004D". Expected texts are
// compared literally with the simulator's log and with the addresses in saved files, so the
// upper-case digits and the padding to four places matter.
QString hex4(quint16 value)
{
    // The prefix is added after toUpper has run on the digits, so its x stays lower case.
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// A 32-bit value as the two registers it travels in, high word first.
QString wireWords(qint32 value)
{
    // Going through the unsigned type keeps the shift from dragging the sign along. For -1000001
    // the bits are 0xFFF0BDBF, which gives "0xFFF0,0xBDBF"; 77 gives "0x0000,0x004D".
    const auto bits = quint32(value);
    return hex4(quint16(bits >> 16)) + QLatin1Char(',') + hex4(quint16(bits & 0xFFFF));
}

// The expected text of one parameter write, spelled exactly as WireRequest::describe spells a
// request that was seen, so that whole lists can be compared as strings. Unit 2, register 0x2102
// and value 77 give "unit=2 fn=16 addr=0x2102 values=0x0000,0x004D".
QString wireWrite(int unit, quint16 address, qint32 value)
{
    // The function number is fixed at 16 because a value fills two registers and is expected in
    // one request. A tool that sent the halves as two single-register writes would not match.
    return QStringLiteral("unit=%1 fn=16 addr=%2 values=%3").arg(unit).arg(hex4(address), wireWords(value));
}

// A parameter row of the sample configuration and the value the simulator
// gives it before anything is written.
struct SampleRow
{
    QString sheet;
    int entry = 0; // 1-based within the sheet
    // The first of the two registers the value occupies, so neighbouring rows of a sheet lie two
    // apart.
    quint16 address = 0;
    QString caption;
    // Also the value expected in a module that has not been written to: the tests use the same
    // number whichever module they ask.
    qint32 start = 0;
};

// The simulator's register map: the sheets in page order, each with its first
// register and its number n in the start values n*1000000 + row.
struct SheetRegisters
{
    // Has to be spelled as in the configuration's "Sheet" lines, since readSampleRows looks the
    // captions up by it. A name that is not found there contributes no rows and raises no error by
    // itself.
    const char *caption;
    quint16 base;
    int number;
};
// The order here fixes the order of m_rows and with it the expected order of sheets in a file and
// of writes on the wire. It is not the order of the addresses: Trigger at 0x2400 comes before
// Filling at 0x2300, so sorting this table by register would break the comparisons.
constexpr SheetRegisters kSheets[] = {{"Standard", 0x2100, 1},
                                      {"Trigger", 0x2400, 2},
                                      {"Filling", 0x2300, 3},
                                      {"Mass Flow", 0x2500, 4}};

// Works in two passes: the first collects the item captions under each sheet, the second gives
// them registers and start values by position. The second item of Trigger gets 0x2400 + 2 = 0x2402
// and 2 * 1000000 + 2 = 2000002. If the file cannot be opened the result is empty, which the row
// count in initTestCase turns into a failure.
QVector<SampleRow> readSampleRows()
{
    QFile file(TestPaths::sampleConfig());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QRegularExpression sheetLine(QStringLiteral("^Sheet (.+)$"));
    // The group is greedy and the pattern is tied to the line's end, so a caption that holds an
    // apostrophe is still taken whole.
    const QRegularExpression itemLine(QStringLiteral("^item '(.*)'$"));
    QMap<QString, QStringList> items;
    // The sheet the following items belong to; empty while the lines read belong to none.
    QString sheet;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        // Trimming also removes a carriage return, which would otherwise keep the anchored
        // patterns from matching.
        const QString line = raw.trimmed();
        // A bracketed section such as [FunctionButtons] ends the current sheet. Without that, an
        // item line further down would be counted to the last sheet and shift the expectations.
        if (const auto match = sheetLine.match(line); match.hasMatch())
            sheet = match.captured(1);
        else if (line.startsWith(QLatin1Char('[')))
            sheet.clear();
        else if (const auto item = itemLine.match(line); item.hasMatch() && !sheet.isEmpty())
            items[sheet].append(item.captured(1));
    }
    QVector<SampleRow> rows;
    for (const SheetRegisters &sheetRegisters : kSheets) {
        // The lookup goes by kSheets and not by the map's own order, which is alphabetical and
        // would put Filling first.
        const QStringList captions = items.value(QString::fromLatin1(sheetRegisters.caption));
        // The index is counted from 0 for the register and from 1 for the entry and the start
        // value: the first item of Standard has register 0x2100, entry 1 and value 1000001.
        for (int i = 0; i < captions.size(); ++i)
            rows.append({QString::fromLatin1(sheetRegisters.caption), i + 1, quint16(sheetRegisters.base + 2 * i),
                         captions.at(i), sheetRegisters.number * 1000000 + i + 1});
    }
    return rows;
}

// The file with the line of each given register replaced whole.
QByteArray withLines(const QByteArray &text, const QMap<quint16, QString> &replacements)
{
    // Splitting without dropping empty parts and joining again keeps blank lines and the final
    // newline, so the lines that are not replaced stay byte for byte and line numbers do not move.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        // Each line is tried against each register. A register that has no line in the text is
        // passed over silently: nothing is appended for it.
        for (auto it = replacements.cbegin(); it != replacements.cend(); ++it) {
            if (line.startsWith((hex4(it.key()) + QStringLiteral(" =")).toUtf8()))
                line = it.value().toUtf8();
        }
    }
    return lines.join('\n');
}

// The file with new values for the given registers, captions kept.
QByteArray withValues(const QByteArray &text, const QMap<quint16, qint32> &values)
{
    // The value part takes anything up to the semicolon, so a row saved as "no answer" can be
    // given a number too. A row without a caption does not match and is left as it is.
    const QRegularExpression row(QStringLiteral("^(0x[0-9A-F]{4}) = [^;]*; (.*)$"));
    QMap<quint16, QString> replacements;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        const auto match = row.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const auto address = quint16(match.captured(1).toUInt(nullptr, 16));
        // The caption goes in with the last arg call, so a percent sign followed by a digit in it
        // is not taken for a placeholder. Register 0x2102 with 77 becomes "0x2102 = 77 ;
        // Resolution".
        if (values.contains(address))
            replacements.insert(
                address,
                QStringLiteral("%1 = %2 ; %3").arg(hex4(address)).arg(values.value(address)).arg(match.captured(2)));
    }
    return withLines(text, replacements);
}

// Gives the 1-based number of the first line that contains the part, the way the tool's messages
// count lines, or 0 when no line does.
int lineNumberOf(const QByteArray &text, const QByteArray &part)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(part))
            return i + 1;
    }
    return 0;
}

// A saved parameter file as its documented layout has it, read strictly so
// that a writer that strays from the layout is caught.
struct SavedFile
{
    struct Row
    {
        QString sheet;
        QString address;
        // Kept as text, because a row without an answer holds the words "no answer" here and
        // because the comparison should also notice a number written in another form.
        QString value;
        QString caption;
    };
    // The "name = value" lines above the first sheet. A name given twice leaves the later value.
    QMap<QString, QString> keys;
    QStringList sheets;
    QVector<Row> rows;
    QString problem; // empty when the file is as documented
};

// Whether a sheet heading has been seen decides what a line may be: before the first one "name =
// value" is expected, after it parameter rows. So "module = 2" below [Standard] is a problem, and
// so is a row such as "0x2100 = 5" without its caption. Reading goes on after a problem, so the
// rest of the file is still available.
SavedFile readSavedFile(const QByteArray &bytes)
{
    SavedFile file;
    const QRegularExpression key(QStringLiteral("^([a-z]+) = (.+)$"));
    const QRegularExpression row(QStringLiteral("^(0x[0-9A-F]{4}) = (-?[0-9]+|no answer) ; (.+)$"));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // Blank lines and comments may stand anywhere, but they still count for the line number in
        // a problem text.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            file.sheets.append(line.mid(1, line.size() - 2));
            continue;
        }
        const auto rowMatch = row.match(line);
        const auto keyMatch = key.match(line);
        if (!file.sheets.isEmpty() && rowMatch.hasMatch()) {
            // The row is filed under the heading read last, so the rows stay in file order and
            // each carries its own sheet name.
            file.rows.append(
                {file.sheets.constLast(), rowMatch.captured(1), rowMatch.captured(2), rowMatch.captured(3)});
        } else if (file.sheets.isEmpty() && keyMatch.hasMatch()) {
            file.keys.insert(keyMatch.captured(1), keyMatch.captured(2));
        } else if (file.problem.isEmpty()) {
            // Just the first problem is kept, since the later ones often follow from it.
            file.problem = QStringLiteral("line %1 is not of the format: '%2'").arg(i + 1).arg(line);
        }
    }
    return file;
}

// Demands that the whole text is one JSON object. Qt reports an error when something follows the
// document, so a stray message on stdout next to the JSON makes this return nullopt, and an array
// at the top does too.
std::optional<QJsonObject> jsonObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The per-module summary of a restore or copy, from the table or the JSON,
// so that both outputs are held to the same expectations.
struct WriteSummary
{
    // In the order reported: "Velk3: 16 written, 16 verified, 0 failed,
    // 0 no answer, 0 unconfirmed", or "Velk9: not reached, cancelled before
    // it" for a module the copy stopped before, with why.
    QStringList modules;
    // Per module, the rows written in the module that a cancel interrupted.
    QMap<int, int> cancelledAfter;
    // One entry per row that is not both acknowledged and verified:
    // "Velk3 0x2108 failed unconfirmed"; a module that answered no row at
    // all is one entry, "Velk7 no row answered", as the table says it.
    QStringList flagged;
};

// The readers of both outputs and the expectations all build their text here, so a summary can be
// compared as a list of strings and a mismatch shows in readable words. The layout is the suite's
// own and does not have to follow the table line.
QString countsText(int module, int written, int verified, int failed, int noAnswer, int unconfirmed)
{
    return QStringLiteral("Velk%1: %2 written, %3 verified, %4 failed, %5 no answer, %6 unconfirmed")
        .arg(module)
        .arg(written)
        .arg(verified)
        .arg(failed)
        .arg(noAnswer)
        .arg(unconfirmed);
}

// The rows "table" and "json": one test, both ways the tool reports.
void addOutputColumn()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("table") << false;
    QTest::newRow("json") << true;
}

// Gives a module that was skipped the same text from either output. The table words it as "not
// written (...)", which summaryFromTable turns into this form with the reason kept.
QString notReachedText(int module, const QString &why)
{
    return QStringLiteral("Velk%1: not reached, %2").arg(module).arg(why);
}

// Goes through the table line by line and remembers the module of the last counts line, since the
// row lines below it do not name their module. Lines that fit none of the patterns, such as
// headings or remarks, are ignored. A row line with no module to belong to makes the result
// nullopt, so a table in the wrong order is not read as a good one.
std::optional<WriteSummary> summaryFromTable(const QString &out)
{
    const QRegularExpression moduleLine(
        QStringLiteral("^Velk(\\d+): (\\d+) written, (\\d+) verified, (\\d+) failed, (\\d+) no answer, (\\d+) "
                       "unconfirmed(?: \\(cancelled after (\\d+) row\\(s\\)\\))?$"));
    // The two reasons are spelled out and not matched loosely: another reason would leave the
    // module out of the list, and the comparison of the modules would fail.
    const QRegularExpression notReached(
        QStringLiteral("^Velk(\\d+): not written \\((cancelled before it|no connection to the gateway)\\)$"));
    // The greedy start runs to the last bracketed register that lets the rest of the line match,
    // so a caption with brackets of its own does no harm. The third group is the remark after the
    // verdict and stays empty when there is none.
    const QRegularExpression rowLine(
        QStringLiteral("^  .*\\((0x[0-9A-F]{4})\\) = -?\\d+: (verified|failed|no answer)(?:, (.*))?$"));
    const QRegularExpression silentLine(QStringLiteral("^  no row answered: "));
    // The table has no column for how a write went; its words say it.
    const QRegularExpression unanswered(QStringLiteral("not confirmed|neither the write"));
    WriteSummary summary;
    // -1 stands for no module that could own a row, both at the start and after a module that was
    // not written.
    int module = -1;
    const QStringList lines = out.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (const auto match = moduleLine.match(line); match.hasMatch()) {
            module = match.captured(1).toInt();
            summary.modules.append(countsText(module, match.captured(2).toInt(), match.captured(3).toInt(),
                                              match.captured(4).toInt(), match.captured(5).toInt(),
                                              match.captured(6).toInt()));
            // The bracketed ending is optional in the pattern, so whether its group took part
            // tells a cancelled module from a complete one. A test for 0 could not do that,
            // because a module may be cancelled after 0 rows.
            if (match.hasCaptured(7))
                summary.cancelledAfter.insert(module, match.captured(7).toInt());
        } else if (const auto gone = notReached.match(line); gone.hasMatch()) {
            // A skipped module has no rows, so a row line that comes right after it is an error
            // and must not be counted to the module before.
            module = -1;
            summary.modules.append(notReachedText(gone.captured(1).toInt(), gone.captured(2)));
        } else if (const auto row = rowLine.match(line); row.hasMatch()) {
            if (module < 0)
                return std::nullopt;
            // The verdict and the fate of the write are two things: a row may read back wrong and
            // also have had no reply to its write, which gives "failed unconfirmed".
            summary.flagged.append(
                QStringLiteral("Velk%1 %2 %3").arg(module).arg(row.captured(1), row.captured(2))
                + (unanswered.match(row.captured(3)).hasMatch() ? QStringLiteral(" unconfirmed") : QString()));
        } else if (silentLine.match(line).hasMatch()) {
            if (module < 0)
                return std::nullopt;
            summary.flagged.append(QStringLiteral("Velk%1 no row answered").arg(module));
        }
    }
    return summary;
}

// Builds the same lists as summaryFromTable out of the fields of the JSON. Missing numbers are
// read as -1, so a field that was renamed or left out shows up as "-1 written" in the comparison
// and cannot pass for a 0.
std::optional<WriteSummary> summaryFromJson(const QString &out)
{
    const std::optional<QJsonObject> top = jsonObject(out);
    if (!top || !top->value(QLatin1String("modules")).isArray())
        return std::nullopt;
    WriteSummary summary;
    const QJsonArray modules = top->value(QLatin1String("modules")).toArray();
    for (const QJsonValue &value : modules) {
        const QJsonObject object = value.toObject();
        const int module = object.value(QLatin1String("module")).toInt(-1);
        const QJsonArray rows = object.value(QLatin1String("rows")).toArray();
        // A missing field reads as false here, so a module object without it is listed as not
        // reached and the comparison fails, not the parsing.
        if (!object.value(QLatin1String("reached")).toBool()) {
            summary.modules.append(notReachedText(module, object.value(QLatin1String("notReached")).toString()));
            continue;
        }
        summary.modules.append(countsText(module, object.value(QLatin1String("written")).toInt(-1),
                                          object.value(QLatin1String("verified")).toInt(-1),
                                          object.value(QLatin1String("failed")).toInt(-1),
                                          object.value(QLatin1String("noAnswer")).toInt(-1),
                                          object.value(QLatin1String("unconfirmed")).toInt(-1)));
        // The JSON path takes the count from the length of the module's row list, where the table
        // path reads it from the words "cancelled after". The two agree when a cancelled module
        // lists just the rows that were written.
        if (object.value(QLatin1String("cancelled")).toBool())
            summary.cancelledAfter.insert(module, int(rows.size()));
        // Folds a silent module into one entry to match the table, which has one line for it. The
        // check for rows is needed because 0 unanswered out of 0 rows would otherwise also count
        // as silent.
        if (!rows.isEmpty() && object.value(QLatin1String("noAnswer")).toInt(-1) == rows.size()) {
            summary.flagged.append(QStringLiteral("Velk%1 no row answered").arg(module));
            continue;
        }
        for (const QJsonValue &rowValue : rows) {
            const QJsonObject row = rowValue.toObject();
            const QString verdict = row.value(QLatin1String("verdict")).toString();
            const QString sent = row.value(QLatin1String("sent")).toString();
            // Both halves are needed: a row that reads back correctly although its write was not
            // acknowledged must still be listed, as "verified unconfirmed".
            if (verdict == QLatin1String("verified") && sent == QLatin1String("written"))
                continue;
            summary.flagged.append(
                QStringLiteral("Velk%1 %2 %3").arg(module).arg(row.value(QLatin1String("address")).toString(), verdict)
                + (sent == QLatin1String("unconfirmed") ? QStringLiteral(" unconfirmed") : QString()));
        }
    }
    return summary;
}

// Callers test the result before using it and print the raw output when it is nullopt, so a change
// in the tool's format is reported with the text that could not be read.
std::optional<WriteSummary> writeSummary(const QString &out, bool json)
{
    return json ? summaryFromJson(out) : summaryFromTable(out);
}

// The index of the last module before the first one the copy did not reach;
// -1 when it reached none.
int lastModuleReached(const WriteSummary &summary)
{
    // Counts up while the next module was reached. Two counts lines followed by skipped modules
    // give 1. The result is an index into the list; it doubles as a module number in the tests
    // that copy to 0-63, where the two are the same.
    int last = -1;
    while (last + 1 < summary.modules.size() && !summary.modules.at(last + 1).contains(QStringLiteral(": not reached")))
        ++last;
    return last;
}

// The rows of a compare --json by register: "differs 1000002 77".
QMap<QString, QString> comparedRows(const QJsonObject &top)
{
    QMap<QString, QString> rows;
    const QJsonArray array = top.value(QLatin1String("rows")).toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject row = value.toObject();
        // JSON null becomes "-", which keeps a value that does not exist apart from a value of 0.
        auto number = [&row](const char *name) {
            const QJsonValue v = row.value(QLatin1String(name));
            return v.isNull() ? QStringLiteral("-") : QString::number(v.toInt());
        };
        // The caption is part of the key because one register can appear twice: once under the
        // caption found in the file, which the configuration does not know, and once under the
        // configuration's own. With the register alone, one of the two would overwrite the other.
        rows.insert(row.value(QLatin1String("address")).toString() + QLatin1Char(' ')
                        + row.value(QLatin1String("caption")).toString(),
                    row.value(QLatin1String("state")).toString() + QLatin1Char(' ') + number("file") + QLatin1Char(' ')
                        + number("module"));
    }
    return rows;
}

// "0x2102 Resolution => differs 1000002 77", sorted, for a readable difference.
QStringList lines(const QMap<QString, QString> &rows)
{
    // A QMap is walked in key order, so two maps with equal contents give equal lists and the
    // first differing entry in a failure names the row concerned.
    QStringList out;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        out.append(it.key() + QStringLiteral(" => ") + it.value());
    return out;
}

// Must stay the same as the key comparedRows builds, or lookups would give an empty string.
QString comparedKey(const SampleRow &row)
{
    return hex4(row.address) + QLatin1Char(' ') + row.caption;
}

// One request as the simulator's log shows it.
struct WireRequest
{
    int unit = -1;
    int function = 0;
    quint16 address = 0;
    QString values; // "0x0000,0x004D" for a write of several registers
    // Reads like wireWrite for a write of several registers. A request with function 6 keeps its
    // own number in the text and so does not equal an expected write.
    QString describe() const
    {
        return QStringLiteral("unit=%1 fn=%2 addr=%3 values=%4").arg(unit).arg(function).arg(hex4(address), values);
    }
    // In Modbus function 6 writes one register and 16 writes several. Both count, so that a write
    // of either kind shows where none is allowed.
    bool isWrite() const { return function == 6 || function == 16; }
};

// korvane-sim with every request and connection logged.
class Gateway
{
public:
    // The caller's options are taken by value because two more are appended. Without --verbose
    // there would be no request lines to read, and each check of the traffic would see an empty
    // list.
    bool start(QStringList options = {})
    {
        options << QStringLiteral("--fixed") << QStringLiteral("--verbose");
        return m_sim.start(options);
    }
    // Usable after start, once the simulator has a port. The form is host:port, as --gateway takes
    // it.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_sim.port()); }
    // Gone for good; what it logged stays readable.
    void stop() { m_sim.stop(); }

    // Waits until the logs hold everything a command that has ended sent:
    // the simulator serves one client at a time, in the order they came, so
    // a request of ours that comes after it is logged after all of it.
    bool settle()
    {
        // The probe is a client of its own, which means it waits its turn while the tool is still
        // connected. Calling settle in the middle of a running copy would therefore wait for that
        // copy, so the tests that watch a copy poll writes instead.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_sim.port());
        if (!probe.waitForConnected(kWaitMs))
            return false;
        // Each call uses a fresh transaction id, beginning with 0x7E00. With a reused id the
        // search below would find the older probe's line and return too early.
        const quint16 tid = m_nextTid++;
        // The id and the local port are noted so that requests and otherConnections can leave this
        // probe out of what they report about the tool.
        m_probeTids.insert(hex4(tid));
        m_probePorts.insert(probe.localPort());
        // Reads one dialog register of unit 255: no module's parameters.
        const char frame[] = {char(tid >> 8), char(tid & 0xFF), 0, 0, 0, 6, char(255), 3, 0x02, 0x00, 0, 1};
        // The bytes form one complete Modbus TCP request: the id with its high byte first,
        // protocol 0, a length of 6 for what follows, then the unit, function 3, register 0x0200
        // and a count of 1. The first probe starts with 7E 00 00 00 00 06.
        probe.write(frame, sizeof frame);
        probe.flush();
        const QString request = QStringLiteral("tid=%1 unit=255 fn=3").arg(hex4(tid));
        const QString accepted = QStringLiteral("client 127.0.0.1:%1 connected").arg(probe.localPort());
        // The request line and the connection line come through two separate streams, so either
        // can arrive first. Waiting for both makes requests and otherConnections equally up to
        // date. The wait turns the event loop, and it returns false when the time runs out.
        return QTest::qWaitFor([&] { return m_sim.log().contains(request) && m_sim.errors().contains(accepted); },
                               kWaitMs);
    }

    // Every request but the ones settle sent.
    QVector<WireRequest> requests()
    {
        // The values are optional because a read has none, and the pattern accepts "value=" as
        // well as "values=". Lines that do not fit the pattern are skipped.
        const QRegularExpression pattern(QStringLiteral(
            "tid=(0x[0-9A-F]{4}) unit=(\\d+) fn=(\\d+) addr=(0x[0-9A-F]{4}) count=\\d+(?: values?=(\\S+))?"));
        QVector<WireRequest> out;
        const QStringList lines = m_sim.requests();
        for (const QString &line : lines) {
            const auto match = pattern.match(line);
            // Probes are told apart by transaction id and not by unit or register, so a request by
            // the tool to unit 255 would still be seen.
            if (!match.hasMatch() || m_probeTids.contains(match.captured(1)))
                continue;
            out.append({match.captured(2).toInt(), match.captured(3).toInt(),
                        quint16(match.captured(4).toUInt(nullptr, 16)), match.captured(5)});
        }
        return out;
    }

    // Keeps the arrival order, which lets a test pick the fifth write as index 4.
    QVector<WireRequest> writeRequests()
    {
        QVector<WireRequest> out;
        const QVector<WireRequest> all = requests();
        for (const WireRequest &request : all) {
            if (request.isWrite())
                out.append(request);
        }
        return out;
    }

    // The writes in arrival order, as wireWrite names them.
    QStringList writes()
    {
        QStringList out;
        const QVector<WireRequest> all = writeRequests();
        for (const WireRequest &request : all)
            out.append(request.describe());
        return out;
    }

    // Connections the simulator accepted from anyone but settle.
    int otherConnections()
    {
        const QRegularExpression accepted(QStringLiteral("client 127\\.0\\.0\\.1:(\\d+) connected"));
        int count = 0;
        auto it = accepted.globalMatch(m_sim.errors());
        while (it.hasNext()) {
            if (!m_probePorts.contains(quint16(it.next().captured(1).toUInt())))
                ++count;
        }
        return count;
    }

private:
    SimProcess m_sim;
    // Held as hex4 text, the form in which the ids are found in the log, so no conversion is
    // needed for the lookup.
    QSet<QString> m_probeTids;
    QSet<quint16> m_probePorts;
    quint16 m_nextTid = 0x7E00;
};

struct Run
{
    // True when the process started, ended within the limit and did not crash. The exit status
    // means something just in that case.
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;

    // Tests ask this and do not look at exitCode alone, because a crashed or killed process has no
    // exit status of its own to judge.
    bool exitedWith(int status) const { return finished && exitCode == status; }
    QString describe() const
    {
        // Both streams go in with one arg call. With two calls, a "%4" inside the tool's stdout
        // would be taken as the place for stderr.
        return QStringLiteral("%1, exit %2\n--- stdout:\n%3--- stderr:\n%4")
            .arg(finished ? QStringLiteral("finished") : QStringLiteral("did not finish"))
            .arg(exitCode)
            .arg(out, err);
    }
};

// A temporary folder per test: the working directory, the configuration
// folders (empty, so that only --config gives one) and the store of the
// remembered address (empty, so the real one is never read or written).
class Workspace
{
public:
    Workspace()
    {
        // The folders are made up front: "work" has to exist before a process can start in it, and
        // the others are handed to the tool through its environment.
        for (const char *folder : {"work", "registry", "config-home", "config-dirs"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString root() const { return m_dir.path(); }
    // An empty zone leaves the TZ of whoever runs the tests in force. It affects processes started
    // afterwards.
    void setTimeZone(const QString &tz) { m_tz = tz; }

    // Replaces an existing file as a whole. The result is false when the file cannot be opened or
    // not all bytes are accepted, so a test does not go on with half a fixture.
    bool write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    // A missing file and an empty one both give an empty array. A test that expects a saved file
    // notices at the first key or row it compares.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts the tool and returns at once, for tests that have to act while it runs. The caller
    // owns the process and passes it to finish for the result; the Workspace must outlive it,
    // since its folders are in use.
    std::unique_ptr<QProcess> start(const QStringList &arguments) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVANE_REGISTRY_DIR"), path(QStringLiteral("registry")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config-home")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("config-dirs")));
        // A port set in the tester's own environment must not reach the tool, or the result would
        // depend on who runs the suite.
        environment.remove(QStringLiteral("KORVANE_GATEWAY_PORT"));
        if (!m_tz.isEmpty())
            environment.insert(QStringLiteral("TZ"), m_tz);
        process->setProcessEnvironment(environment);
        // A relative path the tool might use ends up in the temporary folder and not in the build
        // directory.
        process->setWorkingDirectory(path(QStringLiteral("work")));
        process->setProgram(TestPaths::cli());
        process->setArguments(arguments);
        // A shell that starts the suite in the background leaves SIGINT
        // ignored, and the tool keeps an ignored SIGINT ignored.
        process->setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
        process->start();
        return process;
    }

    // Runs the process to its end with the event loop turning, so that the
    // simulator's log is drained meanwhile and cannot block it.
    static Run finish(QProcess &process)
    {
        Run run;
        // A tool that could not be started gives the default Run, with finished still false, so
        // exitedWith fails for any status.
        if (!process.waitForStarted(kWaitMs))
            return run;
        // Turning the event loop also lets QProcess take in the tool's output as it comes. It
        // stays in memory until it is read below, so a long report does not fill the pipe and
        // stall the tool.
        run.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kRunMs);
        if (!run.finished) {
            // A process that overran is ended here, so the test does not leave it behind. Its
            // output up to then is still collected for the failure message, while finished stays
            // false.
            process.kill();
            process.waitForFinished(kWaitMs);
        }
        // A crash also ends in the state NotRunning, so the exit status is needed to tell it from
        // a normal end.
        run.finished = run.finished && process.exitStatus() == QProcess::NormalExit;
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // The process is held by a temporary that lives until the whole expression is done, so it
    // outlasts finish, which takes it by reference.
    Run run(const QStringList &arguments) const { return finish(*start(arguments)); }

private:
    // The folder and its contents go when the Workspace does, so nothing one test saved or stored
    // is there for the next.
    QTemporaryDir m_dir;
    QString m_tz;
};

QString samplePath()
{
    return TestPaths::sampleConfig();
}
} // namespace

// korvane-cli as a process against korvane-sim as a process, with every real
// pause of the link and the read cycle: judged by what it prints, its exit
// status, the files it writes and the requests that reached the simulator.
class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase before the others and skips them all if it fails. A slot with the
    // ending _data fills a table, and the slot of the same name without it then runs once per row
    // of that table.
    void initTestCase();
    void usage_data();
    void usage();
    void save_data();
    void save();
    void compareAndRestore();
    void dryRunWritesNothing_data();
    void dryRunWritesNothing();
    void copy_data();
    void copy();
    void saveAbsentModule();
    void copyToAbsentModule_data();
    void copyToAbsentModule();
    void connectionDroppedUnderAWrite_data();
    void connectionDroppedUnderAWrite();
    void rowsOfAnotherConfiguration_data();
    void rowsOfAnotherConfiguration();
    void wrongInputReachesNothing_data();
    void wrongInputReachesNothing();
    void gatewayUnreachable_data();
    void gatewayUnreachable();
    void gatewayNotRemembered();
    void interruptStopsAfterTheWriteInFlight();
    void gatewayGoneInTheMiddleOfACopy_data();
    void gatewayGoneInTheMiddleOfACopy();

private:
    // The two options that commands against a gateway share. Callers put the command and its own
    // options before them and the file after them.
    QStringList options(Gateway &gateway) const
    {
        return {QStringLiteral("--gateway"), gateway.address(), QStringLiteral("--config"), samplePath()};
    }
    // Saves module 2, holding what the simulator starts it with, into name.
    bool saveOriginal(Workspace &workspace, Gateway &gateway, const QString &name) const
    {
        const Run run = workspace.run(
            QStringList{QStringLiteral("save"), QStringLiteral("--module"), QStringLiteral("2")} + options(gateway)
            + QStringList{workspace.path(name)});
        // The caller sees just a bool, so the tool's output is printed here, where it is still at
        // hand.
        if (!run.exitedWith(0))
            qWarning("%s", qPrintable(run.describe()));
        return run.exitedWith(0);
    }
    // source.kvp: module 2 saved, every value negated; what a copy sends.
    bool saveNegatedSource(Workspace &workspace, Gateway &gateway) const
    {
        return saveOriginal(workspace, gateway, QStringLiteral("original.kvp"))
               && workspace.write(QStringLiteral("source.kvp"),
                                  negated(workspace.read(QStringLiteral("original.kvp"))));
    }
    // Every value different from what any module starts with, so that
    // every write that lands shows.
    QMap<quint16, qint32> negatedValues() const
    {
        // The start values are all positive, so the negated ones are all below zero: 1000001
        // becomes -1000001. The map also serves fileWrites as the expected traffic.
        QMap<quint16, qint32> values;
        for (const SampleRow &row : m_rows)
            values.insert(row.address, -row.start);
        return values;
    }
    QByteArray negated(const QByteArray &text) const { return withValues(text, negatedValues()); }
    // The writes of the whole file to unit, in file order.
    QStringList fileWrites(int unit, const QMap<quint16, qint32> &values) const
    {
        // Walks m_rows and not the map, because the map is sorted by register and would put
        // Filling at 0x2300 before Trigger at 0x2400. The map merely selects rows, so a few edits
        // give a few writes, still in file order.
        QStringList out;
        for (const SampleRow &row : m_rows) {
            if (values.contains(row.address))
                out.append(wireWrite(unit, row.address, values.value(row.address)));
        }
        return out;
    }
    // The line of a module that took the complete file: each row acknowledged and each read back
    // with the value sent.
    QString allWritten(int module) const
    {
        const int n = int(m_rows.size());
        return countsText(module, n, n, 0, 0, 0);
    }

    // Filled once by initTestCase and only read after that, so the tests do not depend on each
    // other's order.
    QVector<SampleRow> m_rows;
};

void TestCli::initTestCase()
{
    // A tool that was not built is reported by its path here, before it can show up as a failure
    // in every test.
    QVERIFY2(QFileInfo(TestPaths::cli()).isExecutable(), qPrintable(TestPaths::cli()));
    m_rows = readSampleRows();
    // The cases below change rows by index; the sample is their fixture.
    QCOMPARE(m_rows.size(), 16);
}

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected"); // on stdout for status 0, else on stderr

    // The expected text needs to be contained in the stream, not equal to it, so the help may grow
    // without a change here.
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << "Usage: korvane-cli";
    // The version is put together by the compiler from the neighbouring literals. The newline at
    // its end makes sure that nothing follows the version on its line.
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << "korvane-cli " KORVANE_VERSION "\n";
    // The tool has --help but is expected to refuse the word "help", with a pointer to the option.
    QTest::newRow("help with a word") << QStringList{QStringLiteral("help"), QStringLiteral("save")} << 2
                                      << "Try 'korvane-cli --help'";
    QTest::newRow("no command") << QStringList() << 2 << "Try 'korvane-cli --help'";
    // The rest of the line is well formed, so the complaint has to be about the command, and it
    // has to name it.
    QTest::newRow("unknown command") << QStringList{QStringLiteral("backup"), QStringLiteral("--module"),
                                                    QStringLiteral("2"), QStringLiteral("x.kvp")}
                                     << 2 << "backup";
}

void TestCli::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, expected);

    Workspace workspace;
    QVERIFY(workspace.isValid());
    // Runs without a gateway or a configuration: these calls have to be answered before either is
    // needed.
    const Run run = workspace.run(arguments);
    QVERIFY2(run.exitedWith(status), qPrintable(run.describe()));
    // A script reads one stream: the answer goes to stdout, a complaint to
    // stderr, never both.
    QVERIFY2((status == 0 ? run.out : run.err).contains(expected), qPrintable(run.describe()));
    // The other half of the rule: the stream that does not carry the answer has to be empty, not
    // just free of the expected text.
    QVERIFY2((status == 0 ? run.err : run.out).isEmpty(), qPrintable(run.describe()));
}

void TestCli::save_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("tz");
    // What the time stamp in the file must carry, in seconds east of UTC.
    QTest::addColumn<int>("offsetSeconds");

    // In a POSIX TZ value the sign counts westward, so "KVT-05:30" lies 5 hours 30 minutes east of
    // UTC: 5 * 3600 + 1800 = 19800 seconds. The half hour catches a writer that keeps whole hours
    // only.
    QTest::newRow("table, east of UTC") << false << false << "KVT-05:30" << 5 * 3600 + 1800;
    // The plus sign means west here, which gives -10800 seconds.
    QTest::newRow("json, west of UTC") << true << false << "KVT+03:00" << -3 * 3600;
    // Combines both switches to show that the traffic goes to stderr and stdout still parses as
    // JSON.
    QTest::newRow("json with the traffic on stderr") << true << true << "UTC0" << 0;
}

// Follows one save through all its results: the file, the report on stdout, stderr and finally the
// requests, each held against m_rows.
void TestCli::save()
{
    QFETCH(bool, json);
    QFETCH(bool, verbose);
    QFETCH(QString, tz);
    QFETCH(int, offsetSeconds);

    Gateway gateway;
    QVERIFY(gateway.start());
    Workspace workspace;
    QVERIFY(workspace.isValid());
    workspace.setTimeZone(tz);
    QStringList arguments = QStringList{QStringLiteral("save"), QStringLiteral("--module"), QStringLiteral("2")}
                            + options(gateway);
    if (json)
        arguments << QStringLiteral("--json");
    if (verbose)
        arguments << QStringLiteral("--verbose");
    arguments << workspace.path(QStringLiteral("velk2.kvp"));

    // The file holds milliseconds; the bounds only need to hold the run.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const Run run = workspace.run(arguments);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    QVERIFY2(run.exitedWith(0), qPrintable(run.describe()));

    const SavedFile file = readSavedFile(workspace.read(QStringLiteral("velk2.kvp")));
    // Asked first, because a layout problem explains the missing keys or rows that the later
    // checks would stumble over.
    QVERIFY2(file.problem.isEmpty(), qPrintable(file.problem));
    QCOMPARE(file.keys.value(QStringLiteral("module")), QStringLiteral("2"));
    const QString savedText = file.keys.value(QStringLiteral("saved"));
    // The moment must survive the file's travel to another zone.
    QVERIFY2(QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$")).match(savedText).hasMatch(),
             qPrintable(savedText));
    // Parsing keeps the offset written in the text, so the next checks can judge the zone and the
    // moment separately.
    const QDateTime saved = QDateTime::fromString(savedText, Qt::ISODateWithMs);
    QVERIFY2(saved.isValid(), qPrintable(savedText));
    QCOMPARE(saved.offsetFromUtc(), offsetSeconds);
    // QDateTime compares moments in time, so a stamp in the tool's zone can be held against bounds
    // taken in UTC.
    QVERIFY2(saved >= before && saved <= after, qPrintable(savedText));

    QStringList sheets;
    for (const SheetRegisters &sheet : kSheets)
        sheets << QString::fromLatin1(sheet.caption);
    QCOMPARE(file.sheets, sheets);
    // Stops the test when the counts differ, which keeps the index in the loop below within both
    // lists.
    QCOMPARE(file.rows.size(), m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const SampleRow &expected = m_rows.at(i);
        const SavedFile::Row &row = file.rows.at(i);
        QCOMPARE(row.sheet, expected.sheet);
        QCOMPARE(row.address, hex4(expected.address));
        QCOMPARE(row.value, QString::number(expected.start));
        QCOMPARE(row.caption, expected.caption);
    }

    if (json) {
        // Succeeds only if stdout is nothing but the JSON object, which is what a script needs.
        const std::optional<QJsonObject> top = jsonObject(run.out);
        QVERIFY2(top, qPrintable(run.describe()));
        QCOMPARE(top->value(QLatin1String("module")).toInt(-1), 2);
        // Comparing with a QJsonValue also checks the type: a text "true" would fail.
        QCOMPARE(top->value(QLatin1String("ok")), QJsonValue(true));
        QCOMPARE(top->value(QLatin1String("noAnswer")).toInt(-1), 0);
        const QJsonArray rows = top->value(QLatin1String("rows")).toArray();
        QCOMPARE(rows.size(), m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            QCOMPARE(row.value(QLatin1String("address")).toString(), hex4(m_rows.at(i).address));
            QCOMPARE(row.value(QLatin1String("caption")).toString(), m_rows.at(i).caption);
            QCOMPARE(row.value(QLatin1String("value")), QJsonValue(m_rows.at(i).start));
        }
    } else {
        for (const SampleRow &row : m_rows) {
            // The columns may be any width, since one or more spaces are accepted between them, as
            // in "Standard 2 0x2102 1000002 Resolution". Sheet and caption are escaped because
            // they may hold characters with a meaning in a pattern, and the multiline option ties
            // the pattern to one line of the table.
            const QRegularExpression line(QStringLiteral("^%1 +%2 +%3 +%4 +%5$")
                                              .arg(QRegularExpression::escape(row.sheet))
                                              .arg(row.entry)
                                              .arg(hex4(row.address))
                                              .arg(row.start)
                                              .arg(QRegularExpression::escape(row.caption)),
                                          QRegularExpression::MultilineOption);
            QVERIFY2(line.match(run.out).hasMatch(), qPrintable(row.caption + QLatin1Char('\n') + run.out));
        }
        QVERIFY2(run.out.contains(QStringLiteral("0 without an answer")), qPrintable(run.out));
    }
    // The traffic is asked for by its mark "Tx=". Without the switch a successful save has nothing
    // to say on stderr.
    if (verbose)
        QVERIFY2(run.err.contains(QStringLiteral("Tx=")), qPrintable(run.err));
    else
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));

    // A save reads every row of module 2 and writes nothing.
    QVERIFY(gateway.settle());
    const QVector<WireRequest> requests = gateway.requests();
    // A set, because the test does not care in which order the rows were read or whether one was
    // asked for more than once.
    QSet<quint16> read;
    for (const WireRequest &request : requests) {
        // Functions 3 and 4 are the two Modbus reads of registers. Anything else, or another unit,
        // fails with the request in words.
        QVERIFY2(request.unit == 2 && (request.function == 3 || request.function == 4), qPrintable(request.describe()));
        read.insert(request.address);
    }
    for (const SampleRow &row : m_rows)
        QVERIFY2(read.contains(row.address), qPrintable(hex4(row.address)));
}

// Takes module 2 away from its saved state and back again. Restoring the edited file must change
// three rows, comparing with the original must find those three, restoring the original must write
// just them, and a last comparison must find no difference.
void TestCli::compareAndRestore()
{
    Gateway gateway;
    QVERIFY(gateway.start());
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveOriginal(workspace, gateway, QStringLiteral("original.kvp")));
    const QString original = workspace.path(QStringLiteral("original.kvp"));

    // Three rows of three sheets; the extremes of 32 bits show both words.
    const QMap<quint16, qint32> edits{{m_rows.at(1).address, 77},
                                      {m_rows.at(7).address, std::numeric_limits<qint32>::min()},
                                      {m_rows.at(14).address, std::numeric_limits<qint32>::max()}};
    // The edited file still holds all 16 rows. Since 13 of them equal what the module holds, the
    // restore is expected to write three rows and leave the rest alone.
    QVERIFY(workspace.write(QStringLiteral("edited.kvp"),
                            withValues(workspace.read(QStringLiteral("original.kvp")), edits)));
    const QString edited = workspace.path(QStringLiteral("edited.kvp"));
    // What the second restore should send: the start values of just the rows that were edited.
    QMap<quint16, qint32> originals;
    for (const SampleRow &row : m_rows) {
        if (edits.contains(row.address))
            originals.insert(row.address, row.start);
    }

    // The module is changed through the tool itself.
    Run run = workspace.run(QStringList{QStringLiteral("restore"), QStringLiteral("--module"), QStringLiteral("2")}
                            + options(gateway) + QStringList{edited});
    QVERIFY2(run.exitedWith(0), qPrintable(run.describe()));
    QVERIFY(gateway.settle());
    // Besides the rows this checks the words sent: the smallest 32-bit number goes out as
    // 0x8000,0x0000 and the largest as 0x7FFF,0xFFFF.
    QCOMPARE(gateway.writes(), fileWrites(2, edits));
    // The log is not cleared between commands, so the checks below count from this point.
    const qsizetype writesBefore = gateway.writes().size();

    run = workspace.run(QStringList{QStringLiteral("compare"), QStringLiteral("--module"), QStringLiteral("2"),
                                    QStringLiteral("--json")}
                        + options(gateway) + QStringList{original});
    // Exit status 1 is the answer "they differ" and no malfunction; the report on stdout has to be
    // complete all the same.
    QVERIFY2(run.exitedWith(1), qPrintable(run.describe()));
    std::optional<QJsonObject> top = jsonObject(run.out);
    QVERIFY2(top, qPrintable(run.describe()));
    QCOMPARE(top->value(QLatin1String("differ")).toInt(-1), 3);
    QCOMPARE(top->value(QLatin1String("agrees")), QJsonValue(false));
    // The file's value comes first and the module's second. The original file is compared with the
    // edited module, so the row at index 1 reads "differs 1000002 77".
    QMap<QString, QString> expectedRows;
    for (const SampleRow &row : m_rows) {
        expectedRows.insert(comparedKey(row),
                            edits.contains(row.address)
                                ? QStringLiteral("differs %1 %2").arg(row.start).arg(edits.value(row.address))
                                : QStringLiteral("same %1 %1").arg(row.start));
    }
    QCOMPARE(lines(comparedRows(*top)), lines(expectedRows));
    QVERIFY(gateway.settle());
    // Asserts that comparing has left the module alone: the number of writes is the same as before
    // it.
    QCOMPARE(gateway.writes().size(), writesBefore);

    run = workspace.run(QStringList{QStringLiteral("restore"), QStringLiteral("--module"), QStringLiteral("2"),
                                    QStringLiteral("--json")}
                        + options(gateway) + QStringList{original});
    QVERIFY2(run.exitedWith(0), qPrintable(run.describe()));
    std::optional<WriteSummary> summary = writeSummary(run.out, true);
    QVERIFY2(summary, qPrintable(run.describe()));
    // Three rows written and verified, not 16: rows that already agreed are neither written nor
    // counted as written.
    QCOMPARE(summary->modules, QStringList{countsText(2, 3, 3, 0, 0, 0)});
    QCOMPARE(summary->flagged, QStringList());
    QCOMPARE(jsonObject(run.out)->value(QLatin1String("ok")), QJsonValue(true));
    QVERIFY(gateway.settle());
    // Leaves out the writes of the first restore, so just those of the second are compared.
    QCOMPARE(gateway.writes().mid(writesBefore), fileWrites(2, originals));

    run = workspace.run(QStringList{QStringLiteral("compare"), QStringLiteral("--module"), QStringLiteral("2")}
                        + options(gateway) + QStringList{original});
    QVERIFY2(run.exitedWith(0), qPrintable(run.describe()));
    // The same comparison in its table form, where all 16 rows have to be counted as the same and
    // none in the other groups.
    QVERIFY2(run.out.contains(QStringLiteral(": 0 differ, 0 no answer, 0 unknown, %1 same").arg(m_rows.size())),
             qPrintable(run.out));
}

void TestCli::dryRunWritesNothing_data()
{
    QTest::addColumn<bool>("moduleChanged");
    // Used for the dry run and for the comparison after it: both are expected to exit with 1 when
    // values differ and with 0 when they do not.
    QTest::addColumn<int>("status");

    QTest::newRow("module differs from the file") << true << 1;
    QTest::newRow("module agrees with the file") << false << 0;
}

void TestCli::dryRunWritesNothing()
{
    QFETCH(bool, moduleChanged);
    QFETCH(int, status);

    Gateway gateway;
    QVERIFY(gateway.start());
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveOriginal(workspace, gateway, QStringLiteral("original.kvp")));
    const QString original = workspace.path(QStringLiteral("original.kvp"));
    const QMap<quint16, qint32> edits{{m_rows.at(0).address, 5},
                                      {m_rows.at(9).address, -6},
                                      {m_rows.at(15).address, 7}};
    // The module is changed by a real restore first, so the dry run against the original has three
    // rows to report. In the other case the module still holds what was saved.
    if (moduleChanged) {
        QVERIFY(workspace.write(QStringLiteral("edited.kvp"),
                                withValues(workspace.read(QStringLiteral("original.kvp")), edits)));
        const Run run = workspace.run(
            QStringList{QStringLiteral("restore"), QStringLiteral("--module"), QStringLiteral("2")} + options(gateway)
            + QStringList{workspace.path(QStringLiteral("edited.kvp"))});
        QVERIFY2(run.exitedWith(0), qPrintable(run.describe()));
    }
    // Three edits give three differences; an unchanged module gives 0, for which the dry run must
    // still print its line.
    const int differ = moduleChanged ? int(edits.size()) : 0;
    QVERIFY(gateway.settle());
    // Taken after settle, so the writes of the preparing restore are included and not mistaken
    // later for writes of the dry run.
    const QStringList writesBefore = gateway.writes();
    const qsizetype requestsBefore = gateway.requests().size();

    Run run = workspace.run(QStringList{QStringLiteral("restore"), QStringLiteral("--module"), QStringLiteral("2"),
                                        QStringLiteral("--dry-run")}
                            + options(gateway) + QStringList{original});
    QVERIFY2(run.exitedWith(status), qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("Dry run: %1 value(s) would be written").arg(differ)),
             qPrintable(run.out));
    // The spaces on both sides limit the count to the word itself as it stands in a row.
    QCOMPARE(int(run.out.count(QRegularExpression(QStringLiteral(" differs ")))), differ);
    QVERIFY(gateway.settle());
    QCOMPARE(gateway.writes(), writesBefore);
    // It did read the module: the comparison is real, only the writes are left out.
    QVERIFY(gateway.requests().size() >= requestsBefore + m_rows.size());

    // A second opinion from the module itself: if the dry run had written even one value, the
    // number of differences would have dropped.
    run = workspace.run(QStringList{QStringLiteral("compare"), QStringLiteral("--module"), QStringLiteral("2"),
                                    QStringLiteral("--json")}
                        + options(gateway) + QStringList{original});
    QVERIFY2(run.exitedWith(status), qPrintable(run.describe()));
    // Output that is not JSON gives an empty object and thus -1, so the comparison fails without
    // reading an empty optional.
    QCOMPARE(jsonObject(run.out).value_or(QJsonObject()).value(QLatin1String("differ")).toInt(-1), differ);
}

void TestCli::copy_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("json");

    QTest::newRow("range, table") << "3-5" << false;
    // Commas, spaces and a descending start are all accepted in one list. The test expects the
    // same result as for 3-5.
    QTest::newRow("unordered list, json") << "5, 3 4" << true;
}

void TestCli::copy()
{
    QFETCH(QString, list);
    QFETCH(bool, json);

    Gateway gateway;
    QVERIFY(gateway.start());
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveNegatedSource(workspace, gateway));
    const QString source = workspace.path(QStringLiteral("source.kvp"));

    QStringList arguments = QStringList{QStringLiteral("copy"), QStringLiteral("--modules"), list} + options(gateway);
    if (json)
        arguments << QStringLiteral("--json");
    const Run run = workspace.run(arguments + QStringList{source});
    QVERIFY2(run.exitedWith(0), qPrintable(run.describe()));
    const std::optional<WriteSummary> summary = writeSummary(run.out, json);
    QVERIFY2(summary, qPrintable(run.describe()));
    // The report is in ascending order for both rows of the table, also when the list began with
    // 5.
    QCOMPARE(summary->modules, (QStringList{allWritten(3), allWritten(4), allWritten(5)}));
    QCOMPARE(summary->flagged, QStringList());

    // One module after the other, in ascending order, and no other unit.
    QVERIFY(gateway.settle());
    QCOMPARE(gateway.writes(),
             fileWrites(3, negatedValues()) + fileWrites(4, negatedValues()) + fileWrites(5, negatedValues()));

    // Modules 3 to 5 must now agree with the file. Modules 2 and 6 are the counter-check: they
    // were not named, so all 16 rows must still differ, which also shows that the comparison can
    // tell the two cases apart.
    for (int module : {3, 4, 5, 2, 6}) {
        const bool written = module >= 3 && module <= 5;
        const Run check = workspace.run(QStringList{QStringLiteral("compare"), QStringLiteral("--module"),
                                                    QString::number(module), QStringLiteral("--json")}
                                        + options(gateway) + QStringList{source});
        QVERIFY2(check.exitedWith(written ? 0 : 1), qPrintable(check.describe()));
        QCOMPARE(jsonObject(check.out).value_or(QJsonObject()).value(QLatin1String("differ")).toInt(-1),
                 written ? 0 : int(m_rows.size()));
    }
}

void TestCli::saveAbsentModule()
{
    Gateway gateway;
    // Makes the simulator leave unit 7 without an answer while the gateway itself stays reachable.
    QVERIFY(gateway.start({QStringLiteral("--absent"), QStringLiteral("7")}));
    Workspace workspace;
    QVERIFY(workspace.isValid());

    const Run run = workspace.run(QStringList{QStringLiteral("save"), QStringLiteral("--module"), QStringLiteral("7")}
                                  + options(gateway) + QStringList{workspace.path(QStringLiteral("velk7.kvp"))});
    // The save counts as failed although a file is written, so a script does not take the file for
    // a usable backup.
    QVERIFY2(run.exitedWith(1), qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("%1 without an answer").arg(m_rows.size())), qPrintable(run.out));

    // The file is still written: which rows did not answer is worth keeping.
    const SavedFile file = readSavedFile(workspace.read(QStringLiteral("velk7.kvp")));
    QVERIFY2(file.problem.isEmpty(), qPrintable(file.problem));
    QCOMPARE(file.keys.value(QStringLiteral("module")), QStringLiteral("7"));
    QCOMPARE(file.rows.size(), m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        QCOMPARE(file.rows.at(i).address, hex4(m_rows.at(i).address));
        // The words stand where the number would be, so no made-up value can be restored from the
        // file later.
        QCOMPARE(file.rows.at(i).value, QStringLiteral("no answer"));
        QCOMPARE(file.rows.at(i).caption, m_rows.at(i).caption);
    }
    QVERIFY(gateway.settle());
    QCOMPARE(gateway.writes(), QStringList());
}

void TestCli::copyToAbsentModule_data()
{
    addOutputColumn();
}

void TestCli::copyToAbsentModule()
{
    QFETCH(bool, json);

    Gateway gateway;
    QVERIFY(gateway.start({QStringLiteral("--absent"), QStringLiteral("7")}));
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveNegatedSource(workspace, gateway));
    const QString source = workspace.path(QStringLiteral("source.kvp"));

    // One module that answers and one that does not: the silent one must not spoil the result of
    // the other.
    QStringList arguments = QStringList{QStringLiteral("copy"), QStringLiteral("--modules"), QStringLiteral("6-7")}
                            + options(gateway);
    if (json)
        arguments << QStringLiteral("--json");
    const Run run = workspace.run(arguments + QStringList{source});
    QVERIFY2(run.exitedWith(1), qPrintable(run.describe()));
    const std::optional<WriteSummary> summary = writeSummary(run.out, json);
    QVERIFY2(summary, qPrintable(run.describe()));
    const int n = int(m_rows.size());
    // All rows of module 7 are counted under "no answer" and none under "failed", since nothing
    // was read back that could be wrong.
    QCOMPARE(summary->modules, (QStringList{allWritten(6), countsText(7, 0, 0, 0, n, 0)}));
    // One entry for the whole module, in both outputs, where 16 rows could have been listed.
    QCOMPARE(summary->flagged, QStringList{QStringLiteral("Velk7 no row answered")});

    QVERIFY(gateway.settle());
    QStringList toSix;
    const QStringList writes = gateway.writes();
    for (const QString &write : writes) {
        // Just unit 6 is checked, since the test makes no statement about what was sent to the
        // silent module. The space after the number keeps a unit such as 60 from matching.
        if (write.startsWith(QStringLiteral("unit=6 ")))
            toSix << write;
    }
    QCOMPARE(toSix, fileWrites(6, negatedValues()));
    const Run check = workspace.run(
        QStringList{QStringLiteral("compare"), QStringLiteral("--module"), QStringLiteral("6")} + options(gateway)
        + QStringList{source});
    QVERIFY2(check.exitedWith(0), qPrintable(check.describe()));
}

void TestCli::connectionDroppedUnderAWrite_data()
{
    addOutputColumn();
}

// Covers the case in which the tool cannot know whether a write took effect. It has to report that
// row, not repeat it, and carry on with the remaining rows and the next module.
void TestCli::connectionDroppedUnderAWrite()
{
    QFETCH(bool, json);

    // The fifth write is neither applied nor answered; its connection closes.
    Gateway gateway;
    QVERIFY(gateway.start({QStringLiteral("--drop-write"), QStringLiteral("5")}));
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveNegatedSource(workspace, gateway));
    const QString source = workspace.path(QStringLiteral("source.kvp"));

    QStringList arguments = QStringList{QStringLiteral("copy"), QStringLiteral("--modules"), QStringLiteral("3-4")}
                            + options(gateway);
    if (json)
        arguments << QStringLiteral("--json");
    const Run run = workspace.run(arguments + QStringList{source});
    QVERIFY2(run.exitedWith(1), qPrintable(run.describe()));

    QVERIFY(gateway.settle());
    const QVector<WireRequest> writes = gateway.writeRequests();
    // Makes sure the fifth write exists before it is picked out below.
    QVERIFY2(writes.size() >= 5, qPrintable(gateway.writes().join(QLatin1Char('\n'))));
    // Index 4 is the fifth write of the whole test, because the preparing save has written
    // nothing. The rows go out in file order, so it must be the fifth row of module 3.
    const WireRequest dropped = writes.at(4);
    QCOMPARE(dropped.unit, 3);
    QCOMPARE(dropped.address, m_rows.at(4).address);
    // Every row went out once: the write that may or may not have landed is
    // not sent again behind the operator's back.
    QCOMPARE(gateway.writes(), fileWrites(3, negatedValues()) + fileWrites(4, negatedValues()));
    QVERIFY2(gateway.otherConnections() >= 2, "the tool went on over a new connection");

    const std::optional<WriteSummary> summary = writeSummary(run.out, json);
    QVERIFY2(summary, qPrintable(run.describe()));
    const int n = int(m_rows.size());
    // The dropped row counts twice: as failed, because reading back gave the old value, and as
    // unconfirmed, because its write had no reply. With 16 rows that makes 15 written, 15
    // verified, 1 failed, 0 no answer and 1 unconfirmed.
    QCOMPARE(summary->modules, (QStringList{countsText(3, n - 1, n - 1, 1, 0, 1), allWritten(4)}));
    QCOMPARE(summary->flagged, QStringList{QStringLiteral("Velk3 %1 failed unconfirmed").arg(hex4(dropped.address))});

    // The module kept its value: the write never took effect.
    const Run check = workspace.run(QStringList{QStringLiteral("compare"), QStringLiteral("--module"),
                                                QStringLiteral("3"), QStringLiteral("--json")}
                                    + options(gateway) + QStringList{source});
    QVERIFY2(check.exitedWith(1), qPrintable(check.describe()));
    const std::optional<QJsonObject> top = jsonObject(check.out);
    QVERIFY2(top, qPrintable(check.describe()));
    QCOMPARE(top->value(QLatin1String("differ")).toInt(-1), 1);
    // The file holds the negated value and the module still the one it started with.
    QCOMPARE(comparedRows(*top).value(comparedKey(m_rows.at(4))),
             QStringLiteral("differs %1 %2").arg(-m_rows.at(4).start).arg(m_rows.at(4).start));
}

void TestCli::rowsOfAnotherConfiguration_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("restore, json") << false;
    QTest::newRow("copy, table") << true;
}

// The register alone does not identify a row: a caption that contradicts the configuration makes
// it unknown, and it must not be written. A row without a caption is accepted by its register. The
// rest of the file is still applied.
void TestCli::rowsOfAnotherConfiguration()
{
    QFETCH(bool, copy);

    Gateway gateway;
    QVERIFY(gateway.start());
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveOriginal(workspace, gateway, QStringLiteral("original.kvp")));
    // Two rows under captions this configuration does not give them, one
    // known row changed, and one changed without a caption, which still
    // names the configuration's row.
    const SampleRow &gain = m_rows.at(0);
    const SampleRow &offset = m_rows.at(1);
    const SampleRow &known = m_rows.at(7);
    const SampleRow &bare = m_rows.at(8);
    // Uses withLines because whole lines change here, captions included, which withValues would
    // keep.
    const QByteArray text = withLines(workspace.read(QStringLiteral("original.kvp")),
                                      {{gain.address, hex4(gain.address) + QStringLiteral(" = 111 ; Gain")},
                                       {offset.address, hex4(offset.address) + QStringLiteral(" = 222 ; Offset")},
                                       {known.address,
                                        hex4(known.address) + QStringLiteral(" = 333 ; ") + known.caption},
                                       {bare.address, hex4(bare.address) + QStringLiteral(" = 444")}});
    QVERIFY(workspace.write(QStringLiteral("other.kvp"), text));
    const QString other = workspace.path(QStringLiteral("other.kvp"));

    // The restore goes back to module 2, where the file came from; the copy goes to module 3.
    const int unit = copy ? 3 : 2;
    QStringList arguments = copy ? QStringList{QStringLiteral("copy"), QStringLiteral("--modules"), QStringLiteral("3")}
                                 : QStringList{QStringLiteral("restore"), QStringLiteral("--module"),
                                               QStringLiteral("2"), QStringLiteral("--json")};
    const Run run = workspace.run(arguments + options(gateway) + QStringList{other});
    // Unknown rows leave the module short of the file.
    QVERIFY2(run.exitedWith(1), qPrintable(run.describe()));

    // Enough for the restore, which writes just what differs: the other rows hold what the file
    // says.
    QMap<quint16, qint32> values{{known.address, 333}, {bare.address, 444}};
    // A copy sends each known row without regard to what the module holds, so the 12 untouched
    // rows are expected too. Together with the two changed ones that makes 14 writes, the 16 rows
    // less the two unknown ones.
    if (copy) {
        for (const SampleRow &row : m_rows) {
            if (row.address != gain.address && row.address != offset.address && !values.contains(row.address))
                values.insert(row.address, row.start);
        }
    }
    QVERIFY(gateway.settle());
    QCOMPARE(gateway.writes(), fileWrites(unit, values));
    // The copy reports as a table and the restore as JSON, so the flag is the reverse of copy.
    const std::optional<WriteSummary> summary = writeSummary(run.out, !copy);
    QVERIFY2(summary, qPrintable(run.describe()));
    const int n = int(values.size());
    QCOMPARE(summary->modules, QStringList{countsText(unit, n, n, 0, 0, 0)});

    if (copy) {
        // Each row left out is named with its line, so the file can be put right.
        for (const SampleRow *row : {&gain, &offset}) {
            // The loop runs over pointers, so the row is recognised by its address and the caption
            // is the one put into the file above.
            const QString caption = row == &gain ? QStringLiteral("Gain") : QStringLiteral("Offset");
            const QRegularExpression line(QStringLiteral("^Not written: line %1\\b.*%2.*\"%3\"")
                                              .arg(lineNumberOf(text, "; " + caption.toUtf8()))
                                              .arg(hex4(row->address), caption),
                                          QRegularExpression::MultilineOption);
            QVERIFY2(line.match(run.out).hasMatch(), qPrintable(line.pattern() + QLatin1Char('\n') + run.out));
        }
    } else {
        const std::optional<QJsonObject> top = jsonObject(run.out);
        QVERIFY2(top, qPrintable(run.describe()));
        QCOMPARE(top->value(QLatin1String("ok")), QJsonValue(false));
        // The restore puts its comparison under another name than compare does. Wrapping the array
        // as "rows" lets comparedRows read it.
        const QMap<QString, QString> rows = comparedRows(
            QJsonObject{{QStringLiteral("rows"), top->value(QLatin1String("comparison"))}});
        // An unknown row has the file's value and "-" for the module's.
        QCOMPARE(rows.value(hex4(gain.address) + QStringLiteral(" Gain")), QStringLiteral("unknown 111 -"));
        QCOMPARE(rows.value(hex4(offset.address) + QStringLiteral(" Offset")), QStringLiteral("unknown 222 -"));
        // The register shows up a second time under the configuration's own caption, as a row the
        // file does not have. That state is three words long, so the first three parts are
        // compared and the numbers after it are left open.
        QCOMPARE(rows.value(comparedKey(gain)).section(QLatin1Char(' '), 0, 2), QStringLiteral("not in file"));
        QCOMPARE(rows.value(comparedKey(known)), QStringLiteral("differs 333 %1").arg(known.start));
        QCOMPARE(rows.value(comparedKey(bare)), QStringLiteral("differs 444 %1").arg(bare.start));
    }
}

void TestCli::wrongInputReachesNothing_data()
{
    QTest::addColumn<QStringList>("arguments"); // @gateway, @config, @file and @dir stand for this run's
    QTest::addColumn<QByteArray>("file");       // written to @file unless empty
    QTest::addColumn<QString>("message");

    // The full command lines the rows below start from. Rows that change an option spell out their
    // own list.
    const QStringList restore{QStringLiteral("restore"),   QStringLiteral("--module"), QStringLiteral("2"),
                              QStringLiteral("--gateway"), QStringLiteral("@gateway"), QStringLiteral("--config"),
                              QStringLiteral("@config"),   QStringLiteral("@file")};
    const QStringList compare{QStringLiteral("compare"),   QStringLiteral("--module"), QStringLiteral("2"),
                              QStringLiteral("--gateway"), QStringLiteral("@gateway"), QStringLiteral("--config"),
                              QStringLiteral("@config"),   QStringLiteral("@file")};
    const QStringList copy{QStringLiteral("copy"),      QStringLiteral("--modules"), QStringLiteral("3-4"),
                           QStringLiteral("--gateway"), QStringLiteral("@gateway"),  QStringLiteral("--config"),
                           QStringLiteral("@config"),   QStringLiteral("@file")};
    // Its first row differs from every module: a tool that wrote before it
    // read the whole file would be caught on the wire.
    const QByteArray good("# Korvane module parameters\nmodule = 2\n\n[Standard]\n0x2100 = 5 ; Capacity\n");

    QTest::newRow("malformed value, restore")
        << restore << QByteArray(good + "0x2102 = twelve ; Resolution\n") << "line 6";
    QTest::newRow("unknown section, compare")
        << compare << QByteArray(good + "[Extras]\n0x2102 = 1 ; Resolution\n") << "line 6";
    // The same register under the same caption is refused as well, since the file would name two
    // values for one row.
    QTest::newRow("row given twice, copy") << copy << QByteArray(good + "0x2100 = 6 ; Capacity\n") << "line 6";
    QTest::newRow("row before any sheet, restore --dry-run")
        << QStringList{QStringLiteral("restore"),  QStringLiteral("--dry-run"), QStringLiteral("--module"),
                       QStringLiteral("2"),        QStringLiteral("--gateway"), QStringLiteral("@gateway"),
                       QStringLiteral("--config"), QStringLiteral("@config"),   QStringLiteral("@file")}
        << QByteArray("module = 2\n0x2100 = 5 ; Capacity\n[Standard]\n") << "line 2";
    // The file is in order here, so the unknown option is the one thing left to refuse.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("restore"),   QStringLiteral("--module"),
                                                   QStringLiteral("2"),         QStringLiteral("--frobnicate"),
                                                   QStringLiteral("--gateway"), QStringLiteral("@gateway"),
                                                   QStringLiteral("--config"),  QStringLiteral("@config"),
                                                   QStringLiteral("@file")}
                                    << good << "frobnicate";
    // Without --config the tool has to find a configuration by itself, and the folders a Workspace
    // names for that are empty. The message has to name the file it wants.
    QTest::newRow("no configuration") << QStringList{QStringLiteral("restore"),  QStringLiteral("--module"),
                                                     QStringLiteral("2"),        QStringLiteral("--gateway"),
                                                     QStringLiteral("@gateway"), QStringLiteral("@file")}
                                      << good << "Korvane.conf";
    // Modules run from 0 to 63, so 64 is the first number outside.
    QTest::newRow("module out of range") << QStringList{QStringLiteral("restore"),  QStringLiteral("--module"),
                                                        QStringLiteral("64"),       QStringLiteral("--gateway"),
                                                        QStringLiteral("@gateway"), QStringLiteral("--config"),
                                                        QStringLiteral("@config"),  QStringLiteral("@file")}
                                         << good << "64";
    // One bad number spoils the whole list: module 3 is valid but must not be written first.
    QTest::newRow("module list out of range")
        << QStringList{QStringLiteral("copy"),      QStringLiteral("--modules"), QStringLiteral("3, 64"),
                       QStringLiteral("--gateway"), QStringLiteral("@gateway"),  QStringLiteral("--config"),
                       QStringLiteral("@config"),   QStringLiteral("@file")}
        << good << "64";
    // The text is well formed, but none of its rows belongs to the configuration. That is refused
    // outright with exit status 2, unlike a file with some known rows, which is applied and ends
    // with 1.
    QTest::newRow("copy of a file of another configuration")
        << copy << QByteArray("[Standard]\n0x2100 = 5 ; Gain\n0x2102 = 6 ; Offset\n\n[Trigger]\n0x2400 = 7 ; Span\n")
        << "@file";
    QTest::newRow("no such file") << QStringList{QStringLiteral("compare"),  QStringLiteral("--module"),
                                                 QStringLiteral("2"),        QStringLiteral("--gateway"),
                                                 QStringLiteral("@gateway"), QStringLiteral("--config"),
                                                 QStringLiteral("@config"),  QStringLiteral("@dir/missing.kvp")}
                                  << QByteArray() << "missing.kvp";
    // The target folder has to be checked before the module is read, because the test allows no
    // request at all.
    QTest::newRow("save into a folder that is not there")
        << QStringList{QStringLiteral("save"),      QStringLiteral("--module"),          QStringLiteral("2"),
                       QStringLiteral("--gateway"), QStringLiteral("@gateway"),          QStringLiteral("--config"),
                       QStringLiteral("@config"),   QStringLiteral("@dir/nowhere/a.kvp")}
        << QByteArray() << "nowhere";
    // A port has 16 bits, so 65535 is the highest and 99999 must be refused and not cut down to
    // fit.
    QTest::newRow("gateway port out of range") << QStringList{QStringLiteral("compare"),
                                                              QStringLiteral("--module"),
                                                              QStringLiteral("2"),
                                                              QStringLiteral("--gateway"),
                                                              QStringLiteral("127.0.0.1:99999"),
                                                              QStringLiteral("--config"),
                                                              QStringLiteral("@config"),
                                                              QStringLiteral("@file")}
                                               << good << "99999";
    // Leaves out --gateway. The store of the remembered address is empty in a new Workspace, so
    // there is nothing to fall back on.
    QTest::newRow("no gateway and none remembered")
        << QStringList{QStringLiteral("restore"),  QStringLiteral("--module"), QStringLiteral("2"),
                       QStringLiteral("--config"), QStringLiteral("@config"),  QStringLiteral("@file")}
        << good << "--gateway";
}

// Each row must be refused with exit status 2, a message on stderr, an empty stdout and not so
// much as a connection to the gateway. The gateway is running and reachable, so staying away from
// it is the tool's own doing.
void TestCli::wrongInputReachesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);

    Gateway gateway;
    QVERIFY(gateway.start());
    Workspace workspace;
    QVERIFY(workspace.isValid());
    const QString filePath = workspace.path(QStringLiteral("in.kvp"));
    if (!file.isEmpty())
        QVERIFY(workspace.write(QStringLiteral("in.kvp"), file));
    // The table is filled before the gateway and the folder exist, so it holds marks that are
    // replaced here. The text comes in by value because replace changes it in place.
    auto fill = [&](QString text) {
        return text.replace(QLatin1String("@gateway"), gateway.address())
            .replace(QLatin1String("@config"), samplePath())
            .replace(QLatin1String("@file"), filePath)
            .replace(QLatin1String("@dir"), workspace.root());
    };
    for (QString &argument : arguments)
        argument = fill(argument);
    // The expected message can hold a mark too, as in the row that expects the path of the file.
    message = fill(message);

    const Run run = workspace.run(arguments);
    QVERIFY2(run.exitedWith(2), qPrintable(run.describe()));
    // The prefix shows that the message is the tool's own, and the second part that it names what
    // was wrong.
    QVERIFY2(run.err.startsWith(QStringLiteral("korvane-cli: ")) && run.err.contains(message),
             qPrintable(run.describe()));
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));

    // Without this, a request that was sent but not yet logged would look like no request.
    QVERIFY(gateway.settle());
    // Stricter than having no writes: a connection opened and closed again without a request fails
    // here too.
    QCOMPARE(gateway.otherConnections(), 0);
    QCOMPARE(gateway.writes(), QStringList());
    QVERIFY(gateway.requests().isEmpty());
}

void TestCli::gatewayUnreachable_data()
{
    QTest::addColumn<QStringList>("command");
    // The save is given the existing in.kvp as its target, the same file the other commands read.
    QTest::newRow("save over a file") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                     QStringLiteral("2")};
    QTest::newRow("compare") << QStringList{QStringLiteral("compare"), QStringLiteral("--module"), QStringLiteral("2")};
    QTest::newRow("restore") << QStringList{QStringLiteral("restore"), QStringLiteral("--module"), QStringLiteral("2")};
    QTest::newRow("copy") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"), QStringLiteral("3-5")};
}

void TestCli::gatewayUnreachable()
{
    QFETCH(QStringList, command);

    Workspace workspace;
    QVERIFY(workspace.isValid());
    // A valid file, so the commands that read it get as far as the connection.
    const QByteArray file("module = 2\n\n[Standard]\n0x2100 = 5 ; Capacity\n");
    QVERIFY(workspace.write(QStringLiteral("in.kvp"), file));
    // Nothing listens there.
    const quint16 port = SimProcess::freePort();
    QVERIFY(port != 0);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);

    const Run run = workspace.run(command
                                  + QStringList{QStringLiteral("--gateway"), address, QStringLiteral("--config"),
                                                samplePath(), workspace.path(QStringLiteral("in.kvp"))});
    // Exit status 1 and not 2: the command line and the file were in order, and it was the gateway
    // that failed.
    QVERIFY2(run.exitedWith(1), qPrintable(run.describe()));
    // The message has to name the address that was tried, so a mistyped one can be spotted.
    QVERIFY2(run.err.startsWith(QStringLiteral("korvane-cli: ")) && run.err.contains(address),
             qPrintable(run.describe()));
    // A save that read nothing leaves the file it would replace as it was.
    QCOMPARE(workspace.read(QStringLiteral("in.kvp")), file);
}

void TestCli::gatewayNotRemembered()
{
    Gateway gateway;
    QVERIFY(gateway.start());
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveOriginal(workspace, gateway, QStringLiteral("original.kvp")));
    QVERIFY(gateway.settle());
    // The save above has connected, with its address given on the command line. The number must
    // not rise through the command that follows without one.
    const int connectionsBefore = gateway.otherConnections();

    // The remembered address is the program's; one given on the command line
    // is for that run only.
    const Run run = workspace.run({QStringLiteral("compare"), QStringLiteral("--module"), QStringLiteral("2"),
                                   QStringLiteral("--config"), samplePath(),
                                   workspace.path(QStringLiteral("original.kvp"))});
    // The tool has to ask for the option although an earlier run in the same Workspace, with the
    // same store, had an address.
    QVERIFY2(run.exitedWith(2) && run.err.contains(QStringLiteral("--gateway")), qPrintable(run.describe()));
    QVERIFY(gateway.settle());
    QCOMPARE(gateway.otherConnections(), connectionsBefore);
}

// Interrupts a copy to all 64 modules once the second has begun and then holds the report against
// the wire: complete modules, then at most one cut short, then modules that were not begun.
void TestCli::interruptStopsAfterTheWriteInFlight()
{
    Gateway gateway;
    QVERIFY(gateway.start());
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveNegatedSource(workspace, gateway));

    // Every module: far more writes than can go out before the interrupt.
    const std::unique_ptr<QProcess> process = workspace.start(
        QStringList{QStringLiteral("copy"), QStringLiteral("--modules"), QStringLiteral("0-63")} + options(gateway)
        + QStringList{workspace.path(QStringLiteral("source.kvp"))});
    QVERIFY(process->waitForStarted(kWaitMs));
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Polls until the newest write goes to unit 1, which means module 0 has been written.
            // The space after the number keeps units 10 to 19 out.
            const QStringList writes = gateway.writes();
            return !writes.isEmpty() && writes.constLast().startsWith(QStringLiteral("unit=1 "));
        },
        kWaitMs));
    // Sent to the tool's process alone, which has the default handling of SIGINT restored before
    // it starts.
    QCOMPARE(::kill(pid_t(process->processId()), SIGINT), 0);
    const Run run = Workspace::finish(*process);
    QVERIFY2(run.exitedWith(1), qPrintable(run.describe()));

    QVERIFY2(run.err.contains(QStringLiteral("cancel")), qPrintable(run.describe()));

    const std::optional<WriteSummary> summary = writeSummary(run.out, false);
    QVERIFY2(summary, qPrintable(run.describe()));
    // The interrupt may find the last module reached amid its writes, or
    // reading them back; either way it is the only one left short.
    const int lastReached = lastModuleReached(*summary);
    // At least 1, because a write to module 1 was seen before the interrupt. Less than 63, because
    // otherwise the interrupt would have come too late to show anything.
    QVERIFY2(lastReached >= 1 && lastReached < 63, qPrintable(run.out));
    QVERIFY2(summary->cancelledAfter.isEmpty()
                 || (summary->cancelledAfter.size() == 1 && summary->cancelledAfter.firstKey() == lastReached),
             qPrintable(run.out));
    // Without an entry the interrupt came while the values were being read back, so all 16 rows
    // had been written. With one, the count is what the tool says it wrote.
    const int rowsWritten = summary->cancelledAfter.value(lastReached, int(m_rows.size()));
    QVERIFY(rowsWritten >= 1);

    QStringList modules;
    QStringList expectedWrites;
    for (int module = 0; module < 64; ++module) {
        if (module < lastReached) {
            modules << allWritten(module);
            expectedWrites += fileWrites(module, negatedValues());
        } else if (module == lastReached) {
            // The rows written before the interrupt are still read back.
            modules << countsText(module, rowsWritten, rowsWritten, 0, 0, 0);
            // The first rows of the file in file order: if 5 were written, these are the writes of
            // rows 1 to 5 and nothing beyond.
            expectedWrites += fileWrites(module, negatedValues()).mid(0, rowsWritten);
        } else {
            modules << notReachedText(module, QStringLiteral("cancelled before it"));
        }
    }
    QCOMPARE(summary->modules, modules);
    QCOMPARE(summary->flagged, QStringList());
    // Nothing went out that the report does not account for.
    QVERIFY(gateway.settle());
    QCOMPARE(gateway.writes(), expectedWrites);
}

void TestCli::gatewayGoneInTheMiddleOfACopy_data()
{
    addOutputColumn();
}

// The gateway disappears for good while module 1 is being written. The modules before it must be
// reported as complete, the one under way row by row, and the rest as not reached, in the table
// and in the JSON.
void TestCli::gatewayGoneInTheMiddleOfACopy()
{
    QFETCH(bool, json);

    // Answers held back, so that the gateway goes amid a module's writes:
    // the rest of them take a second and a half after the first is seen.
    Gateway gateway;
    QVERIFY(gateway.start({QStringLiteral("--delay"), QStringLiteral("100")}));
    Workspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(saveNegatedSource(workspace, gateway));

    QStringList arguments = QStringList{QStringLiteral("copy"), QStringLiteral("--modules"), QStringLiteral("0-63")}
                            + options(gateway);
    if (json)
        arguments << QStringLiteral("--json");
    const std::unique_ptr<QProcess> process = workspace.start(
        arguments + QStringList{workspace.path(QStringLiteral("source.kvp"))});
    QVERIFY(process->waitForStarted(kWaitMs));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList writes = gateway.writes();
            return !writes.isEmpty() && writes.constLast().startsWith(QStringLiteral("unit=1 "));
        },
        kWaitMs));
    // The simulator's log stays available after this, so the traffic can still be compared, but
    // settle could no longer connect.
    gateway.stop();
    // Every module after would wait out the same silence: the copy ends
    // instead of trying them one by one for minutes.
    const Run run = Workspace::finish(*process);
    QVERIFY2(run.exitedWith(1), qPrintable(run.describe()));

    const std::optional<WriteSummary> summary = writeSummary(run.out, json);
    QVERIFY2(summary, qPrintable(run.describe()));
    QCOMPARE(summary->modules.size(), 64);
    const int lastReached = lastModuleReached(*summary);
    QVERIFY2(lastReached >= 1 && lastReached < 63, qPrintable(run.out));
    QStringList expectedModules;
    for (int module = 0; module < 64; ++module) {
        // The line of the module under way depends on the moment of the stop, so it is taken from
        // the report itself. Its rows are checked against the wire further down.
        if (module < lastReached)
            expectedModules << allWritten(module);
        else if (module == lastReached)
            expectedModules << summary->modules.at(module);
        else
            expectedModules << notReachedText(module, QStringLiteral("no connection to the gateway"));
    }
    QCOMPARE(summary->modules, expectedModules);

    // What reached the wire is the whole file for the modules before, and
    // the first rows of the last one: as many as the report says went out.
    QStringList expectedWrites;
    for (int module = 0; module < lastReached; ++module)
        expectedWrites += fileWrites(module, negatedValues());
    const QStringList onWire = gateway.writes();
    const QStringList lastWrites = fileWrites(lastReached, negatedValues());
    // What is left after the complete modules are the writes to the one under way. With 3 modules
    // complete and 52 writes seen, that is 52 - 48 = 4.
    const int reachedLast = int(onWire.size() - expectedWrites.size());
    // Below 0 would mean that a module reported as complete was not. The full number would mean
    // that the gateway did not go amid the writes, which is the case the test is about.
    QVERIFY2(reachedLast >= 0 && reachedLast < lastWrites.size(), qPrintable(onWire.join(QLatin1Char('\n'))));
    QCOMPARE(onWire, expectedWrites + lastWrites.mid(0, reachedLast));
    // The table does not say for each row how far its write got, so the remaining checks need the
    // JSON.
    if (!json)
        return;
    // Per row of the last module: written or unconfirmed, then never sent.
    const std::optional<QJsonObject> top = jsonObject(run.out);
    QVERIFY(top);
    const QJsonArray rows = top->value(QLatin1String("modules"))
                                .toArray()
                                .at(lastReached)
                                .toObject()
                                .value(QLatin1String("rows"))
                                .toArray();
    // The rows that were not sent are listed too, so the report covers the whole file for this
    // module.
    QCOMPARE(rows.size(), lastWrites.size());
    QStringList sent;
    for (const QJsonValue &row : rows)
        sent << row.toObject().value(QLatin1String("sent")).toString();
    const qsizetype firstUnsent = sent.indexOf(QStringLiteral("not sent"));
    QVERIFY2(firstUnsent >= 0, qPrintable(sent.join(QLatin1Char(' '))));
    // From the first unsent row on there must be nothing but unsent ones: once the gateway is gone
    // the tool must not go on to send a later row.
    QCOMPARE(sent.mid(firstUnsent), QStringList(sent.size() - firstUnsent, QStringLiteral("not sent")));
    const qsizetype written = sent.count(QStringLiteral("written"));
    const qsizetype unconfirmed = sent.count(QStringLiteral("unconfirmed"));
    // Together with the check above this settles the whole list: the rows before the first unsent
    // one are written or unconfirmed and nothing else. With 4 written, 1 unconfirmed and 11 not
    // sent, the first unsent index is 5 and the wire may show 4 or 5 writes.
    QCOMPARE(written + unconfirmed, firstUnsent);
    // An unconfirmed write may or may not have reached the gateway; a
    // written one did, and one not sent did not.
    QVERIFY2(reachedLast >= written && reachedLast <= firstUnsent, qPrintable(sent.join(QLatin1Char(' '))));
}

// Provides a main with an event loop but no graphical part, which is enough for processes and
// sockets. The generated file is included below because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
