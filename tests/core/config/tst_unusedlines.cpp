/*
 * Checks the search for configuration lines that no reader uses, and the reason it gives for each.
 * Small texts are split into lines, searched, and compared with exact "line: why" entries; the
 * sample file must yield none. A test on random lines holds the search against the button scan and
 * the parameter block functions, so that a change to one side alone shows up. Line numbers in
 * problems count from 1, while indexes into the list of lines count from 0.
 */
#include "core/config/configuration.h"
#include "core/config/unusedlines.h"
#include "support/testpaths.h"

#include <QtTest>

namespace {

// Sheet headers are matched against these captions, in any letter case. The message for an unknown
// sheet lists them in this order.
const QStringList kCaptions{QStringLiteral("Standard"), QStringLiteral("Trigger"), QStringLiteral("Filling"),
                            QStringLiteral("Mass Flow")};

// Both lists are part of the expected messages word for word, so a new kind or another order in
// the code has to be followed here.
const QString kDialogKinds = QStringLiteral("(known: DIRECT, DIALOG_1, DIALOG_2, DIALOG_3, LOSSCONTROL)");
const QString kDataKinds = QStringLiteral("(known: NULL, INTEGER16, INTEGER32, FLOAT32)");

// "line: why", so that a failure shows the line and the reason side by side.
QString entry(int line, const QString &why)
{
    return QStringLiteral("%1: %2").arg(line).arg(why);
}

// Every kind of line the program reads, each used: nothing to report.
const char kGoodFile[] =
    "Sheet Standard\r\n"
    "item 'Capacity'\r\n"
    "  item 'Resolution' indented, with text after it\r\n"
    "\r\n"
    "SHEET trigger\r\n"
    "item 'Trigger level'\r\n"
    "   \t \r\n"
    "[functionbuttons]\r\n"
    "fbutton 0 'Zero' 'Set zero' 'Takes the gross weight as zero.',00010300,DIRECT,NULL\r\n"
    "fbutton 1 'Tare' 'Tare' 'Tare.',00020300,DIRECT,\r\n"
    "fbutton 10 'Address' 'Module address' 'Bus address.\\Second line.',0200,DIALOG_1,INTEGER16\r\n"
    "fbutton 13 'Point' 'Calibration point' 'Point 1 to 4.',0230,DIALOG_2,INTEGER32\r\n"
    "fbutton 20 'Live' 'Raw value' 'Read again.',0250,DIALOG_3,INTEGER32,more,text\r\n"
    "Sheet Mass Flow\r\n"
    "item 'Flow unit'\r\n"
    "fbutton 22 'Loss' 'Loss control' 'Allowed loss.',0270,LOSSCONTROL,FLOAT32\r\n"
    "fbutton 30 'Spare' 'Spare' 'Not in use yet'\r\n"
    "fbutton 31\r\n"
    "fbutton 32 'Half' 'Half' 'Half',0300,DIRECT\r\n"
    "fbutton 0 'Zero' 'Set zero' 'Once more, later.',00010300,DIRECT,NULL\r\n"
    "Sheet Filling\r\n";

} // namespace

class TestUnusedLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reported_data();
    void reported();
    void sampleFileUsesEveryLine();
    void agreesWithTheReaders();
    void listIsBounded();
    void longKeywordIsCut();
};

void TestUnusedLines::reported_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");

    const QByteArray section = "[FunctionButtons]\n";

    // Used here means read, not complete: a button line with its number alone, one without a data
    // kind and a repeated button number all pass. A sheet header below the button section does not
    // end that section either, since the button lines after it are still read.
    QTest::newRow("good file with every kind of line") << QByteArray(kGoodFile) << QStringList();
    QTest::newRow("blank lines") << QByteArray("\n  \n\t\n\r\n") << QStringList();
    QTest::newRow("empty file") << QByteArray() << QStringList();

    // Parameter blocks
    QTest::newRow("mistyped item keyword")
        << QByteArray("Sheet Standard\nitem 'Capacity'\niteem 'Resolution'\nitem 'Filter'\nitem 'Zero range'\n")
        << QStringList{entry(3, QStringLiteral("not an item line: the keyword 'iteem' is unknown")),
                       entry(4, QStringLiteral("outside any sheet: line 3 ended the item list of sheet Standard")),
                       entry(5, QStringLiteral("outside any sheet: line 3 ended the item list of sheet Standard"))};
    // Unlike the sheet keyword, 'item' must be in small letters.
    QTest::newRow("item keyword in capitals")
        << QByteArray("Sheet Standard\nITEM 'A'\n")
        << QStringList{entry(2, QStringLiteral("not an item line: 'ITEM' must be written 'item'"))};
    // The first bad line ends the item list, yet the second is not called outside the sheet:
    // without the blank it is no item line, and its own fault is named.
    QTest::newRow("item keyword without its blank")
        << QByteArray("Sheet Standard\nitem'A'\nitem\n")
        << QStringList{entry(2, QStringLiteral("not an item line: a blank must follow 'item'")),
                       entry(3, QStringLiteral("not an item line: a blank must follow 'item'"))};
    QTest::newRow("item line outside any sheet")
        << QByteArray("item 'Before every header'\n\nSheet Filling\nitem 'A'\n")
        << QStringList{entry(1, QStringLiteral("outside any sheet"))};
    // An empty line ends a sheet's items without being a problem itself; it appears only in the
    // reason given for the item below it.
    QTest::newRow("item line after an empty line")
        << QByteArray("Sheet Trigger\nitem 'A'\n\nitem 'B'\n")
        << QStringList{
               entry(4, QStringLiteral("outside any sheet: the empty line 3 ended the item list of sheet Trigger"))};
    QTest::newRow("item line after an empty block")
        << QByteArray("Sheet Trigger\n\nitem 'B'\n")
        << QStringList{
               entry(3, QStringLiteral("outside any sheet: the empty line 2 ended the item list of sheet Trigger"))};
    // The blank at the end keeps the line from being a header, so no sheet has begun and the item
    // below it is outside any sheet.
    QTest::newRow("sheet header with a blank")
        << QByteArray("Sheet Standard \nitem 'A'\n")
        << QStringList{entry(1,
                             QStringLiteral(
                                 "not read as the header of sheet Standard: write it 'Sheet Standard', without other "
                                 "blanks")),
                       entry(2, QStringLiteral("outside any sheet"))};
    // The caption is recognised in spite of the doubled blank, so the message can name the sheet
    // and show the right spelling.
    QTest::newRow("sheet header with two blanks inside")
        << QByteArray("Sheet Mass  Flow\n")
        << QStringList{
               entry(1, QStringLiteral("not read as the header of sheet Mass Flow: write it 'Sheet Mass Flow', without "
                                       "other blanks"))};
    QTest::newRow("unknown sheet")
        << QByteArray("Sheet Totals\nitem 'A'\n")
        << QStringList{entry(1, QStringLiteral("not a sheet header: there is no sheet 'Totals' (the sheets "
                                               "are Standard, Trigger, Filling, Mass Flow)")),
                       entry(2, QStringLiteral("outside any sheet"))};
    QTest::newRow("mistyped sheet keyword")
        << QByteArray("Shet Standard\n")
        << QStringList{entry(1, QStringLiteral("not a sheet header: the keyword 'Shet' is unknown"))};
    QTest::newRow("second header of a sheet")
        << QByteArray("Sheet Standard\nitem 'A'\n\nsheet STANDARD\nitem 'B'\n")
        << QStringList{entry(4, QStringLiteral("a second header of sheet Standard; only the one on line 1 is read")),
                       entry(5, QStringLiteral("outside any sheet"))};

    // The items P0 to P129 are more than a sheet shows, but they all stand in its list and
    // therefore count as read.
    QByteArray longSheet = "Sheet Filling\n";
    for (int i = 0; i < 130; ++i)
        longSheet += "item 'P" + QByteArray::number(i) + "'\n";
    // The sheet itself says which of them it does not show.
    QTest::newRow("more items than a sheet shows") << longSheet << QStringList();

    // Lines that are no configuration at all
    QTest::newRow("garbage bytes")
        << QByteArray("Sheet Standard\nitem 'A'\n\x01\x02\x7f\x90zz\xfe\nitem 'B'\n")
        << QStringList{entry(3, QStringLiteral("not a configuration line: it holds control characters")),
                       entry(4, QStringLiteral("outside any sheet: line 3 ended the item list of sheet Standard"))};
    // The bytes are taken as Latin-1, one character each. The keyword ends at the first blank, so
    // the last byte is not quoted.
    QTest::newRow("garbage of high bytes")
        << QByteArray("\xe9\xff\xfe \xe0\n")
        << QStringList{
               entry(1, QStringLiteral("not a configuration line: the keyword '\u00e9\u00ff\u00fe' is unknown"))};
    // An unknown line does not end the button section: the button line below it is still read. The
    // colon belongs to the keyword, which runs up to the blank.
    QTest::newRow("unknown keyword in the button section")
        << section + "Remark: the spare buttons follow\nfbutton 1 'A'\n"
        << QStringList{entry(2, QStringLiteral("not a configuration line: the keyword 'Remark:' is unknown"))};
    // A lone '[' is judged as a keyword, not as a section line.
    QTest::newRow("line of one character")
        << section + "x\n[\n"
        << QStringList{entry(2, QStringLiteral("not a configuration line: the keyword 'x' is unknown")),
                       entry(3, QStringLiteral("not a configuration line: the keyword '[' is unknown"))};

    // The button section's bounds
    QTest::newRow("button line before the section")
        << "fbutton 1 'A' 'B' 'C',0100,DIRECT,NULL\n\n" + section + "fbutton 2 'A'\n"
        << QStringList{entry(1, QStringLiteral("outside the button section, which begins below line 3"))};
    // A line that opens with '[' ends the section even if its name is unknown, so the valid button
    // line below it is not read.
    QTest::newRow("button line after another section")
        << section + "fbutton 1 'A'\n[Other]\nfbutton 2 'B' 'B' 'B',0100,DIRECT,NULL\n"
        << QStringList{entry(3, QStringLiteral("unknown section '[Other]'; the button section ends here")),
                       entry(4, QStringLiteral("outside the button section, which ends at line 3"))};
    // The blank in front makes the difference: the line is reported, but the section goes on and
    // button 2 is read.
    QTest::newRow("indented section line does not end the section")
        << section + " [Other]\nfbutton 2 'B'\n"
        << QStringList{entry(2, QStringLiteral("unknown section '[Other]'"))};
    // A repeated header does not reopen the section. Like any other section line it ends it, and
    // button 2 is lost.
    QTest::newRow("second section header")
        << section + "fbutton 1 'A'\n[FUNCTIONBUTTONS]\nfbutton 2 'B'\n"
        << QStringList{entry(3, QStringLiteral(
                                    "a second [FunctionButtons] line; only the one on line 1 is read; the button "
                                    "section ends here")),
                       entry(4, QStringLiteral("outside the button section, which ends at line 3"))};
    QTest::newRow("section header with a blank, at the top")
        << QByteArray("[FunctionButtons] \nfbutton 1 'A'\n")
        << QStringList{entry(1, QStringLiteral(
                                    "not read as the [FunctionButtons] line: it must have no blank before or after it; "
                                    "the button section ends here")),
                       entry(2, QStringLiteral("outside the button section, which ends at line 1"))};
    // The button keyword must be in small letters, although the section header above may be in any
    // letter case.
    QTest::newRow("button keyword in capitals")
        << section + "FBUTTON 1 'A'\n"
        << QStringList{entry(2, QStringLiteral("not a button line: 'FBUTTON' must be written 'fbutton'"))};
    // Neither line ends the section. 'fbutton1' starts with the right keyword, so the missing
    // blank is named rather than an unknown word.
    QTest::newRow("mistyped button keyword")
        << section + "fbuton 1 'A'\nfbutton1 'B'\n"
        << QStringList{entry(2, QStringLiteral("not a button line: the keyword 'fbuton' is unknown")),
                       entry(3, QStringLiteral("not a button line: a blank must follow 'fbutton'"))};

    // Button lines the scan reads
    QTest::newRow("unknown button kind")
        << section + "fbutton 5 'Zero' 'Set zero' 'Help.',0300,DIALG_1,NULL\n"
        << QStringList{entry(2, QStringLiteral("unknown button kind 'DIALG_1' ") + kDialogKinds
                                    + QStringLiteral("; button 5 is shown but cannot be clicked"))};
    QTest::newRow("button kind in small letters")
        << section + "\nfbutton 6 'Zero' 'Set zero' 'Help.',0300,direct,NULL\n"
        << QStringList{entry(3, QStringLiteral("unknown button kind 'direct' ") + kDialogKinds
                                    + QStringLiteral("; button 6 is shown but cannot be clicked"))};
    // An empty kind has a message of its own, as there is no word to quote. An empty data kind is
    // accepted, as button 1 of the good file shows.
    QTest::newRow("no button kind") << section + "fbutton 7 'A' 'B' 'C',0300,,NULL\n"
                                    << QStringList{
                                           entry(2, QStringLiteral("no button kind ") + kDialogKinds
                                                        + QStringLiteral("; button 7 is shown but cannot be clicked"))};
    QTest::newRow("unknown button kind set right by a later line")
        << section + "fbutton 5 'A' 'B' 'C',0300,DIALG_1,NULL\nfbutton 5 'A' 'B' 'C',0300,DIALOG_1,INTEGER16\n"
        << QStringList{entry(2, QStringLiteral("unknown button kind 'DIALG_1' ") + kDialogKinds)};
    QTest::newRow("unknown data kind")
        << section + "fbutton 11 'Limit' 'Limit value' 'Upper limit.',0210,DIALOG_1,INTEGR32\n"
        << QStringList{entry(2, QStringLiteral("unknown data kind 'INTEGR32' ") + kDataKinds)};
    // A line has at most one entry, so both faults are joined in it, the button kind first.
    QTest::newRow("unknown button and data kind")
        << section + "fbutton 12 'A' 'B' 'C',0210,DIALOG,FLOAT\n"
        << QStringList{
               entry(2, QStringLiteral("unknown button kind 'DIALOG' ") + kDialogKinds
                            + QStringLiteral("; button 12 is shown but cannot be clicked; unknown data kind 'FLOAT' ")
                            + kDataKinds)};
    // A number above 99 costs only its own line: button 4, between the two bad ones, is read and
    // not reported.
    QTest::newRow("button number out of range")
        << section
               + "fbutton 3 'A' 'B' 'C',0100,DIRECT,NULL\nfbutton 100 'A' 'B' 'C',0100,DIRECT,NULL\n"
                 "fbutton 4 'A' 'B' 'C',0100,DIRECT,NULL\nfbutton 120\n"
        << QStringList{entry(3, QStringLiteral("button number 100 is outside 0 to 99; line skipped")),
                       entry(5, QStringLiteral("button number 120 is outside 0 to 99; line skipped"))};
    QTest::newRow("bad register word ends the section")
        << section + "fbutton 1 'A' 'B' 'C',$0100,DIRECT,NULL\nfbutton 2 'A'\nRemark\nfbutton 3 'item A'\n[Other]\n"
        << QStringList{
               entry(2, QStringLiteral("'$$0100' is not a valid integer value")),
               entry(3, QStringLiteral("not read: the button section is read no further after the error on line 2")),
               entry(4, QStringLiteral("not a configuration line: the keyword 'Remark' is unknown")),
               entry(5, QStringLiteral("not read: the button section is read no further after the error on line 2")),
               entry(6, QStringLiteral("unknown section '[Other]'; the button section ends here"))};
    // The leading blanks leave an empty text where the button number is expected. This is a
    // conversion error like a bad register word, and it stops the section in the same way.
    QTest::newRow("indented button line ends the section")
        << section + "  fbutton 1 'A'\nfbutton 2 'B'\n"
        << QStringList{entry(2, QStringLiteral("'' is not a valid integer value")),
                       entry(3, QStringLiteral(
                                    "not read: the button section is read no further after the error on line 2"))};
}

void TestUnusedLines::reported()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);

    const QStringList lines = splitConfigText(text);
    const UnusedLines unused = findUnusedLines(lines, kCaptions);

    QStringList actual;
    for (const ConfigProblem &problem : unused.listed) {
        actual.append(entry(problem.lineNumber, problem.message));
        // The line shown is the line named.
        QVERIFY(problem.lineNumber >= 1 && problem.lineNumber <= lines.size());
        // QVERIFY leaves the function when it fails, so at() is reached only with a line number
        // already known to be in range.
        QCOMPARE(problem.line, lines.at(problem.lineNumber - 1));
    }
    QCOMPARE(actual, expected);
    // No limit is passed to the search here, so nothing may go unlisted and the count must equal
    // the number of entries.
    QCOMPARE(unused.unlisted, 0);
    QCOMPARE(unused.count(), qint64(expected.size()));
}

void TestUnusedLines::sampleFileUsesEveryLine()
{
    QFile file(TestPaths::sampleConfig());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList lines = splitConfigText(file.readAll());
    // An empty or very short file would have nothing to report and pass for the wrong reason.
    QVERIFY(lines.size() > 30);
    const UnusedLines unused = findUnusedLines(lines, kCaptions);
    QStringList actual;
    for (const ConfigProblem &problem : unused.listed)
        actual.append(entry(problem.lineNumber, problem.message));
    QCOMPARE(actual, QStringList());
}

// Each round makes random lines and compares three views of them: what the search reports, what
// the button scan complains about, and which lines the sheets read.
void TestUnusedLines::agreesWithTheReaders()
{
    // Pieces that make lines of every kind, well formed or not, at random.
    static const char *const pieces[] = {"fbutton ",
                                         "item ",
                                         "'",
                                         ",",
                                         "[",
                                         "[FunctionButtons]",
                                         "Sheet Standard",
                                         "Sheet Filling",
                                         "DIRECT",
                                         "DIALOG_2",
                                         "FLOAT32",
                                         "INTEGR16",
                                         "\\",
                                         " ",
                                         "7",
                                         "99",
                                         "100",
                                         "ffff0001",
                                         "$",
                                         "x",
                                         "\t",
                                         "\x01",
                                         "Go"};
    // The fixed seed gives the same lines on every run, so a failing round can be repeated.
    QRandomGenerator random(4711);
    for (int round = 0; round < 500; ++round) {
        QStringList lines;
        const int count = int(random.bounded(40));
        for (int i = 0; i < count; ++i) {
            QString line;
            // A length of 0 gives an empty line, which is what ends an item list, so blocks of
            // different lengths come up. A list has 0 to 39 lines of up to 7 pieces each.
            const int length = int(random.bounded(8));
            for (int j = 0; j < length; ++j)
                line += QString::fromLatin1(pieces[random.bounded(int(sizeof pieces / sizeof *pieces))]);
            lines.append(line);
        }
        const UnusedLines unused = findUnusedLines(lines, kCaptions);

        // The keys are line numbers from 1, so a list index i is looked up as i + 1 below.
        QHash<int, QString> reported;
        int previous = 0;
        for (const ConfigProblem &problem : unused.listed) {
            QVERIFY(problem.lineNumber > previous); // one problem a line, in line order
            previous = problem.lineNumber;
            QCOMPARE(problem.line, lines.at(problem.lineNumber - 1));
            QVERIFY(!problem.line.trimmed().isEmpty());
            QVERIFY(!problem.message.isEmpty());
            reported.insert(problem.lineNumber, problem.message);
        }
        // What the button scan itself finds wrong is said in its words.
        ButtonDefinitions buttons;
        QList<ConfigProblem> scanned;
        scanButtonSection(lines, buttons, scanned);
        // value() gives an empty string for a line the search did not report, so a problem known
        // to the scan alone shows up as a mismatch.
        for (const ConfigProblem &problem : scanned)
            QCOMPARE(reported.value(problem.lineNumber), problem.message);
        // The lines the sheets read are not reported, unless as button lines.
        QSet<int> sheetLines;
        for (const QString &caption : kCaptions) {
            const int header = parameterBlockHeader(lines, caption);
            if (header < 0)
                continue;
            // Indexes from 0 are collected here. The items follow their header without a gap, so
            // item n of the block stands at header + n.
            sheetLines.insert(header);
            for (int n = 1; n <= parameterBlock(lines, caption).size(); ++n)
                sheetLines.insert(header + n);
        }
        // The bounds are half open: first belongs to the section, end does not.
        const ButtonSectionBounds section = buttonSectionBounds(lines);
        for (int i = 0; i < lines.size(); ++i) {
            // The keyword may stand anywhere in the line, so indented button lines count too. Such
            // a line may be reported even where a sheet reads it, which is why the next check
            // leaves it out.
            const bool buttonLine = lines.at(i).contains(QLatin1String("fbutton "));
            if (sheetLines.contains(i) && !buttonLine)
                QVERIFY2(!reported.contains(i + 1), qPrintable(reported.value(i + 1)));
            // A button line outside the section is used only by a sheet.
            if (buttonLine && !reported.contains(i + 1) && !sheetLines.contains(i))
                QVERIFY(i >= section.first && i < section.end);
        }
    }
}

void TestUnusedLines::listIsBounded()
{
    QStringList lines{QStringLiteral("[FunctionButtons]")};
    for (int i = 0; i < 25; ++i)
        lines.append(QStringLiteral("garbage %1").arg(i));
    const UnusedLines unused = findUnusedLines(lines, kCaptions, 20);
    QCOMPARE(unused.listed.size(), 20);
    QCOMPARE(unused.unlisted, 5);
    QCOMPARE(unused.count(), 25);
    // The first ones are listed, in line order.
    QCOMPARE(unused.listed.first().lineNumber, 2);
    QCOMPARE(unused.listed.last().lineNumber, 21);

    // A limit of 0 lists nothing, but the counting still covers all 25 lines.
    QCOMPARE(findUnusedLines(lines, kCaptions, 0).unlisted, 25);
}

void TestUnusedLines::longKeywordIsCut()
{
    // Of the 1000 characters, 40 are quoted, followed by an ellipsis, so one long word cannot
    // swell the message. The rest of the line is not part of the keyword.
    const QString word(1000, u'w');
    const UnusedLines unused = findUnusedLines(QStringList{word + QStringLiteral(" tail")}, kCaptions);
    QCOMPARE(unused.listed.size(), 1);
    QCOMPARE(unused.listed.first().message,
             QStringLiteral("not a configuration line: the keyword '%1\u2026' is unknown").arg(QString(40, u'w')));
}

QTEST_GUILESS_MAIN(TestUnusedLines)
#include "tst_unusedlines.moc"
