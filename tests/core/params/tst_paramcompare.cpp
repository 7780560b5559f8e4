/*
 * Checks how a saved parameter file is compared with the rows of a configuration and the values a
 * module answered. Text is parsed into a file (or rows are built by hand), compareParameters joins
 * it with the parameter list and the module values by row index, and the resulting rows are turned
 * into one-line texts that are matched with expected ones. The same comparison is then asked for
 * its counts per state, whether both sides agree, and two lists of writes: those that undo
 * differences and those that carry over each value the file holds for a known row. Rows of the
 * configuration come first in the result, rows only the file has come after them. The expected
 * texts lean on the state wording, which has a test of its own at the end.
 */
#include "core/bus/paramlogic.h"
#include "core/params/paramcompare.h"
#include "core/params/parameterlist.h"
#include "core/params/paramfile.h"

#include <QTest>

#include <algorithm>

// QTest::addColumn and QFETCH keep a cell by its meta type, so the enum is declared here for the
// state column of stateText_data. The macro has to stand outside any namespace and ahead of that
// use.
Q_DECLARE_METATYPE(CompareState)

namespace {
// Rows 0 and 1 on Standard, 2 on Trigger, none on Filling, 3 on Mass Flow.
const QStringList kConfig{QStringLiteral("Sheet Standard"),       QStringLiteral("item 'Capacity'"),
                          QStringLiteral("item 'Resolution'"),    QStringLiteral("Sheet Trigger"),
                          QStringLiteral("item 'Trigger level'"), QStringLiteral("Sheet Mass Flow"),
                          QStringLiteral("item 'Flow unit'")};

// "5 - 7": a value per row, "-" for a row that did not answer.
ModuleValues moduleValues(const QString &text)
{
    // The position in the text is the row's index in the parameter list. A short text gives a
    // short list, so "5 0" leaves rows 2 and 3 of kConfig without an entry at all, while "5 - 7 8"
    // has an empty entry at index 1. An item that is no number becomes 0 without a failure, so a
    // typing slip in a test row shows up as a value.
    ModuleValues values;
    const QStringList items = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        if (item == QLatin1String("-"))
            values.append(std::nullopt);
        else
            values.append(item.toInt());
    }
    return values;
}

// Uses the same "-" that moduleValues reads, which keeps a missing value apart from a real 0.
QString valueText(const std::optional<qint32> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// Flattens a row so that a whole comparison can be checked as one string list and a failure shows
// the row in words. An index below 0 marks a row that only the file has and prints as "-". The
// address is padded to four hex digits in lower case, so expected texts with the digits a to f
// must be in lower case too.
QString describe(const ComparedRow &row)
{
    QString text = QStringLiteral("#%1 %2 0x%3 '%4' %5 file %6 module %7 line %8")
                       .arg(row.definitionIndex < 0 ? QStringLiteral("-") : QString::number(row.definitionIndex),
                            paramSheetCaption(row.sheetIndex))
                       .arg(row.address, 4, 16, QLatin1Char('0'))
                       .arg(row.caption, compareStateText(row.state), valueText(row.fileValue),
                            valueText(row.moduleValue))
                       .arg(row.fileLine);
    // A row without a note ends at its line number, so an unexpected note makes the text
    // comparison fail.
    if (!row.note.isEmpty())
        text += QStringLiteral(": ") + row.note;
    return text;
}

// Keeps the order of the writes, so the tests check order as well as content: index 0 with 5 and
// index 1 with -6 give "0=5 1=-6". No writes give an empty text.
QString writesText(const QVector<RowWrite> &writes)
{
    QStringList items;
    for (const RowWrite &write : writes)
        items.append(QStringLiteral("%1=%2").arg(write.definitionIndex).arg(write.value));
    return items.join(QLatin1Char(' '));
}

const QByteArray kAllRows = "[Standard]\n"
                            "0x2100 = 5 ; Capacity\n"
                            "0x2102 = -6 ; Resolution\n"
                            "[Trigger]\n"
                            "0x2400 = 7\n"
                            "[Mass Flow]\n"
                            "0x2500 = 8 ; Flow unit\n";
} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// ending in _data is not a test itself: it fills the table for the slot of the same name, which
// then runs once for each row.
class TestParamCompare : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compare_data();
    void compare();
    void ownFileAgrees();
    void rowsMadeInCode();
    void emptyConfiguration();
    void stateText_data();
    void stateText();
};

// Each table row gives a file, the module's values and all that the comparison should make of
// them. The values after newRow are streamed in the order of the columns, so a new column needs a
// cell at the same place in each row.
void TestParamCompare::compare_data()
{
    // The names must match those fetched in compare(). "restore" is the expected text of
    // differenceWrites() and "copy" that of fileWrites().
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("agrees");
    QTest::addColumn<QString>("restore");
    QTest::addColumn<QString>("copy");

    // With nothing to restore the copy list is still full, since it depends on what the file holds
    // and not on the module's values.
    QTest::newRow("all the same")
        << kAllRows << "5 -6 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' same file -6 module -6 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' same file 7 module 7 line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' same file 8 module 8 line 7")}
        << true << ""
        << "0=5 1=-6 2=7 3=8";
    // Only the sign differs, 7 in the file and -7 in the module. The write takes the file's value,
    // hence "2=7".
    QTest::newRow("one differs")
        << kAllRows << "5 -6 -7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' same file -6 module -6 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' differs file 7 module -7 line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' same file 8 module 8 line 7")}
        << false << "2=7"
        << "0=5 1=-6 2=7 3=8";
    // A 0 from the module is an answer like any other. All four rows therefore differ, and the
    // restore list becomes the same as the copy list.
    QTest::newRow("all differ")
        << kAllRows << "0 0 0 0"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' differs file 5 module 0 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' differs file -6 module 0 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' differs file 7 module 0 line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' differs file 8 module 0 line 7")}
        << false << "0=5 1=-6 2=7 3=8"
        << "0=5 1=-6 2=7 3=8";
    // Silence is not a difference: row 1 is left out of the restore list because nothing shows
    // that the module holds another value. It still prevents agreement, and the copy list still
    // has the file's -6.
    QTest::newRow("module silent on a row")
        << kAllRows << "5 - 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' no answer file -6 module - line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' same file 7 module 7 line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' same file 8 module 8 line 7")}
        << false << ""
        << "0=5 1=-6 2=7 3=8";
    // Indexes past the end of the values count as no answer rather than as an error. Row 1 was
    // answered with 0 against -6 in the file, so it alone is restored.
    QTest::newRow("fewer values than rows")
        << kAllRows << "5 0"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' differs file -6 module 0 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' no answer file 7 module - line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' no answer file 8 module - line 7")}
        << false << "1=-6"
        << "0=5 1=-6 2=7 3=8";

    // The words "no answer" in place of a number parse without an error. The row keeps its
    // address, caption and line number and only lacks a value.
    const QByteArray noValue = "[Standard]\n"
                               "0x2100 = 5 ; Capacity\n"
                               "0x2102 = no answer ; Resolution\n"
                               "[Trigger]\n"
                               "0x2400 = 7\n"
                               "[Mass Flow]\n"
                               "0x2500 = 8 ; Flow unit\n";
    // The module's -6 has nothing to be compared with, so the row neither differs nor agrees.
    // Index 1 is missing from both write lists, as there is no value to write.
    QTest::newRow("file holds no value")
        << noValue << "5 -6 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' no value in file file - module -6 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' same file 7 module 7 line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' same file 8 module 8 line 7")}
        << false << ""
        << "0=5 2=7 3=8";
    // The file has nothing to restore there, whatever the module says.
    QTest::newRow("neither holds a value")
        << noValue << "5 - 7 9"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' no value in file file - module - line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' same file 7 module 7 line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' differs file 8 module 9 line 7")}
        << false << "3=8"
        << "0=5 2=7 3=8";

    QTest::newRow("row missing from the file")
        << QByteArray("[Standard]\n0x2100 = 5 ; Capacity\n0x2102 = -6 ; Resolution\n[Trigger]\n[Mass Flow]\n"
                      "0x2500 = 8 ; Flow unit\n")
        << "5 -6 - 1"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' same file -6 module -6 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' not in file file - module - line 0"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' differs file 8 module 1 line 6")}
        << false << "3=8"
        << "0=5 1=-6 3=8";
    // An empty file parses without an error. Every configured row is then reported as not in the
    // file, and since the file has no values, both write lists are empty.
    QTest::newRow("empty file")
        << QByteArray() << "5 -6 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' not in file file - module 5 line 0"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' not in file file - module -6 line 0"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' not in file file - module 7 line 0"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' not in file file - module 8 line 0")}
        << false << ""
        << "";

    // Unknown rows follow the configuration's, in the order of the file
    // even where that is not page order.
    QTest::newRow("unknown rows in file order")
        << QByteArray("[Mass Flow]\n0x2500 = 8 ; Flow unit\n0x2502 = 1 ; Flow window\n[Standard]\n"
                      "0x2104 = 2\n0x2100 = 5\n0x2102 = -6\n[Trigger]\n0x2400 = 7 ; Trigger level\n"
                      "[Filling]\n0x2300 = 3 ; Target weight\n")
        << "5 -6 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 6"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' same file -6 module -6 line 7"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' same file 7 module 7 line 9"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' same file 8 module 8 line 2"),
                       QStringLiteral("#- Mass Flow 0x2502 'Flow window' unknown file 1 module - line 3: "
                                      "no such row in the configuration"),
                       QStringLiteral(
                           "#- Standard 0x2104 '' unknown file 2 module - line 5: no such row in the configuration"),
                       QStringLiteral("#- Filling 0x2300 'Target weight' unknown file 3 module - line 11: "
                                      "no such row in the configuration")}
        << false << ""
        << "0=5 1=-6 2=7 3=8";
    // The same register on another sheet is another parameter.
    QTest::newRow("register of another sheet")
        << QByteArray("[Standard]\n0x2100 = 5\n0x2102 = -6\n0x2400 = 7\n[Trigger]\n0x2100 = 5\n[Mass Flow]\n"
                      "0x2500 = 8\n")
        << "5 -6 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' same file 5 module 5 line 2"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' same file -6 module -6 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' not in file file - module 7 line 0"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' same file 8 module 8 line 8"),
                       QStringLiteral(
                           "#- Standard 0x2400 '' unknown file 7 module - line 4: no such row in the configuration"),
                       QStringLiteral(
                           "#- Trigger 0x2100 '' unknown file 5 module - line 6: no such row in the configuration")}
        << false << ""
        << "0=5 1=-6 3=8";
    // Sheet and address match but the caption given does not, so the pair is split: the configured
    // row counts as not in the file, and the file's row comes last as unknown, with a note naming
    // the configured caption. The 9 must not turn up in either write list, although its register
    // exists.
    QTest::newRow("caption differs")
        << QByteArray("[Standard]\n0x2100 = 9 ; Gain\n0x2102 = -6 ; Resolution\n[Trigger]\n0x2400 = 7\n"
                      "[Mass Flow]\n0x2500 = 8 ; Flow unit\n")
        << "5 -6 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' not in file file - module 5 line 0"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' same file -6 module -6 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' same file 7 module 7 line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' same file 8 module 8 line 7"),
                       QStringLiteral("#- Standard 0x2100 'Gain' unknown file 9 module - line 2: the configuration "
                                      "calls it Capacity")}
        << false << ""
        << "1=-6 2=7 3=8";
    // The match of captions is case sensitive. Even with 5 on both sides the row is not the same,
    // and index 0 is missing from the copy list.
    QTest::newRow("caption in another case")
        << QByteArray("[Standard]\n0x2100 = 5 ; capacity\n0x2102 = -6\n[Trigger]\n0x2400 = 7\n[Mass Flow]\n"
                      "0x2500 = 8\n")
        << "5 -6 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' not in file file - module 5 line 0"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' same file -6 module -6 line 3"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' same file 7 module 7 line 5"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' same file 8 module 8 line 7"),
                       QStringLiteral("#- Standard 0x2100 'capacity' unknown file 5 module - line 2: "
                                      "the configuration calls it Capacity")}
        << false << ""
        << "1=-6 2=7 3=8";
    // Same registers, other names: nothing of it may reach the module.
    QTest::newRow("file of another configuration")
        << QByteArray("module = 3\n[Standard]\n0x2100 = 5 ; Speed\n0x2102 = 1 ; Ramp\n[Trigger]\n"
                      "0x2400 = no answer ; Mode\n[Filling]\n[Mass Flow]\n0x2500 = 8 ; Flow Unit\n")
        << "5 -6 7 8"
        << QStringList{QStringLiteral("#0 Standard 0x2100 'Capacity' not in file file - module 5 line 0"),
                       QStringLiteral("#1 Standard 0x2102 'Resolution' not in file file - module -6 line 0"),
                       QStringLiteral("#2 Trigger 0x2400 'Trigger level' not in file file - module 7 line 0"),
                       QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' not in file file - module 8 line 0"),
                       QStringLiteral("#- Standard 0x2100 'Speed' unknown file 5 module - line 3: the configuration "
                                      "calls it Capacity"),
                       QStringLiteral(
                           "#- Standard 0x2102 'Ramp' unknown file 1 module - line 4: the configuration calls it "
                           "Resolution"),
                       QStringLiteral("#- Trigger 0x2400 'Mode' unknown file - module - line 6: "
                                      "the configuration calls it Trigger level"),
                       QStringLiteral("#- Mass Flow 0x2500 'Flow Unit' unknown file 8 module - line 9: "
                                      "the configuration calls it Flow unit")}
        << false << ""
        << "";
}

// Runs once per table row: parse the file, compare it, then check the rows, the counts and both
// write lists against the expected cells.
void TestParamCompare::compare()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, values);
    QFETCH(QStringList, rows);
    QFETCH(bool, agrees);
    QFETCH(QString, restore);
    QFETCH(QString, copy);

    // The expected texts and writes refer to rows by index, so the list must have exactly the four
    // rows of kConfig. A sheet without rows takes up no index.
    const ParameterList list = parameterList(kConfig);
    QCOMPARE(list.size(), 4);
    // The parser's own message is shown if a table row has a malformed file. The check also has to
    // come before the optional is dereferenced below.
    ParamFileError error;
    const std::optional<ParamFile> parsed = parseParamFile(file, &error);
    QVERIFY2(parsed, qPrintable(error.text()));

    const Comparison comparison = compareParameters(list, *parsed, moduleValues(values));
    QStringList described;
    for (const ComparedRow &row : comparison.rows)
        described.append(describe(row));
    // Comparing the lists as a whole checks the order too: configured rows by index, then unknown
    // ones as the file has them.
    QCOMPARE(described, rows);

    // Has to name each state that the table uses. A state left out here would make the total below
    // fall short of the number of rows.
    const QList<CompareState> states{CompareState::Same,          CompareState::Differs,   CompareState::NoAnswer,
                                     CompareState::NoValueInFile, CompareState::NotInFile, CompareState::Unknown};
    int total = 0;
    for (CompareState state : states) {
        // The closing quote of the caption in front and the word "file" behind tie the search to
        // the state's place in the line. For Same it looks for "' same file ", so a state's words
        // within a caption or a note are not counted.
        const QString text = QStringLiteral("' ") + compareStateText(state) + QStringLiteral(" file ");
        // Counted from the expected rows and not from the comparison, so that count() is checked
        // against something it did not produce.
        const int expected = int(
            std::count_if(rows.cbegin(), rows.cend(), [&text](const QString &row) { return row.contains(text); }));
        QCOMPARE(comparison.count(state), expected);
        total += expected;
    }
    // Shows that each expected row was counted under one of the states.
    QCOMPARE(total, rows.size());
    QCOMPARE(comparison.agrees(), agrees);
    QCOMPARE(writesText(comparison.differenceWrites()), restore);
    QCOMPARE(writesText(comparison.fileWrites()), copy);
}

// Takes values through the program's own writer and parser and compares them with later readings.
// Neither comparison agrees, because row 1 had no answer when the file was made, and a file
// without a value for a row cannot confirm it.
void TestParamCompare::ownFileAgrees()
{
    // Captions the file cannot hold as they are still find their rows again.
    const QStringList config{QStringLiteral("Sheet Standard"),
                             QStringLiteral("item '  Capacity '"),
                             QStringLiteral("item 'Zero\trange'"),
                             QStringLiteral("Sheet Filling"),
                             QStringLiteral("item 'Target\r\nweight'"),
                             QStringLiteral("item ''"),
                             QStringLiteral("item 'a; b'")};
    // Five rows, numbered 0 to 4 across both sheets. Their captions hold outer blanks, a tab, a
    // line break, nothing at all, and the semicolon that sets a caption off in the file.
    const ParameterList list = parameterList(config);
    QCOMPARE(list.size(), 5);
    const ModuleValues read{1, std::nullopt, -3, 4, 5};
    // A fixed time with a fixed offset of 3600 seconds keeps the file's text independent of the
    // clock and the time zone of the machine.
    const QDateTime at(QDate(2026, 12, 17), QTime(9, 30), Qt::OffsetFromUTC, 3600);
    const std::optional<ParamFile> file = parseParamFile(formatParamFile(paramFileFromValues(list, read, 1, at)),
                                                         nullptr);
    QVERIFY(file);

    // Against the saved values, row 1 now answers with 2 and row 3 has gone from 4 to 40. Rows 0,
    // 2 and 4 are unchanged, which makes the three that are the same.
    const ModuleValues now{1, 2, -3, 40, 5};
    const Comparison comparison = compareParameters(list, *file, now);
    // As many rows as the list and none unknown means that each caption found its row. A caption
    // lost on the way would leave its configured row as not in the file and add an unknown one.
    QCOMPARE(comparison.rows.size(), list.size());
    QCOMPARE(comparison.count(CompareState::Unknown), 0);
    QCOMPARE(comparison.count(CompareState::Same), 3);
    // The module's new answer does not change this: the state follows from the file, which has no
    // value here.
    QCOMPARE(comparison.rows.at(1).state, CompareState::NoValueInFile);
    QCOMPARE(comparison.rows.at(3).state, CompareState::Differs);
    // Restoring writes the saved 4 over the module's 40. The copy list below skips index 1, the
    // one row saved without a value.
    QCOMPARE(writesText(comparison.differenceWrites()), QStringLiteral("3=4"));
    QCOMPARE(writesText(comparison.fileWrites()), QStringLiteral("0=1 2=-3 3=4 4=5"));
    QVERIFY(!comparison.agrees());

    // The very values that were saved, silent row included. Four of the five rows are the same,
    // and the fifth alone is enough to prevent agreement.
    const ModuleValues same{1, std::nullopt, -3, 4, 5};
    const Comparison again = compareParameters(list, *file, same);
    // The row that did not answer when saved stays in doubt.
    QVERIFY(!again.agrees());
    QCOMPARE(again.count(CompareState::Same), 4);
}

// Builds the file's rows directly, which reaches cases the parser does not let through, such as a
// row given twice or a sheet index out of range. compareParameters has to cope with them without
// relying on the parser.
void TestParamCompare::rowsMadeInCode()
{
    const ParameterList list = parameterList(kConfig);
    ParamFile file;
    // Rows are compared in the order of these calls. The line number is only carried along for the
    // report and need not match the position.
    auto add = [&file](int sheet, quint16 address, qint32 value, const QString &caption, int line) {
        ParamFileRow row;
        row.sheetIndex = sheet;
        row.address = address;
        row.value = value;
        row.caption = caption;
        row.lineNumber = line;
        file.rows.append(row);
    };
    // Blanks and a tab around the caption do not hinder the match. This row takes index 0, with 1
    // on both sides.
    add(0, 0x2100, 1, QStringLiteral("  Capacity\t"), 4);
    add(0, 0x2100, 2, QString(), 9);                         // the parser would refuse it
    // The sheet has no caption to print, which is why the expected text has two blanks after "#-".
    add(7, 0x2100, 3, QString(), 11);                        // no such sheet
    // The line break counts as a blank, so this matches 'Trigger level' at index 2, where the
    // file's 4 meets the module's 3.
    add(1, 0x2400, 4, QStringLiteral("Trigger\nlevel"), 12); // as a file would hold it
    const Comparison comparison = compareParameters(list, file, moduleValues(QStringLiteral("1 2 3 4")));
    QStringList described;
    for (const ComparedRow &row : comparison.rows)
        described.append(describe(row));
    // The four configured rows come first, whether the file has them or not. The two rows that
    // found no match follow in the order they were added.
    const QStringList expected{
        QStringLiteral("#0 Standard 0x2100 'Capacity' same file 1 module 1 line 4"),
        QStringLiteral("#1 Standard 0x2102 'Resolution' not in file file - module 2 line 0"),
        QStringLiteral("#2 Trigger 0x2400 'Trigger level' differs file 4 module 3 line 12"),
        QStringLiteral("#3 Mass Flow 0x2500 'Flow unit' not in file file - module 4 line 0"),
        QStringLiteral(
            "#- Standard 0x2100 '' unknown file 2 module - line 9: the row is given twice; line 4 holds it first"),
        QStringLiteral("#-  0x2100 '' unknown file 3 module - line 11: no such row in the configuration")};
    QCOMPARE(described, expected);
    // Index 0 gets the 1 of the row given first, not the 2 of its repeat.
    QCOMPARE(writesText(comparison.fileWrites()), QStringLiteral("0=1 2=4"));
    QCOMPARE(writesText(comparison.differenceWrites()), QStringLiteral("2=4"));
}

// Covers both ends of having no parameter list: a file with a row in it and a file with none.
void TestParamCompare::emptyConfiguration()
{
    // Without parameter rows every file row is unknown and nothing is written.
    const std::optional<ParamFile> file = parseParamFile("[Standard]\n0x2100 = 1 ; Capacity\n", nullptr);
    // Guards the dereference in the next call. No error text is asked for, hence the null pointer
    // passed to the parser.
    QVERIFY(file);
    const Comparison comparison = compareParameters(ParameterList(), *file, ModuleValues());
    QCOMPARE(comparison.rows.size(), 1);
    // A single row unknown to the configuration is enough to prevent agreement, even though there
    // is nothing the module could be asked for.
    QCOMPARE(comparison.rows.at(0).state, CompareState::Unknown);
    QVERIFY(!comparison.agrees());
    QVERIFY(comparison.fileWrites().isEmpty());

    // With no rows at all there is nothing to contradict, so an empty comparison counts as
    // agreement. Code that takes agreement as proof of a match has to check for rows itself.
    const Comparison nothing = compareParameters(ParameterList(), ParamFile(), ModuleValues());
    QVERIFY(nothing.rows.isEmpty());
    QVERIFY(nothing.agrees());
}

// Pins the wording of each state. describe() puts these words into its lines and compare()
// searches for them, so a changed wording also breaks the expected rows of the other tests.
void TestParamCompare::stateText_data()
{
    QTest::addColumn<CompareState>("state");
    QTest::addColumn<QString>("text");

    // The plain literal is turned into a QString by Qt Test, which is what the text column needs.
    // A bare literal would not fit a column of another type.
    QTest::newRow("same") << CompareState::Same << "same";
    QTest::newRow("differs") << CompareState::Differs << "differs";
    QTest::newRow("no answer") << CompareState::NoAnswer << "no answer";
    QTest::newRow("no value in file") << CompareState::NoValueInFile << "no value in file";
    QTest::newRow("not in file") << CompareState::NotInFile << "not in file";
    QTest::newRow("unknown") << CompareState::Unknown << "unknown";
}

// Checks the wording directly, so a changed text is reported here under the state's name and not
// only as a mismatch in a long row.
void TestParamCompare::stateText()
{
    QFETCH(CompareState, state);
    QFETCH(QString, text);
    QCOMPARE(compareStateText(state), text);
}

// Runs the tests with a QCoreApplication and no GUI, so no display is needed. The moc output is
// included after it because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestParamCompare)
#include "tst_paramcompare.moc"
