/*
 * Checks the text form of a module's parameters from the configuration lines to the file on disk
 * and back. Configuration lines become a list of definitions, the list and a set of values become
 * a file object, and that object is formatted, parsed, written and read. Tables of cases feed most
 * tests: a slot ending in _data fills columns, and the slot of the same name fetches them once per
 * case. Rows and times are turned into plain text before comparison, so a failure shows what
 * differs. Faults are checked down to line number and wording, so changing a message in the parser
 * means changing a table here.
 */
#include "core/bus/paramlogic.h"
#include "core/params/parameterlist.h"
#include "core/params/paramfile.h"
#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <limits>
#include <optional>

// The round-trip table has a column of type QList<ParamFileRow>. Test data travels as metatypes,
// and Qt can register the list by itself once its element type is declared here.
Q_DECLARE_METATYPE(ParamFileRow)

namespace {
// The two ends of the value range a row can hold. Both must survive formatting and parsing
// unchanged.
constexpr qint32 kMin = std::numeric_limits<qint32>::min();
constexpr qint32 kMax = std::numeric_limits<qint32>::max();

// Builds a row without setting its line number, so rows made here are compared with the line
// numbers left out. Passing std::nullopt as the value makes a row whose register gave no answer.
ParamFileRow row(int sheet, quint16 address, std::optional<qint32> value, const QString &caption = QString())
{
    ParamFileRow r;
    r.sheetIndex = sheet;
    r.address = address;
    r.value = value;
    r.caption = caption;
    return r;
}

// One line per row, so that a failing comparison shows which row is off.
QStringList describeRows(const ParamFile &file, bool withLines)
{
    QStringList lines;
    for (const ParamFileRow &r : file.rows) {
        // Sheet 0, register 0x2100, value 1000001 gives "0 2100 = 1000001 ; [Zero range]", with
        // the register in lower-case hex padded to four digits. The brackets make blanks at either
        // end of a caption visible, and show an empty caption as "[]".
        QString text = QStringLiteral("%1 %2 = %3 ; [%4]")
                           .arg(r.sheetIndex)
                           .arg(r.address, 4, 16, QLatin1Char('0'))
                           .arg(r.value ? QString::number(*r.value) : QStringLiteral("none"), r.caption);
        // Formatted on its own and appended, so that a percent sign in a caption can never be
        // taken for the place of the line number.
        if (withLines)
            text += QStringLiteral(" @%1").arg(r.lineNumber);
        lines.append(text);
    }
    return lines;
}

// QDateTime compares instants, so 09:30+01:00 equals 08:30Z. Spelling out the offset as well makes
// a time that came back in another offset fail. An invalid time, which stands for a file without a
// saved key, becomes "none".
QString savedDescription(const QDateTime &at)
{
    if (!at.isValid())
        return QStringLiteral("none");
    return at.toString(Qt::ISODateWithMs) + QStringLiteral(" offset %1").arg(at.offsetFromUtc());
}

// Expects bare LF line ends: a CR LF already in the text would come out as CR CR LF. The parameter
// is a copy because replace() works in place.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Five rows on three of the four sheets; Filling is left out on purpose of the counts, which
// expect 0 for it. The captions carry what the file format has to cope with: a semicolon, which
// also separates value from caption, and a tab, a line break and a trailing blank, which cannot
// stand in a one-line row as they are.
QStringList sampleConfig()
{
    return {QStringLiteral("Sheet Standard"),
            QStringLiteral("item 'Capacity'"),
            QStringLiteral("item 'Resolution'"),
            QStringLiteral("item 'Zero range; coarse'"),
            QString(),
            QStringLiteral("Sheet Trigger"),
            QStringLiteral("item 'Trigger level'"),
            QString(),
            QStringLiteral("Sheet Mass Flow"),
            QStringLiteral("item '\tFlow\r\nunit '")};
}
} // namespace

// Qt Test finds the tests through the private slots and runs a slot once for each case its _data
// partner adds, or a single time where there is no partner. A new table therefore needs a slot
// with exactly the test's name plus _data, declared here too.
class TestParamFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parameterList_data();
    void parameterList();
    void rowName_data();
    void rowName();
    void format();
    void roundTrip_data();
    void roundTrip();
    void fromValues();
    void savedTimeCarriesItsOffset_data();
    void savedTimeCarriesItsOffset();
    void parse_data();
    void parse();
    void parseError_data();
    void parseError();
    void writeThenRead();
    void writeFailure_data();
    void writeFailure();
    void readFailure_data();
    void readFailure();
};

// The counts column holds one number per sheet in page order: Standard, Trigger, Filling, Mass
// Flow. The rows column holds "sheet entry register caption"; left empty, it switches off the
// comparison by text, and the counts and address checks remain.
void TestParamFile::parameterList_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QStringList>("rows");

    // Entries lie two registers apart: 0x2100, 0x2102, 0x2104. Page order is not register order,
    // since Trigger at 0x2400 is sheet 1 and Filling at 0x2300 is sheet 2. The captions come back
    // raw here, with tab and line break; they are tidied later, when a file is made from values.
    QTest::newRow("sample") << sampleConfig() << QList<int>{3, 1, 0, 1}
                            << QStringList{QStringLiteral("0 0 2100 Capacity"), QStringLiteral("0 1 2102 Resolution"),
                                           QStringLiteral("0 2 2104 Zero range; coarse"),
                                           QStringLiteral("1 0 2400 Trigger level"),
                                           QStringLiteral("3 0 2500 \tFlow\r\nunit ")};
    // The sheets come in page order whatever order the configuration uses.
    QTest::newRow("configuration order ignored")
        << QStringList{QStringLiteral("Sheet Mass Flow"), QStringLiteral("item 'F'"), QStringLiteral("Sheet Filling"),
                       QStringLiteral("item 'T'"), QStringLiteral("item 'C'")}
        << QList<int>{0, 0, 2, 1}
        << QStringList{QStringLiteral("2 0 2300 T"), QStringLiteral("2 1 2302 C"), QStringLiteral("3 0 2500 F")};
    // An item line counts when it stands under a sheet heading; under another heading it yields no
    // row.
    QTest::newRow("no sheets") << QStringList{QStringLiteral("[FunctionButtons]"), QStringLiteral("item 'x'")}
                               << QList<int>{0, 0, 0, 0} << QStringList();
    // The empty line closes the Trigger block, so 'b' belongs to no sheet and is dropped although
    // it looks like a row.
    QTest::newRow("block ends at first other line")
        << QStringList{QStringLiteral("Sheet Trigger"), QStringLiteral("item 'a'"), QStringLiteral(""),
                       QStringLiteral("item 'b'")}
        << QList<int>{0, 1, 0, 0} << QStringList{QStringLiteral("1 0 2400 a")};

    QStringList full{QStringLiteral("Sheet Standard")};
    // Three items more than a sheet can hold. The surplus must be cut off, leaving exactly
    // ParamMaxEntries rows. The texts are not listed, so the rows column stays empty.
    for (int n = 1; n <= ParamMaxEntries + 3; ++n)
        full.append(QStringLiteral("item 'p%1'").arg(n));
    QTest::newRow("sheet beyond the limit") << full << QList<int>{ParamMaxEntries, 0, 0, 0} << QStringList();
}

// Checks the list against itself as well as against the table: counts, addresses, order and lookup
// must agree in every case, including those that list no rows.
void TestParamFile::parameterList()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, rows);

    // The leading :: is needed: inside this class the bare name means the test slot, not the
    // function under test.
    const ParameterList list = ::parameterList(lines);
    int total = 0;
    for (int sheet = 0; sheet < ParamSheetCount; ++sheet) {
        QCOMPARE(sheetRowCount(list, sheet), counts.at(sheet));
        total += counts.at(sheet);
    }
    // Together with the counts per sheet this shows that no definition carries a sheet index
    // outside the known range.
    QCOMPARE(list.size(), total);
    // A sheet number just below or just above the range is answered with 0 rows rather than being
    // an error.
    QCOMPARE(sheetRowCount(list, -1), 0);
    QCOMPARE(sheetRowCount(list, ParamSheetCount), 0);

    // Each row sits where the sheets put it, and is found again by register.
    for (int i = 0; i < list.size(); ++i) {
        const ParameterDefinition &d = list.at(i);
        // Entry indexes start at 0 but the address function counts from 1, hence the + 1. Index 0
        // on Standard is number 1 at 0x2100, index 2 is number 3 at 0x2104.
        QCOMPARE(d.address, paramEntryAddress(paramSheetBase(d.sheetIndex), d.entryIndex + 1));
        QCOMPARE(definitionIndexOf(list, d.sheetIndex, d.address), i);
        if (i > 0) {
            const ParameterDefinition &p = list.at(i - 1);
            // Sheets ascend, and within a sheet the entry index goes up by exactly one, so there
            // are neither gaps nor repeats. Code that pairs values with rows by position depends
            // on this order.
            QVERIFY(p.sheetIndex < d.sheetIndex || (p.sheetIndex == d.sheetIndex && p.entryIndex + 1 == d.entryIndex));
        }
    }
    if (!rows.isEmpty()) {
        QStringList described;
        for (const ParameterDefinition &d : list) {
            described.append(QStringLiteral("%1 %2 %3 %4")
                                 .arg(d.sheetIndex)
                                 .arg(d.entryIndex)
                                 .arg(d.address, 4, 16, QLatin1Char('0'))
                                 .arg(d.caption));
        }
        QCOMPARE(described, rows);
    }
    // A register of another sheet, or past the rows, is no row of this one.
    QCOMPARE(definitionIndexOf(list, 1, paramSheetBase(0)), -1);
    // The number after the last row: the sample has 3 Standard rows, so this asks for number 4. On
    // an empty sheet it asks for number 1, which must be missing just the same.
    QCOMPARE(definitionIndexOf(list, 0, paramEntryAddress(paramSheetBase(0), counts.at(0) + 1)), -1);
}

// The entry column counts from 0 and the printed row from 1, so entry 2 reads "row 3".
void TestParamFile::rowName_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("name");

    QTest::newRow("Filling 3") << 2 << 2 << 0x2304 << "Filling row 3 (0x2304)";
    QTest::newRow("Standard 1") << 0 << 0 << 0x2100 << "Standard row 1 (0x2100)";
    // Entry 126 lies at 0x2500 + 2 * 126 = 0x25FC. The digits must be upper case while the x of
    // the prefix stays lower case.
    QTest::newRow("upper-case hex") << 3 << 126 << 0x25FC << "Mass Flow row 127 (0x25FC)";
    // The address is printed as stored in the definition, not worked out from sheet and entry:
    // 0x000A is no Trigger register, yet it is what the name shows.
    QTest::newRow("padded") << 1 << 0 << 0x00A << "Trigger row 1 (0x000A)";
}

void TestParamFile::rowName()
{
    QFETCH(int, sheet);
    QFETCH(int, entry);
    QFETCH(int, address);
    QFETCH(QString, name);

    // The caption is filled in to show that it does not get into the name. The :: again picks the
    // free function over the slot.
    QCOMPARE(::rowName(ParameterDefinition{sheet, entry, quint16(address), QStringLiteral("ignored")}), name);
}

void TestParamFile::format()
{
    // The text a person reads and diffs is part of the contract.
    ParamFile file;
    file.module = 2;
    file.savedAt = QDateTime(QDate(2026, 12, 17), QTime(9, 30, 0, 125), Qt::OffsetFromUTC, 3600);
    // One row for each way a row can be written: value with caption, no answer, a caption that
    // needs tidying, and no caption at all. In " a\tb;c " the tab becomes a blank and the outer
    // blanks go, while the semicolon stays. The last row has no caption and must end after its
    // value, without a trailing separator.
    file.rows = {row(0, 0x2100, 1000001, QStringLiteral("Zero range")),
                 row(0, 0x2102, std::nullopt, QStringLiteral("Filter")), row(3, 0x2500, -7, QStringLiteral(" a\tb;c ")),
                 row(3, 0x2502, 0)};
    // All four sections appear even when they have no rows, each after a blank line, so files of
    // different modules line up in a diff.
    const QByteArray expected = "# Korvane module parameters\n"
                                "module = 2\n"
                                "saved = 2026-12-17T09:30:00.125+01:00\n"
                                "\n"
                                "[Standard]\n"
                                "0x2100 = 1000001 ; Zero range\n"
                                "0x2102 = no answer ; Filter\n"
                                "\n"
                                "[Trigger]\n"
                                "\n"
                                "[Filling]\n"
                                "\n"
                                "[Mass Flow]\n"
                                "0x2500 = -7 ; a b;c\n"
                                "0x2502 = 0\n";
    QCOMPARE(formatParamFile(file), expected);

    // Rows read from sections in another order are written in page order.
    file.rows = {file.rows.at(2), file.rows.at(3), file.rows.at(0), file.rows.at(1)};
    // The Mass Flow pair now precedes the Standard pair, so equal text shows that rows are
    // gathered by sheet index and not by their place in the list.
    QCOMPARE(formatParamFile(file), expected);
}

// Cases must already be in the form the writer produces, or they cannot come back equal: rows in
// page order, and captions without outer blanks, tabs or line breaks.
void TestParamFile::roundTrip_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<QDateTime>("savedAt");
    QTest::addColumn<QList<ParamFileRow>>("rows");

    const QDateTime plus1(QDate(2026, 12, 17), QTime(9, 30, 0, 125), Qt::OffsetFromUTC, 3600);
    QTest::newRow("mixed") << 2 << plus1
                           << QList<ParamFileRow>{row(0, 0x2100, 1000001, QStringLiteral("Capacity")),
                                                  row(0, 0x2102, std::nullopt, QStringLiteral("Filter")),
                                                  row(0, 0x2104, -42, QStringLiteral("Zero range")),
                                                  row(1, 0x2400, 0, QStringLiteral("Level")),
                                                  row(2, 0x2300, std::nullopt),
                                                  row(3, 0x2500, 7, QStringLiteral("Unit"))};
    QTest::newRow("int32 extremes") << 63 << plus1
                                    << QList<ParamFileRow>{row(0, 0x2100, kMin, QStringLiteral("min")),
                                                           row(0, 0x2102, kMax, QStringLiteral("max")),
                                                           row(0, 0x2104, -1, QStringLiteral("minus one"))};
    // A module of -1 and an invalid time mean that the key is absent. The parser gives the same
    // two values for a file that lacks the keys, which is what lets this case come back unchanged.
    QTest::newRow("empty sheets, no keys") << -1 << QDateTime() << QList<ParamFileRow>();
    QTest::newRow("only the last sheet") << 0 << QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
                                         << QList<ParamFileRow>{row(3, 0x2500, 1, QStringLiteral("x"))};
    // Captions that look like other parts of the format: comment, section, assignment, "no
    // answer". They must be taken as plain text because they follow the first semicolon. The
    // offset is -34200 seconds, or -09:30, to cover a negative offset that is not a full hour.
    QTest::newRow("captions of every kind")
        << 5 << QDateTime(QDate(2026, 6, 1), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, -(9 * 3600 + 30 * 60))
        << QList<ParamFileRow>{row(0, 0x2100, 1, QStringLiteral("a;b;c")),
                               row(0, 0x2102, 2, QStringLiteral("# not a comment")),
                               row(0, 0x2104, 3, QStringLiteral("= 4 ; 5")),
                               row(0, 0x2106, std::nullopt, QStringLiteral("no answer")),
                               row(1, 0x2400, 5, QStringLiteral("Gewicht \u00fcber Grenze \u2264 5 kg")),
                               row(1, 0x2402, 6, QStringLiteral("[Standard]")),
                               row(1, 0x2404, 7, QStringLiteral(""))};
    // Registers need not belong to the range of the sheet they are listed under. The small ones
    // also check the padding to four digits.
    QTest::newRow("registers anywhere") << 1 << plus1
                                        << QList<ParamFileRow>{row(0, 0x0000, 1), row(0, 0x0001, 2), row(0, 0xFFFF, 3),
                                                               row(2, 0x0AB0, 4)};
}

// Formats, parses and formats again. The first comparison shows that no data is lost, the last
// that the writer has a single spelling for the same data.
void TestParamFile::roundTrip()
{
    QFETCH(int, module);
    QFETCH(QDateTime, savedAt);
    QFETCH(QList<ParamFileRow>, rows);

    ParamFile file;
    file.module = module;
    file.savedAt = savedAt;
    file.rows = rows;
    const QByteArray text = formatParamFile(file);
    ParamFileError error;
    const std::optional<ParamFile> back = parseParamFile(text, &error);
    // Prints the whole text after the reason, since the line number in the reason means little
    // without the lines.
    QVERIFY2(back, qPrintable(error.text() + QLatin1Char('\n') + QString::fromUtf8(text)));
    QCOMPARE(back->module, module);
    // Two checks because equality of QDateTime ignores the offset; the description catches a time
    // that kept its instant but changed its offset.
    QCOMPARE(savedDescription(back->savedAt), savedDescription(savedAt));
    QCOMPARE(back->savedAt, savedAt);
    QCOMPARE(describeRows(*back, false), describeRows(file, false));

    // Each row names the line it came from, and that line holds its register.
    const QList<QByteArray> lines = text.split('\n');
    for (const ParamFileRow &r : back->rows) {
        // Line numbers start at 1. The bounds are checked first because at() further down must not
        // be called with an index outside the list.
        QVERIFY(r.lineNumber >= 1 && r.lineNumber <= lines.size());
        // Upper-casing and padding apply to the digits alone, before the prefix is joined on:
        // 0x0AB0 gives "ab0", "AB0", "0AB0" and then "0x0AB0 ". The closing blank makes the match
        // end where the register ends.
        const QByteArray start = "0x" + QByteArray::number(r.address, 16).toUpper().rightJustified(4, '0') + ' ';
        QVERIFY2(lines.at(r.lineNumber - 1).startsWith(start), lines.at(r.lineNumber - 1).constData());
    }
    // A second pass changes nothing.
    QCOMPARE(formatParamFile(*back), text);
}

// Values are paired with definitions by position, so the values must be in the order of the list.
// A list of values that is too short is allowed, and the rows left over count as having no answer.
void TestParamFile::fromValues()
{
    const ParameterList list = ::parameterList(sampleConfig());
    QCOMPARE(list.size(), 5);
    // One value short: the last row did not come back with a value.
    const ModuleValues values{10, std::nullopt, kMin, kMax};
    const QDateTime at(QDate(2026, 3, 1), QTime(12, 0), Qt::OffsetFromUTC, 7200);
    const ParamFile file = paramFileFromValues(list, values, 17, at);

    QCOMPARE(file.module, 17);
    QCOMPARE(file.savedAt, at);
    // The number of rows follows the definitions, not the values: 5 rows from 4 values.
    QCOMPARE(file.rows.size(), list.size());
    for (int i = 0; i < list.size(); ++i) {
        const ParamFileRow &r = file.rows.at(i);
        QCOMPARE(r.sheetIndex, list.at(i).sheetIndex);
        QCOMPARE(r.address, list.at(i).address);
        // For the last row, index 4 with 4 values, no value is expected. Index 1 has none either,
        // but there because the value itself is empty.
        QCOMPARE(r.value, i < values.size() ? values.at(i) : std::nullopt);
        // Zero marks a row that was not read from a file; lines in a file count from 1.
        QCOMPARE(r.lineNumber, 0);
    }
    // A caption with line breaks could not stand on one line as it is.
    QCOMPARE(file.rows.at(2).caption, QStringLiteral("Zero range; coarse"));
    // From "\tFlow\r\nunit " the outer tab and blank are trimmed, and CR and LF turn into one
    // blank each, which gives two blanks in the middle.
    QCOMPARE(file.rows.at(4).caption, QStringLiteral("Flow  unit"));

    // The captions in the file object are tidied already, so they can be compared directly after
    // parsing. The null pointer also shows that a caller may decline the error details.
    const std::optional<ParamFile> back = parseParamFile(formatParamFile(file), nullptr);
    QVERIFY(back);
    QCOMPARE(describeRows(*back, false), describeRows(file, false));
}

// The saved and rows columns hold the text made by savedDescription and describeRows. The number
// after @ is the line in the input, counted from 1 and including comments and blank lines.
void TestParamFile::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("rows");

    const QByteArray plain = "# Korvane module parameters\n"
                             "module = 2\n"
                             "saved = 2026-12-17T09:30:00.125+01:00\n"
                             "\n"
                             "[Standard]\n"
                             "0x2100 = 1000001 ; Zero range\n"
                             "0x2102 = no answer ; Filter\n"
                             "[Mass Flow]\n"
                             "0x2500 = -5\n";
    const QStringList plainRows{QStringLiteral("0 2100 = 1000001 ; [Zero range] @6"),
                                QStringLiteral("0 2102 = none ; [Filter] @7"), QStringLiteral("3 2500 = -5 ; [] @9")};
    const QString plainSaved = QStringLiteral("2026-12-17T09:30:00.125+01:00 offset 3600");

    QTest::newRow("LF") << plain << 2 << plainSaved << plainRows;
    // The same expected rows as for LF: a CR left on a line would show up inside a bracketed
    // caption or spoil the last value.
    QTest::newRow("CR LF") << crlf(plain) << 2 << plainSaved << plainRows;
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF") + plain << 2 << plainSaved << plainRows;
    // chopped(2) takes away the final CR LF, so the last row ends with the data and must still be
    // read.
    QTest::newRow("BOM and CR LF, no final line end")
        << QByteArray("\xEF\xBB\xBF") + crlf(plain).chopped(2) << 2 << plainSaved << plainRows;
    QTest::newRow("comments and blank lines")
        << QByteArray("\n# first\n  # indented\n\t\nmodule=0\n#[Trigger]\n[Trigger]\n\n# 0x2400 = x\n"
                      "0x2400=3\n   \n# end\n")
        << 0 << "none" << QStringList{QStringLiteral("1 2400 = 3 ; [] @10")};
    // Blanks and tabs around each part are dropped. A value may carry a plus sign, unlike the
    // module number, for which "+1" is refused. A semicolon with nothing after it means an empty
    // caption.
    QTest::newRow("blanks do not count") << QByteArray(
        "  module   =   63  \n[Filling]\n \t0x2300\t=\t+17\t;\t  Target weight  \t\n"
        "0x2302 =   no answer   ;\n") << 63
                                         << "none"
                                         << QStringList{QStringLiteral("2 2300 = 17 ; [Target weight] @3"),
                                                        QStringLiteral("2 2302 = none ; [] @4")};
    // One to four digits in either case name a register. Rows keep the order of the file, so
    // 0x0002 stays behind 0xffff.
    QTest::newRow("registers of any length and case")
        << QByteArray("[Standard]\n0x1 = 1\n0xab = 2\n0xAbC = 3\n0xffff = 4\n0x0002 = 5\n") << -1 << "none"
        << QStringList{QStringLiteral("0 0001 = 1 ; [] @2"), QStringLiteral("0 00ab = 2 ; [] @3"),
                       QStringLiteral("0 0abc = 3 ; [] @4"), QStringLiteral("0 ffff = 4 ; [] @5"),
                       QStringLiteral("0 0002 = 5 ; [] @6")};
    // Leading zeros do not mean octal, so 007 is 7, and -0 is simply 0.
    QTest::newRow("values at the limits")
        << QByteArray("[Standard]\n0x2100 = -2147483648\n0x2102 = 2147483647\n0x2104 = -0\n0x2106 = 007\n") << -1
        << "none"
        << QStringList{QStringLiteral("0 2100 = -2147483648 ; [] @2"), QStringLiteral("0 2102 = 2147483647 ; [] @3"),
                       QStringLiteral("0 2104 = 0 ; [] @4"), QStringLiteral("0 2106 = 7 ; [] @5")};
    // The parser knows no configuration: a row it has never heard of is
    // still a row; the comparison decides what it is worth.
    QTest::newRow("row the configuration lacks")
        << QByteArray("[Trigger]\n0x7000 = 1 ; Something else\n0x7002 = 2\n") << -1 << "none"
        << QStringList{QStringLiteral("1 7000 = 1 ; [Something else] @2"), QStringLiteral("1 7002 = 2 ; [] @3")};
    // A register has to be unique within its section, not within the file.
    QTest::newRow("same register in two sheets")
        << QByteArray("[Standard]\n0x2100 = 1\n[Trigger]\n0x2100 = 2\n") << -1 << "none"
        << QStringList{QStringLiteral("0 2100 = 1 ; [] @2"), QStringLiteral("1 2100 = 2 ; [] @4")};
    // A hand-edited file may list its sections in any order; rows keep it.
    QTest::newRow("sections out of page order")
        << QByteArray("[Mass Flow]\n0x2500 = 4\n[Standard]\n0x2100 = 1\n") << -1 << "none"
        << QStringList{QStringLiteral("3 2500 = 4 ; [] @2"), QStringLiteral("0 2100 = 1 ; [] @4")};
    // The first semicolon ends the value. Everything after it is caption, so the later =, ; and #
    // have no meaning there.
    QTest::newRow("caption holds separators") << QByteArray("[Standard]\n0x2100 = 1 ; a = b ; c # d\n") << -1 << "none"
                                              << QStringList{QStringLiteral("0 2100 = 1 ; [a = b ; c # d] @2")};
    // The e after \x9F is written as \x65 because a hex escape takes in every hex digit that
    // follows; a literal e would become part of the escape.
    QTest::newRow("UTF-8 caption") << QByteArray("[Standard]\n0x2100 = 1 ; Gr\xC3\xB6\xC3\x9F\x65 \xE2\x89\xA4 5\n")
                                   << -1 << "none"
                                   << QStringList{QStringLiteral("0 2100 = 1 ; [Gr\u00f6\u00dfe \u2264 5] @2")};
    QTest::newRow("UTC time") << QByteArray("saved = 2026-01-02T03:04:05.006Z\n") << -1
                              << "2026-01-02T03:04:05.006Z offset 0" << QStringList();
    // Empty input is a valid file with no keys and no rows, not an error.
    QTest::newRow("empty") << QByteArray() << -1 << "none" << QStringList();
    QTest::newRow("BOM alone") << QByteArray("\xEF\xBB\xBF") << -1 << "none" << QStringList();
}

void TestParamFile::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(int, module);
    QFETCH(QString, saved);
    QFETCH(QStringList, rows);

    ParamFileError error;
    const std::optional<ParamFile> file = parseParamFile(text, &error);
    QVERIFY2(file, qPrintable(error.text()));
    QCOMPARE(file->module, module);
    QCOMPARE(savedDescription(file->savedAt), saved);
    // Line numbers are included here, so a row that is read correctly but credited to the wrong
    // line fails too.
    QCOMPARE(describeRows(*file, true), rows);
}

// Each case holds one fault, the line it must be reported on and the exact message.
void TestParamFile::parseError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    const QByteArray head = "# Korvane module parameters\nmodule = 2\n\n[Standard]\n";
    auto value = [&](const QByteArray &v) { return head + "0x2100 = 1\n0x2102 = " + v + " ; Caption\n"; };

    QTest::newRow("hex value") << value("0x10") << 6 << "value '0x10' is not a signed 32-bit decimal number";
    // One past the largest value. It must be refused, not wrapped round to -2147483648.
    QTest::newRow("just above int32") << value("2147483648") << 6
                                      << "value '2147483648' is not a signed 32-bit decimal number";
    QTest::newRow("just below int32") << value("-2147483649") << 6
                                      << "value '-2147483649' is not a signed 32-bit decimal number";
    QTest::newRow("far above int32") << value("99999999999999999999999") << 6
                                     << "value '99999999999999999999999' is not a signed 32-bit decimal number";
    QTest::newRow("trailing letter") << value("12a") << 6 << "value '12a' is not a signed 32-bit decimal number";
    QTest::newRow("empty value") << value("") << 6 << "value '' is not a signed 32-bit decimal number";
    QTest::newRow("sign alone") << value("-") << 6 << "value '-' is not a signed 32-bit decimal number";
    QTest::newRow("blank after sign") << value("- 5") << 6 << "value '- 5' is not a signed 32-bit decimal number";
    QTest::newRow("two numbers") << value("1 2") << 6 << "value '1 2' is not a signed 32-bit decimal number";
    QTest::newRow("decimal point") << value("1.5") << 6 << "value '1.5' is not a signed 32-bit decimal number";
    // The bytes are U+0663, the Arabic-Indic digit three. Unicode counts it as a digit, but a
    // value takes the digits 0 to 9 and nothing else.
    QTest::newRow("other digits") << value("\xD9\xA3") << 6
                                  << QStringLiteral("value '\u0663' is not a signed 32-bit decimal number");
    // The words for a missing value are matched by case; any other spelling is treated as a number
    // that failed.
    QTest::newRow("capitalised no answer")
        << value("No Answer") << 6 << "value 'No Answer' is not a signed 32-bit decimal number";
    // The line is split at its first equals sign, so the rest, "1 = 2", is judged as the value.
    QTest::newRow("second equals sign") << value("1 = 2") << 6 << "value '1 = 2' is not a signed 32-bit decimal number";

    auto reg = [&](const QByteArray &r) { return head + r + " = 1\n"; };
    QTest::newRow("register without 0x") << reg("2100") << 5
                                         << "register '2100' is not 0x and 1 to 4 hexadecimal digits";
    QTest::newRow("register 0X") << reg("0X2100") << 5 << "register '0X2100' is not 0x and 1 to 4 hexadecimal digits";
    // Refused for its length although the number itself would fit: 0x02100 is the same as 0x2100.
    QTest::newRow("register of five digits")
        << reg("0x02100") << 5 << "register '0x02100' is not 0x and 1 to 4 hexadecimal digits";
    QTest::newRow("register without digits")
        << reg("0x") << 5 << "register '0x' is not 0x and 1 to 4 hexadecimal digits";
    QTest::newRow("register not hex") << reg("0x21G0") << 5
                                      << "register '0x21G0' is not 0x and 1 to 4 hexadecimal digits";
    QTest::newRow("register missing") << reg("") << 5 << "register '' is not 0x and 1 to 4 hexadecimal digits";
    QTest::newRow("row without equals") << head + "0x2100 1 ; Caption\n"
                                        << 5 << "'0x2100 1 ; Caption' is not a row 'register = value ; caption'";
    // An equals sign counts only before the first semicolon; behind it, it is caption text, and
    // the row has no value.
    QTest::newRow("equals only in caption") << head + "0x2100 ; a = b\n"
                                            << 5 << "'0x2100 ; a = b' is not a row 'register = value ; caption'";

    QTest::newRow("unknown section") << head + "0x2100 = 1\n[Extras]\n"
                                     << 6
                                     << "unknown section '[Extras]'; the sections are [Standard], [Trigger], "
                                        "[Filling] and [Mass Flow]";
    QTest::newRow("section in other case") << QByteArray("[standard]\n") << 1
                                           << "unknown section '[standard]'; the sections are [Standard], "
                                              "[Trigger], [Filling] and [Mass Flow]";
    QTest::newRow("section without bracket") << QByteArray("\n[Standard\n") << 2
                                             << "unknown section '[Standard'; the sections are [Standard], "
                                                "[Trigger], [Filling] and [Mass Flow]";
    QTest::newRow("section twice") << head + "[Trigger]\n[Standard]\n"
                                   << 6 << "section [Standard] is given twice (first on line 4)";

    // The register is recognised before a section is known, which gives a more fitting message
    // than "unknown key".
    QTest::newRow("row before any section")
        << QByteArray("module = 1\n0x2100 = 5\n[Standard]\n") << 2 << "row 0x2100 comes before any section";
    QTest::newRow("unknown key") << QByteArray("module = 1\ngateway = 10.0.0.1\n") << 2
                                 << "unknown key 'gateway'; the keys are module and saved";
    QTest::newRow("key in other case") << QByteArray("Module = 1\n") << 1
                                       << "unknown key 'Module'; the keys are module and saved";
    QTest::newRow("text before any section")
        << QByteArray("# c\nhello\n") << 2 << "'hello' is neither 'key = value' nor a section such as [Standard]";
    QTest::newRow("key inside a section") << head + "0x2100 = 1\nmodule = 3\n"
                                          << 6 << "key module belongs before the first section";
    QTest::newRow("module out of range") << QByteArray("module = 64\n") << 1
                                         << "module '64' is not a number of 0 to 63";
    QTest::newRow("module negative") << QByteArray("module = -1\n") << 1 << "module '-1' is not a number of 0 to 63";
    QTest::newRow("module signed") << QByteArray("module = +1\n") << 1 << "module '+1' is not a number of 0 to 63";
    QTest::newRow("module empty") << QByteArray("module =\n") << 1 << "module '' is not a number of 0 to 63";
    QTest::newRow("module twice") << QByteArray("module = 1\n\nmodule = 1\n") << 3
                                  << "module is given twice (first on line 1)";
    // Without an offset the text does not name one instant, so it is refused instead of being read
    // in the zone of the computer at hand.
    QTest::newRow("time without offset") << QByteArray("saved = 2026-12-17T09:30:00.125\n") << 1
                                         << "saved '2026-12-17T09:30:00.125' is not a date and time such as "
                                            "2026-12-17T09:30:00.125+01:00";
    QTest::newRow("time garbage") << QByteArray("module = 1\nsaved = yesterday\n") << 2
                                  << "saved 'yesterday' is not a date and time such as 2026-12-17T09:30:00.125+01:00";
    QTest::newRow("time twice") << QByteArray("saved = 2026-01-02T03:04:05Z\nsaved = 2026-01-02T03:04:05Z\n") << 2
                                << "saved is given twice (first on line 1)";

    QTest::newRow("row twice") << head + "0x2100 = 1 ; A\n0x2102 = 2\n0x2100 = 1 ; A\n"
                               << 7 << "row 0x2100 of [Standard] is given twice (first on line 5)";
    QTest::newRow("row twice, written differently")
        << head + "0x2100 = 1\n[Trigger]\n0x2100 = 1\n[Filling]\n[Mass Flow]\n0x0021 = 1\n0x21 = 2\n"
        << 11 << "row 0x0021 of [Mass Flow] is given twice (first on line 10)";

    // The two bytes are letters in Latin-1 but not valid UTF-8. The literal is split before the e
    // so that the escape does not take it in as a further hex digit.
    QTest::newRow("not UTF-8") << head
                                      + "0x2100 = 1 ; Gr\xF6\xDF"
                                        "e\n"
                               << 5 << "the line is not UTF-8 text";
    // Only the first line may start with a BOM.
    QTest::newRow("BOM inside the file") << head + "\xEF\xBB\xBF[Trigger]\n"
                                         << 5
                                         << QStringLiteral(
                                                "'\uFEFF[Trigger]' is not a row 'register = value ; caption'");
    QTest::newRow("UTF-8 cut at line end") << head + "0x2100 = 1 ; \xE2\x89\n0x2102 = 1\n"
                                           << 5 << "the line is not UTF-8 text";
    // Line numbers count lines, not bytes, whatever the line ends and the BOM.
    QTest::newRow("line number with CR LF and BOM")
        << QByteArray("\xEF\xBB\xBF") + crlf(value("x")) << 6 << "value 'x' is not a signed 32-bit decimal number";
}

void TestParamFile::parseError()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, message);

    ParamFileError error;
    QVERIFY(!parseParamFile(text, &error));
    QCOMPARE(error.lineNumber, line);
    QCOMPARE(error.message, message);
    // The message itself carries no line number; text() puts it in front.
    QCOMPARE(error.text(), QStringLiteral("line %1: %2").arg(line).arg(message));
    // Without a place for the reason the answer is the same.
    QVERIFY(!parseParamFile(text, nullptr));
}

// Goes through the disk twice with the same path, first creating the file and then replacing it
// with a shorter one.
void TestParamFile::writeThenRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("module 7.txt"));
    const ParameterList list = ::parameterList(sampleConfig());
    const ParamFile file = paramFileFromValues(list, {1, std::nullopt, -3, kMin, kMax}, 7,
                                               QDateTime(QDate(2026, 12, 17), QTime(9, 30), Qt::OffsetFromUTC, 3600));
    QString error;
    QVERIFY2(writeParamFile(path, file, &error), qPrintable(error));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Compares raw bytes, so a translation of line ends on the way to disk would be noticed.
    QCOMPARE(written.readAll(), formatParamFile(file));
    // Closed before the second write, because on some platforms a file that is still open cannot
    // be replaced.
    written.close();

    ParamFileError readError;
    std::optional<ParamFile> back = readParamFile(path, &readError);
    QVERIFY2(back, qPrintable(readError.text()));
    QCOMPARE(back->module, 7);
    QCOMPARE(back->savedAt, file.savedAt);
    QCOMPARE(describeRows(*back, false), describeRows(file, false));

    // Writing over an existing file replaces it whole.
    ParamFile smaller = file;
    // Keeps the first row only. If the new text were laid over the old without cutting it off,
    // rows of the longer file would still be found at the end.
    smaller.rows.resize(1);
    QVERIFY2(writeParamFile(path, smaller, &error), qPrintable(error));
    back = readParamFile(path, &readError);
    QVERIFY2(back, qPrintable(readError.text()));
    QCOMPARE(describeRows(*back, false), describeRows(smaller, false));
    // Hidden files are listed as well, so a temporary file left behind by either write would be
    // found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("module 7.txt")});
}

// Each kind names an obstacle that the test sets up itself before it tries to write.
void TestParamFile::writeFailure_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("folder does not exist") << "missing";
    QTest::newRow("folder is a file") << "file";
    QTest::newRow("path is a folder") << "folder";
    QTest::newRow("read-only folder") << "readonly";
    QTest::newRow("disk full") << "full";
}

// Sets up the obstacle, tries to write with and without a place for the error, records what is
// left on disk, and only then checks. The order matters, because a failing check leaves the
// function at once.
void TestParamFile::writeFailure()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QString path = folder + QStringLiteral("/params.txt");
    const QByteArray old = "old contents\n";
    if (kind == QLatin1String("file")) {
        // An ordinary file takes the name of the folder, so the path below it cannot exist.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(folder));
        path = folder;
    } else if (kind == QLatin1String("readonly") || kind == QLatin1String("full")) {
        QVERIFY(QDir().mkpath(folder));
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        QCOMPARE(existing.write(old), old.size());
        existing.close();
    }
    if (kind == QLatin1String("readonly")) {
        // Without the right to write, no entry can be made in the folder; read and execute stay so
        // that it can still be listed.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(folder + QStringLiteral("/probe"));
        // Some users, such as root, are not held back by permissions. Then the obstacle does not
        // exist, and the case is skipped after the rights are given back, so that the temporary
        // folder can be removed.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user may write into a read-only folder");
        }
    }

    ParamFile file;
    file.rows = {row(0, 0x2100, 1)};
    QString error;
    // Both start as true, the wrong answer, so the checks pass only if the calls really returned
    // false.
    bool written = true;
    bool writtenQuietly = true;
    {
        // No file may grow past the old one's size: the new contents, longer,
        // run out of room half-way as on a full disk.
        std::optional<FileSizeLimit> diskFull;
        // The old file is 13 bytes long, while the first comment line of the new text alone takes
        // 28, so the write must fail part of the way. The optional is empty for the other kinds,
        // and its object is destroyed at the end of this block, before the folders are listed.
        if (kind == QLatin1String("full")) {
            diskFull.emplace(path);
            QVERIFY(diskFull->ok());
        }
        written = writeParamFile(path, file, &error);
        writtenQuietly = writeParamFile(path, file, nullptr);
    }
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QStringList leftAbove = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Restored before the first check: a failing check returns from the function, and the
    // temporary folder could not be cleaned up with a read-only folder inside. The result is
    // ignored because the folder does not exist for every kind.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!written);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write parameter file \"%1\": ").arg(path)), qPrintable(error));
    // The fixed text is 29 characters before the path and 3 after it, 32 in all. Anything longer
    // has at least one character of reason.
    QVERIFY2(error.size() > path.size() + 32, qPrintable(error)); // a reason follows the path
    // With the kind "file" the blocking file must still be there. For the others nothing may have
    // been put beside the folder.
    QCOMPARE(leftAbove, kind == QLatin1String("file") ? QStringList{QStringLiteral("sub")} : QStringList());
    if (kind == QLatin1String("readonly") || kind == QLatin1String("full")) {
        // The old file stands, and no half-written copy lies beside it.
        QCOMPARE(left, QStringList{QStringLiteral("params.txt")});
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), old);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(left, QStringList());
    } else {
        // Covers the missing folder and the blocked one: the writer must not create the path on
        // its own.
        QVERIFY(!QFileInfo::exists(path));
    }
    QVERIFY(!writtenQuietly);
}

// The line column also tells what kind of result to expect: -1 for a file that must be read, 0 for
// a failure of the file as a whole, and a positive number for a fault on that line.
void TestParamFile::readFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QByteArray valid = "module = 1\n[Standard]\n0x2100 = 1\n";
    const int cap = 1024 * 1024;
    QByteArray atCap = valid;
    // Pads with comment lines of at most 80 bytes, which add no rows. The last one is shortened to
    // fit: 33 bytes of content leave 1048543, which is 13106 full lines and 63 bytes, so it gets
    // 62 signs and a line end. The size can therefore meet the cap but not pass it.
    while (atCap.size() < cap)
        atCap += QByteArray(qMin(79, cap - int(atCap.size()) - 1), '#') + '\n';
    QCOMPARE(atCap.size(), cap);

    QTest::newRow("missing") << "missing.txt" << QByteArray() << 0 << "the file does not exist";
    QTest::newRow("folder") << "folder" << QByteArray() << 0 << "it is a folder, not a file";
    // The extra byte is a blank line, harmless as content, so the size alone can be the reason for
    // refusal.
    QTest::newRow("one byte over the cap") << "big.txt" << atCap + '\n'
                                           << 0 << "the file is larger than 1 MiB, far too large for a parameter file";
    // Exactly 1048576 bytes are still accepted; the limit itself belongs to the allowed range.
    QTest::newRow("at the cap") << "cap.txt" << atCap << -1 << QString();
    QTest::newRow("fault in the file") << "bad.txt" << valid + "0x2102 = 1.5\n"
                                       << 4 << "value '1.5' is not a signed 32-bit decimal number";
}

void TestParamFile::readFailure()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(int, line);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    // The case "missing" has no contents and creates nothing, which leaves the path without a
    // file.
    if (name == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (!contents.isEmpty()) {
        // The object goes out of scope at the end of this branch, which closes the file and puts
        // all bytes on disk before it is read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
    }

    ParamFileError error;
    const std::optional<ParamFile> file = readParamFile(path, &error);
    if (line < 0) {
        QVERIFY2(file, qPrintable(error.text()));
        // The one real row is found among all the padding, so the file was parsed and not just
        // opened.
        QCOMPARE(file->rows.size(), 1);
        return;
    }
    QVERIFY(!file);
    QCOMPARE(error.lineNumber, line);
    // A failure of the whole file has no line to name, so its text gives the path instead. A fault
    // within the file is checked by its bare message.
    if (line == 0) {
        QCOMPARE(error.text(), QStringLiteral("Cannot read parameter file \"%1\": %2.").arg(path, reason));
    } else {
        QCOMPARE(error.message, reason);
    }
}

void TestParamFile::savedTimeCarriesItsOffset_data()
{
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<QString>("line");
    // The same shape for every zone, UTC included: "+00:00", never "Z".
    QTest::newRow("UTC") << 0 << "saved = 2026-01-02T03:04:05.006+00:00";
    // All cases are the same instant, 03:04:05.006 UTC, so the clock time moves with the offset:
    // 19800 seconds is 5:30 and gives 08:34:05, while -10800 gives 00:04:05 on the same day.
    QTest::newRow("+01:00") << 3600 << "saved = 2026-01-02T04:04:05.006+01:00";
    QTest::newRow("+05:30") << 19800 << "saved = 2026-01-02T08:34:05.006+05:30";
    QTest::newRow("-03:00") << -10800 << "saved = 2026-01-02T00:04:05.006-03:00";
}

void TestParamFile::savedTimeCarriesItsOffset()
{
    QFETCH(int, offsetSeconds);
    QFETCH(QString, line);
    const QDateTime instant = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    ParamFile file;
    // Changes the offset and the clock time but keeps the instant, which is why one instant serves
    // all cases.
    file.savedAt = instant.toOffsetFromUtc(offsetSeconds);
    const QByteArray text = formatParamFile(file);
    // The line end is part of the search, so anything written after the offset would make this
    // fail.
    QVERIFY2(text.contains(line.toUtf8() + '\n'), text.constData());
    ParamFileError error;
    const std::optional<ParamFile> back = parseParamFile(text, &error);
    QVERIFY2(back, qPrintable(error.text()));
    // Equality here covers the instant alone; the offset has to be checked separately in the next
    // step.
    QCOMPARE(back->savedAt, instant);
    QCOMPARE(back->savedAt.offsetFromUtc(), offsetSeconds);
}

// Runs the tests with a core application and no window system. The generated code is included
// after it because a class with Q_OBJECT that is declared in a source file, not a header, needs
// its moc output in the same file.
QTEST_GUILESS_MAIN(TestParamFile)
#include "tst_paramfile.moc"
