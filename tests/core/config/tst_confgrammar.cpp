/*
 * These tests pin down the text format of a configuration file: the labelled parameter blocks, the
 * description wrapping, the keyword numbers and the button lines. Texts written as literals are
 * split into lines by the production splitter, handed to the parsing functions, and the results
 * are compared field by field with expected values. Most cases are table rows, where a data slot
 * fills the columns and the matching test slot fetches them by name. Button tests start from a
 * fresh set of buttons and an empty problem list, let one scan fill both, and then also check that
 * the buttons not named on a line kept their initial state. The comparison helpers only record a
 * failure and return, so a caller has to ask Qt Test whether to go on.
 */
#include "core/config/confgrammar.h"
#include "core/config/configuration.h"

#include <QtTest>

// Lets ButtonDefinition be carried in a QVariant, which is how Qt Test stores the column of that
// type filled in buttonLine_data() and read back by QFETCH. The macro specialises a Qt template,
// so it has to stay at global scope, outside the unnamed namespace, and ahead of the first use.
Q_DECLARE_METATYPE(ButtonDefinition)

namespace {

QStringList linesOf(const char *text)
{
    // Going through the real splitter means the rows may use "\n" while kSample uses "\r\n". A
    // carriage return left on a line would show up at once, because a header with even one
    // trailing blank is not accepted.
    return splitConfigText(QByteArray(text));
}

// Takes the texts as literals, like linesOf(), so that a table row stays one
// line; a text left out stays a null string.
ButtonDefinition button(bool inUse, const char *caption = nullptr, const char *title = nullptr,
                        const char *description = nullptr, const char *hint = nullptr, qint32 registerWord = 0,
                        quint8 dialogKind = 0, quint8 dataKind = 0, bool enabled = false)
{
    // The parameters follow closely the order in which a button line fills the fields, so a line
    // that breaks off early is described by leaving out the trailing arguments: button(true, "a",
    // "b") is a line whose caption and title were read and nothing after them.
    ButtonDefinition b;
    b.inUse = inUse;
    b.caption = QString::fromUtf8(caption);
    b.title = QString::fromUtf8(title);
    b.description = QString::fromUtf8(description);
    b.hint = QString::fromUtf8(hint);
    b.registerWord = registerWord;
    b.dialogKind = dialogKind;
    b.dataKind = dataKind;
    b.enabled = enabled;
    return b;
}

// Compares every field so that a wrong one is named in the failure.
void compareButton(const ButtonDefinition &actual, const ButtonDefinition &expected)
{
    // QCOMPARE leaves only this function when it fails, not the test that called it. Callers
    // therefore check QTest::currentTestFailed() before they continue. Two QStrings compare equal
    // when one is null and the other empty, so this comparison does not tell a field that was not
    // reached from one that was read as empty.
    QCOMPARE(actual.inUse, expected.inUse);
    QCOMPARE(actual.caption, expected.caption);
    QCOMPARE(actual.title, expected.title);
    QCOMPARE(actual.description, expected.description);
    QCOMPARE(actual.hint, expected.hint);
    QCOMPARE(actual.registerWord, expected.registerWord);
    QCOMPARE(actual.dialogKind, expected.dialogKind);
    QCOMPARE(actual.dataKind, expected.dataKind);
    QCOMPARE(actual.enabled, expected.enabled);
}

// Every button except the listed ones must still be in its initial state.
void compareOthersUntouched(const ButtonDefinitions &buttons, const QList<int> &touched)
{
    for (int i = 0; i < kButtonCount; ++i) {
        // Touched buttons are skipped here because the caller has compared them with their own
        // expected values.
        if (touched.contains(i))
            continue;
        compareButton(buttons[std::size_t(i)], ButtonDefinition{});
        // The failure message of compareButton() names the field but not the button, so the index
        // is added as a warning. Stopping at the first changed button also keeps one fault from
        // being reported again for the buttons after it.
        if (QTest::currentTestFailed()) {
            qWarning("button %d was changed", i);
            return;
        }
    }
}

const char kSample[] =
    "Sheet Standard\r\n"
    "item 'First value'\r\n"
    "item 'Second value'\r\n"
    "\r\n"
    "Sheet Mass Flow\r\n"
    "item 'Third value'\r\n"
    "\r\n"
    "[FunctionButtons]\r\n"
    "fbutton 0 'Go' 'Go' 'Help text of button 0.',00010300,DIRECT,NULL\r\n"
    "fbutton 7 'Limit' 'Limit value' 'First help line.\\Second help line.',0200,DIALOG_1,INTEGER32\r\n"
    "fbutton 8 'Spare' 'Spare' 'Not in use yet'\r\n"
    "[Other]\r\n";

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a test
// itself: it runs before the slot of the same name without the suffix, which is then called once
// for each row. Renaming one of a pair breaks that link.
class TestConfGrammar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemLabel_data();
    void itemLabel();
    void parameterBlocks_data();
    void parameterBlocks();
    void parameterBlockKeepsLinesAsStored();
    void wrapDescription_data();
    void wrapDescription();
    void dialogKind_data();
    void dialogKind();
    void dataKind_data();
    void dataKind();
    void keywordLists();
    void buttonLine_data();
    void buttonLine();
    void clickable_data();
    void clickable();
    void sectionBounds_data();
    void sectionBounds();
    void sampleFile();
    void sameNumberTwice();
    void skippedLineContinuesBadConversionStops();
};

void TestConfGrammar::itemLabel_data()
{
    // The column name and type have to match the variable in QFETCH exactly, since the lookup
    // happens by name while the test runs and not at compile time.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("quoted") << "item 'Gain'"
                            << "Gain";
    // The label runs from behind the first quote up to, but not including, the last character of
    // the line; the closing quote is not searched for. Here the text after the first quote is
    // "Gain' ms", and dropping its last character leaves "Gain' m".
    QTest::newRow("text after closing quote") << "item 3 'Gain' ms"
                                              << "Gain' m";
    // Without a quote the first and the last character of the line are dropped, so "item Gain"
    // gives "tem Gai".
    QTest::newRow("no quote uses whole line") << "item Gain"
                                              << "tem Gai";
    QTest::newRow("empty quotes") << "item ''"
                                  << "";
    QTest::newRow("one character") << "item 'x'"
                                   << "x";
    // Nothing follows the quote, so there is no last character left to drop and the result has to
    // be empty rather than a negative length being used.
    QTest::newRow("lone quote at end") << "item '"
                                       << "";
    QTest::newRow("quote and one character") << "item 'x"
                                             << "";
    QTest::newRow("two quoted parts") << "item 'A' 'B'"
                                      << "A' 'B";
    QTest::newRow("short line without quote") << "ab"
                                              << "";
    QTest::newRow("three characters without quote") << "abc"
                                                    << "b";
}

void TestConfGrammar::itemLabel()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);

    // The leading :: is needed because the test slot has the same name and would hide the free
    // function inside the class.
    QCOMPARE(::itemLabel(line), expected);
}

void TestConfGrammar::parameterBlocks_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("header");
    QTest::addColumn<QStringList>("labels");

    // The header column holds the zero-based index of the header line, or -1 when no line matches.
    // This differs from ConfigProblem::lineNumber, which counts from 1.
    const QStringList sample = linesOf(kSample);
    QTest::newRow("sample Standard") << sample << "Standard" << 0
                                     << QStringList{QStringLiteral("First value"), QStringLiteral("Second value")};
    QTest::newRow("sample Mass Flow") << sample << "Mass Flow" << 4 << QStringList{QStringLiteral("Third value")};
    QTest::newRow("sample Trigger") << sample << "Trigger" << -1 << QStringList();
    QTest::newRow("sample Filling") << sample << "Filling" << -1 << QStringList();
    // The header is matched without regard to case but otherwise as the whole line: the two rows
    // after this one show that a single blank before or behind it is enough to miss it.
    QTest::newRow("header in other case")
        << linesOf("SHEET standard\nitem 'A'") << "Standard" << 0 << QStringList{QStringLiteral("A")};
    QTest::newRow("header with trailing blank")
        << linesOf("Sheet Standard \nitem 'A'") << "Standard" << -1 << QStringList();
    QTest::newRow("header with leading blank")
        << linesOf(" Sheet Standard\nitem 'A'") << "Standard" << -1 << QStringList();
    // The block ends at the first line without the marker. "ITEM 'B'" is such a line, so 'C' is
    // not collected although its own line is well formed.
    QTest::newRow("marker is case-sensitive") << linesOf("Sheet Standard\nitem 'A'\nITEM 'B'\nitem 'C'") << "Standard"
                                              << 0 << QStringList{QStringLiteral("A")};
    QTest::newRow("marker needs its blank")
        << linesOf("Sheet Standard\nitemx 'A'\nitem 'B'") << "Standard" << 0 << QStringList();
    QTest::newRow("marker at line end without blank")
        << linesOf("Sheet Standard\nitem") << "Standard" << 0 << QStringList();
    QTest::newRow("marker anywhere in the line") << linesOf("Sheet Trigger\n  item 'A'\nmy item 'B'") << "Trigger" << 0
                                                 << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    QTest::newRow("empty line ends the block")
        << linesOf("Sheet Standard\nitem 'A'\n\nitem 'B'") << "Standard" << 0 << QStringList{QStringLiteral("A")};
    QTest::newRow("block runs to the last line") << linesOf("x\nSheet Filling\nitem 'A'\nitem 'B'") << "Filling" << 1
                                                 << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    QTest::newRow("header on the last line") << linesOf("x\nSheet Filling") << "Filling" << 1 << QStringList();
    // The repeated header has no item marker, so it ends the first block like any other line
    // would. The search does not resume there, and the next row shows that this holds even when
    // the first block is empty.
    QTest::newRow("only the first header counts") << linesOf("Sheet Standard\nitem 'A'\nSheet Standard\nitem 'B'")
                                                  << "Standard" << 0 << QStringList{QStringLiteral("A")};
    QTest::newRow("first header with an empty block")
        << linesOf("Sheet Standard\n\nSheet Standard\nitem 'B'") << "Standard" << 0 << QStringList();
    // Button lines do not delimit blocks in a special way; "fbutton 2 'B'" ends this one simply
    // because it lacks the item marker.
    QTest::newRow("block between button lines")
        << linesOf("[FunctionButtons]\nfbutton 1 'A'\nSheet Mass Flow\nitem 'M'\nfbutton 2 'B'") << "Mass Flow" << 2
        << QStringList{QStringLiteral("M")};
    QTest::newRow("other caption does not match")
        << linesOf("Sheet Mass  Flow\nitem 'A'") << "Mass Flow" << -1 << QStringList();
}

void TestConfGrammar::parameterBlocks()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, caption);
    QFETCH(int, header);
    QFETCH(QStringList, labels);

    QCOMPARE(parameterBlockHeader(lines, caption), header);
    QCOMPARE(parameterLabels(lines, caption), labels);
    // One label belongs to one block line, so both lists have the same length, and an index into
    // the labels is also an index into the block.
    QCOMPARE(parameterBlock(lines, caption).size(), labels.size());
}

void TestConfGrammar::parameterBlockKeepsLinesAsStored()
{
    // The block returns the raw lines with their outer blanks and trailing text; cutting out the
    // label is left to itemLabel(). The last line, "x", has no marker and is there to show where
    // the block stops.
    const QStringList lines{QStringLiteral("Sheet Standard"), QStringLiteral("  item 'A' ms "),
                            QStringLiteral("item B"), QStringLiteral("x")};
    QCOMPARE(parameterBlock(lines, QStringLiteral("Standard")),
             (QStringList{QStringLiteral("  item 'A' ms "), QStringLiteral("item B")}));
}

void TestConfGrammar::wrapDescription_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The lengths sit on either side of the wrapping limit: a blank behind 38 letters is character
    // 39 of its line and breaks, a blank behind 37 letters is character 38 and does not.
    const QString a38(38, u'a');
    const QString a37(37, u'a');
    const QString b37(37, u'b');

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("short text unchanged") << "Short text here"
                                          << "Short text here";
    QTest::newRow("60 letters without blank") << QString(60, u'x') << QString(60, u'x');
    QTest::newRow("blank at 39 breaks after it") << a38 + QStringLiteral(" rest") << a38 + QStringLiteral(" \rrest");
    // After the blank at 38, six letters fill positions 39 to 44, and the blank at 45 is the first
    // one at or beyond 39, so the break comes there. Words are not split.
    QTest::newRow("blank at 38 does not break, next at 45 does")
        << a37 + QStringLiteral(" bbbbbb tail") << a37 + QStringLiteral(" bbbbbb \rtail");
    QTest::newRow("blank at 39 as last character") << a38 + QStringLiteral(" ") << a38 + QStringLiteral(" \r");
    // The break is inserted behind the first blank, so the second one becomes character 1 of the
    // new line and is kept.
    QTest::newRow("only the first of two blanks breaks")
        << a38 + QStringLiteral("  x") << a38 + QStringLiteral(" \r x");
    // The second blank is character 38 counted from the break, and so stays unbroken. Counted from
    // the start of the text it would be character 77 and would break.
    QTest::newRow("count restarts after a wrap") << a38 + QStringLiteral(" ") + b37 + QStringLiteral(" c")
                                                 << a38 + QStringLiteral(" \r") + b37 + QStringLiteral(" c");
    QTest::newRow("backslash at start") << "\\abc"
                                        << "\rabc";
    QTest::newRow("two backslashes") << "a\\\\b"
                                     << "a\r\rb";
    // A backslash becomes a carriage return and resets the count as well. The blank behind the 30
    // b's is then character 31 of its line; without the reset it would be character 62 and a
    // second break would appear.
    QTest::newRow("backslash restarts the count")
        << QString(30, u'a') + QStringLiteral("\\") + QString(30, u'b') + QStringLiteral(" c")
        << QString(30, u'a') + QStringLiteral("\r") + QString(30, u'b') + QStringLiteral(" c");
}

void TestConfGrammar::wrapDescription()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(::wrapDescription(text), expected);
}

void TestConfGrammar::dialogKind_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("expected");

    QTest::newRow("DIRECT") << "DIRECT" << 1;
    QTest::newRow("DIALOG_1") << "DIALOG_1" << 2;
    QTest::newRow("DIALOG_2") << "DIALOG_2" << 3;
    QTest::newRow("DIALOG_3") << "DIALOG_3" << 4;
    QTest::newRow("LOSSCONTROL") << "LOSSCONTROL" << 5;
    // Zero stands for a keyword that is not known, which is also the value of a kind that was not
    // read. The match is exact, so different case or an extra blank gives 0 too.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("lower case") << "direct" << 0;
    QTest::newRow("leading blank") << " DIRECT" << 0;
    QTest::newRow("trailing blank") << "DIRECT " << 0;
    QTest::newRow("data keyword") << "NULL" << 0;
    QTest::newRow("unknown dialog") << "DIALOG_4" << 0;
}

void TestConfGrammar::dialogKind()
{
    QFETCH(QString, keyword);
    QFETCH(int, expected);

    QCOMPARE(int(dialogKindOf(keyword)), expected);
}

void TestConfGrammar::dataKind_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("expected");

    QTest::newRow("NULL") << "NULL" << 1;
    QTest::newRow("INTEGER16") << "INTEGER16" << 2;
    QTest::newRow("INTEGER32") << "INTEGER32" << 3;
    QTest::newRow("FLOAT32") << "FLOAT32" << 4;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("lower case") << "float32" << 0;
    QTest::newRow("trailing blank") << "NULL " << 0;
    QTest::newRow("dialog keyword") << "DIRECT" << 0;
}

void TestConfGrammar::dataKind()
{
    QFETCH(QString, keyword);
    QFETCH(int, expected);

    QCOMPARE(int(dataKindOf(keyword)), expected);
}

void TestConfGrammar::keywordLists()
{
    const QStringList dialogKinds = dialogKindKeywords();
    QCOMPARE(dialogKinds, (QStringList{QStringLiteral("DIRECT"), QStringLiteral("DIALOG_1"), QStringLiteral("DIALOG_2"),
                                       QStringLiteral("DIALOG_3"), QStringLiteral("LOSSCONTROL")}));
    // The number of a kind is its position in the keyword list plus one, which keeps 0 free for
    // "unknown". Reordering the list or inserting a keyword in the middle would change the numbers
    // behind it.
    for (int i = 0; i < dialogKinds.size(); ++i)
        QCOMPARE(int(dialogKindOf(dialogKinds.at(i))), i + 1);
    const QStringList dataKinds = dataKindKeywords();
    QCOMPARE(dataKinds, (QStringList{QStringLiteral("NULL"), QStringLiteral("INTEGER16"), QStringLiteral("INTEGER32"),
                                     QStringLiteral("FLOAT32")}));
    for (int i = 0; i < dataKinds.size(); ++i)
        QCOMPARE(int(dataKindOf(dataKinds.at(i))), i + 1);
}

void TestConfGrammar::buttonLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("number"); // -1: no button may change
    QTest::addColumn<ButtonDefinition>("expected");
    QTest::addColumn<QString>("problem"); // empty: none expected

    // A null string is also empty, which buttonLine() reads as "no problem expected".
    const QString none;
    // The text ends exactly at the closing quote of the description. Rows append to it, because
    // the very next character decides whether the description counts.
    const QString abc = QStringLiteral("fbutton 4 'a' 'b' 'c'");
    const ButtonDefinition upToHint = button(true, "a", "b", "c", "b - c");
    // Builds the message for a failed number conversion. For register words the reported text
    // carries a leading "$" in front of what stood in the file, so callers pass that sign as part
    // of the text.
    auto bad = [](const char *text) {
        return QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(text));
    };

    // A full line and the line ending at each piece in turn
    QTest::newRow("full line") << "fbutton 0 'Go' 'Go' 'Help.',00010300,DIRECT,NULL" << 0
                               << button(true, "Go", "Go", "Help.", "Go - Help.", 0x10300, 1, 1, true) << none;
    QTest::newRow("number only") << "fbutton 5" << 5 << button(true) << none;
    QTest::newRow("no quote after number") << "fbutton 5 Cap" << 5 << button(true) << none;
    QTest::newRow("caption without closing quote") << "fbutton 4 'Cap" << 4 << button(true) << none;
    // A quoted field is stored only if at least one more character follows its closing quote. This
    // line ends at the quote, so the caption stays empty; the next row adds a blank and gets it.
    QTest::newRow("ends with caption quote") << "fbutton 4 'Cap'" << 4 << button(true) << none;
    QTest::newRow("caption then blank") << "fbutton 4 'Cap' " << 4 << button(true, "Cap") << none;
    QTest::newRow("ends with title quote") << "fbutton 4 'Cap' 'T'" << 4 << button(true, "Cap") << none;
    QTest::newRow("title without closing quote") << "fbutton 4 'Cap' 'T" << 4 << button(true, "Cap") << none;
    QTest::newRow("ends with description quote") << abc << 4 << button(true, "a", "b") << none;
    QTest::newRow("description then blank") << abc + QStringLiteral(" ") << 4 << upToHint << none;
    // One character of any sort behind the quote is enough to store the description and build the
    // hint, but without a comma in front of it "12" is not taken as a register word.
    QTest::newRow("register word without commas") << abc + QStringLiteral("12") << 4 << upToHint << none;
    QTest::newRow("register word without closing comma") << abc + QStringLiteral(",12") << 4 << upToHint << none;
    // Even with both commas present, the register word is stored only when something follows the
    // second one. The row after this adds DIRECT and gets 0x12.
    QTest::newRow("ends with register comma") << abc + QStringLiteral(",12,") << 4 << upToHint << none;
    QTest::newRow("ends with dialog kind")
        << abc + QStringLiteral(",12,DIRECT") << 4 << button(true, "a", "b", "c", "b - c", 0x12, 1, 0, false) << none;
    // The comma behind the dialog kind is what enables the button, not the data kind, which is
    // still empty here. Without that comma the kind is stored but the button stays disabled.
    QTest::newRow("comma after dialog kind")
        << abc + QStringLiteral(",12,DIRECT,") << 4 << button(true, "a", "b", "c", "b - c", 0x12, 1, 0, true) << none;
    QTest::newRow("every dialog and data kind") << abc + QStringLiteral(",12,DIALOG_3,FLOAT32") << 4
                                                << button(true, "a", "b", "c", "b - c", 0x12, 4, 4, true) << none;
    QTest::newRow("text after data kind ignored") << abc + QStringLiteral(",12,LOSSCONTROL,INTEGER16,more,text") << 4
                                                  << button(true, "a", "b", "c", "b - c", 0x12, 5, 2, true) << none;
    // An empty or unknown dialog kind gives 0 without a problem being reported, and reading goes
    // on: the data kind is stored and the button is enabled. canBeClicked() is what keeps such a
    // button from being used.
    QTest::newRow("empty dialog kind") << abc + QStringLiteral(",12,,NULL") << 4
                                       << button(true, "a", "b", "c", "b - c", 0x12, 0, 1, true) << none;

    // Keywords are exact
    QTest::newRow("dialog kind lower case")
        << abc + QStringLiteral(",1,direct,NULL") << 4 << button(true, "a", "b", "c", "b - c", 1, 0, 1, true) << none;
    QTest::newRow("dialog kind leading blank")
        << abc + QStringLiteral(",1, DIRECT,NULL") << 4 << button(true, "a", "b", "c", "b - c", 1, 0, 1, true) << none;
    QTest::newRow("dialog kind trailing blank")
        << abc + QStringLiteral(",1,DIRECT ,NULL") << 4 << button(true, "a", "b", "c", "b - c", 1, 0, 1, true) << none;
    QTest::newRow("data kind lower case")
        << abc + QStringLiteral(",1,DIRECT,null") << 4 << button(true, "a", "b", "c", "b - c", 1, 1, 0, true) << none;

    // Numbers
    QTest::newRow("leading zeros in number")
        << "fbutton 007 'A' 'B' 'C',1,DIRECT,NULL" << 7 << button(true, "A", "B", "C", "B - C", 1, 1, 1, true) << none;
    // Only the leading digits form the number, so "12x" means button 12.
    QTest::newRow("letter after number skipped")
        << "fbutton 12x 'A' 'B' 'C',1,DIRECT,NULL" << 12 << button(true, "A", "B", "C", "B - C", 1, 1, 1, true) << none;
    QTest::newRow("highest button") << "fbutton 99 'A'" << 99 << button(true) << none;
    QTest::newRow("first number too high") << "fbutton 100 'A' 'B' 'C',1,DIRECT,NULL" << -1 << ButtonDefinition()
                                           << "button number 100 is outside 0 to 99; line skipped";
    QTest::newRow("number 120") << "fbutton 120 'A' 'B' 'C',1,DIRECT,NULL" << -1 << ButtonDefinition()
                                << "button number 120 is outside 0 to 99; line skipped";
    // Too large for a 32-bit integer, so the conversion itself fails and gives its own message,
    // whereas 100 and 120 convert and are then turned down by the range check.
    QTest::newRow("number beyond 32 bits")
        << "fbutton 99999999999 'A' 'B' 'C',1,DIRECT,NULL" << -1 << ButtonDefinition() << bad("99999999999");
    // The marker is recognised anywhere in the line, but the digits are expected right behind a
    // marker that starts the line. With the marker further right no digits are found, and the
    // empty text is reported as a bad number.
    QTest::newRow("indented line") << "  fbutton 3 'A' 'B' 'C',1,DIRECT,NULL" << -1 << ButtonDefinition() << bad("");
    QTest::newRow("remark mentioning the marker")
        << "Remark: fbutton 3 is spare" << -1 << ButtonDefinition() << bad("");
    QTest::newRow("letter at number position") << "fbutton x3 'A'" << -1 << ButtonDefinition() << bad("");
    QTest::newRow("marker alone") << "fbutton " << -1 << ButtonDefinition() << bad("");

    // Register words
    QTest::newRow("register 2100") << abc + QStringLiteral(",2100,DIRECT,NULL") << 4
                                   << button(true, "a", "b", "c", "b - c", 0x2100, 1, 1, true) << none;
    // The word is read as 32 bits and stored signed: 0xFFFF0001 is 4294901761, and less 4294967296
    // that is -65535.
    QTest::newRow("register with top bit") << abc + QStringLiteral(",ffff0001,DIRECT,NULL") << 4
                                           << button(true, "a", "b", "c", "b - c", -65535, 1, 1, true) << none;
    // The limit is on the value and not on the number of digits: sixteen digits with eight leading
    // zeros still fit into 32 bits, while the nine digits of 1FFFFFFFF need 33 and fail.
    QTest::newRow("register leading zeros") << abc + QStringLiteral(",00000000FFFFFFFF,DIRECT,NULL") << 4
                                            << button(true, "a", "b", "c", "b - c", -1, 1, 1, true) << none;
    // The field must hold bare hexadecimal digits. A "$" already in the file ends up doubled in
    // the message. The fields before the register word were stored by then and are kept.
    QTest::newRow("register with dollar")
        << abc + QStringLiteral(",$2100,DIRECT,NULL") << 4 << upToHint << bad("$$2100");
    QTest::newRow("register with 0x") << abc + QStringLiteral(",0x2100,DIRECT,NULL") << 4 << upToHint << bad("$0x2100");
    QTest::newRow("register with blank") << abc + QStringLiteral(", 2100,DIRECT,NULL") << 4 << upToHint
                                         << bad("$ 2100");
    QTest::newRow("register empty") << abc + QStringLiteral(",,DIRECT,NULL") << 4 << upToHint << bad("$");
    QTest::newRow("register nine digits")
        << abc + QStringLiteral(",1FFFFFFFF,DIRECT,NULL") << 4 << upToHint << bad("$1FFFFFFFF");
    QTest::newRow("register with sign") << abc + QStringLiteral(",-1,DIRECT,NULL") << 4 << upToHint << bad("$-1");
    QTest::newRow("register not hex") << abc + QStringLiteral(",21G0,DIRECT,NULL") << 4 << upToHint << bad("$21G0");

    // Fields with delimiters of the other kind, and the wrapped description
    QTest::newRow("commas inside quotes") << "fbutton 1 'a,b' 'c' 'd,e',10,DIRECT,NULL" << 1
                                          << button(true, "a,b", "c", "d,e", "c - d,e", 0x10, 1, 1, true) << none;
    // Whatever stands between the closing quote and the next comma is passed over, so " note" does
    // not become part of the register word.
    QTest::newRow("text before register comma skipped")
        << abc + QStringLiteral(" note,0200,DIRECT,NULL") << 4
        << button(true, "a", "b", "c", "b - c", 0x200, 1, 1, true) << none;
    // The hint is title, " - " and wrapped description, joined without regard to empty parts,
    // which leaves just the separator here.
    QTest::newRow("empty quoted fields") << "fbutton 1 '' '' '',1,DIRECT,NULL" << 1
                                         << button(true, "", "", "", " - ", 1, 1, 1, true) << none;
    QTest::newRow("description wrapped into hint")
        << "fbutton 2 'A' 'T' 'one\\two',1,DIRECT,NULL" << 2
        << button(true, "A", "T", "one\rtwo", "T - one\rtwo", 1, 1, 1, true) << none;
}

void TestConfGrammar::buttonLine()
{
    QFETCH(QString, line);
    QFETCH(int, number);
    QFETCH(ButtonDefinition, expected);
    QFETCH(QString, problem);

    ButtonDefinitions buttons;
    QList<ConfigProblem> problems;
    scanButtonSection(QStringList{QStringLiteral("[FunctionButtons]"), line}, buttons, problems);

    if (number >= 0) {
        compareButton(buttons[std::size_t(number)], expected);
        if (QTest::currentTestFailed())
            return;
        // A line that names one button must leave the other buttons alone, so the whole set is
        // checked after the named one.
        compareOthersUntouched(buttons, {number});
    } else {
        compareOthersUntouched(buttons, {});
    }
    if (QTest::currentTestFailed())
        return;

    if (problem.isEmpty()) {
        QCOMPARE(problems.size(), 0);
    } else {
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().lineNumber, 2);
        QCOMPARE(problems.first().line, line);
        QCOMPARE(problems.first().message, problem);
    }
}

void TestConfGrammar::clickable_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("clickable");

    // The rows show that a click needs both a known dialog kind and the comma behind it that
    // enables the button. The data kind plays no part: empty or misspelt, it still allows the
    // click.
    const QString abc = QStringLiteral("fbutton 4 'a' 'b' 'c',12,");
    QTest::newRow("direct") << abc + QStringLiteral("DIRECT,NULL") << true;
    QTest::newRow("loss control") << abc + QStringLiteral("LOSSCONTROL,FLOAT32") << true;
    QTest::newRow("empty data kind") << abc + QStringLiteral("DIRECT,") << true;
    QTest::newRow("unknown data kind") << abc + QStringLiteral("DIALOG_1,INTEGR16") << true;
    QTest::newRow("unknown button kind") << abc + QStringLiteral("DIALG_1,NULL") << false;
    QTest::newRow("button kind in small letters") << abc + QStringLiteral("dialog_1,NULL") << false;
    QTest::newRow("empty button kind") << abc + QStringLiteral(",NULL") << false;
    QTest::newRow("ends with the button kind") << abc + QStringLiteral("DIRECT") << false;
    QTest::newRow("caption only") << "fbutton 4 'a' " << false;
}

void TestConfGrammar::clickable()
{
    QFETCH(QString, line);
    QFETCH(bool, clickable);

    ButtonDefinitions buttons;
    QList<ConfigProblem> problems;
    scanButtonSection(QStringList{QStringLiteral("[FunctionButtons]"), line}, buttons, problems);
    // The button counts as in use in the rows that are not clickable too, so inUse alone does not
    // tell whether it reacts.
    QVERIFY(buttons[4].inUse);
    QCOMPARE(canBeClicked(buttons[4]), clickable);
    // Whatever stands on the line, nothing else ever can be.
    QVERIFY(!canBeClicked(buttons[5]));
}

void TestConfGrammar::sectionBounds_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("inUse");

    // Without a section header the scan starts at the first line of the file, and a line such as
    // "[Other]" still ends it, as the next row shows.
    QTest::newRow("no header: whole file")
        << linesOf("fbutton 1\nSheet Standard\nitem 'x'\nfbutton 2") << QList<int>{1, 2};
    QTest::newRow("no header, bracket line first") << linesOf("[Other]\nfbutton 1") << QList<int>();
    QTest::newRow("lines before the header are outside")
        << linesOf("fbutton 1\n[functionBUTTONS]\nfbutton 2") << QList<int>{2};
    // With the trailing blank there is no header, so the scan starts at the first line and finds
    // button 1. The same bracket line then ends the scan before button 2.
    QTest::newRow("header with trailing blank is no header")
        << linesOf("fbutton 1\n[FunctionButtons] \nfbutton 2") << QList<int>{1};
    QTest::newRow("second header ends the section")
        << linesOf("[FunctionButtons]\nfbutton 1\n[FunctionButtons]\nfbutton 2") << QList<int>{1};
    // A line ends the section if it starts with a bracket and has at least two characters. A
    // closing bracket is not required, as "[x" in the next row shows.
    QTest::newRow("bracket alone does not end it")
        << linesOf("[FunctionButtons]\nfbutton 1\n[\nfbutton 2") << QList<int>{1, 2};
    QTest::newRow("two characters end it") << linesOf("[FunctionButtons]\nfbutton 1\n[x\nfbutton 2") << QList<int>{1};
    QTest::newRow("indented bracket does not end it")
        << linesOf("[FunctionButtons]\nfbutton 1\n [Other]\nfbutton 2") << QList<int>{1, 2};
    QTest::newRow("empty and short lines skipped")
        << linesOf("[FunctionButtons]\n\nx\nfbutton 1\n\nfbutton 2") << QList<int>{1, 2};
    QTest::newRow("marker is case-sensitive") << linesOf("[FunctionButtons]\nFBUTTON 1\nfbutton 2") << QList<int>{2};
    QTest::newRow("marker needs its blank") << linesOf("[FunctionButtons]\nfbutton1\nfbutton 2") << QList<int>{2};
    QTest::newRow("parameter block inside the section")
        << linesOf("[FunctionButtons]\nfbutton 1\nSheet Standard\nitem 'A'\nfbutton 2") << QList<int>{1, 2};
    QTest::newRow("runs to the end of the file")
        << linesOf("x\n[FunctionButtons]\nfbutton 98\nfbutton 0\r\n") << QList<int>{0, 98};
}

void TestConfGrammar::sectionBounds()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, inUse);

    ButtonDefinitions buttons;
    QList<ConfigProblem> problems;
    scanButtonSection(lines, buttons, problems);

    // The indexes are collected in ascending order, so the expected lists have to be sorted by
    // button number and not by position in the file: the last row has 98 before 0 but expects {0,
    // 98}.
    QList<int> actual;
    for (int i = 0; i < kButtonCount; ++i) {
        if (buttons[std::size_t(i)].inUse)
            actual.append(i);
    }
    QCOMPARE(actual, inUse);
    // Lines that are passed over, such as short ones, parameter lines or a marker in the wrong
    // case, are not reported as problems.
    QCOMPARE(problems.size(), 0);
}

void TestConfGrammar::sampleFile()
{
    const QStringList lines = linesOf(kSample);

    QCOMPARE(parameterLabels(lines, QStringLiteral("Standard")),
             (QStringList{QStringLiteral("First value"), QStringLiteral("Second value")}));
    QCOMPARE(parameterLabels(lines, QStringLiteral("Mass Flow")), QStringList{QStringLiteral("Third value")});
    QCOMPARE(parameterLabels(lines, QStringLiteral("Trigger")), QStringList());
    QCOMPARE(parameterLabels(lines, QStringLiteral("Filling")), QStringList());

    ButtonDefinitions buttons;
    QList<ConfigProblem> problems;
    scanButtonSection(lines, buttons, problems);
    QCOMPARE(problems.size(), 0);

    compareButton(buttons[0], button(true, "Go", "Go", "Help text of button 0.", "Go - Help text of button 0.", 0x10300,
                                     1, 1, true));
    if (QTest::currentTestFailed())
        return;
    compareButton(buttons[7], button(true, "Limit", "Limit value", "First help line.\rSecond help line.",
                                     "Limit value - First help line.\rSecond help line.", 0x200, 2, 3, true));
    if (QTest::currentTestFailed())
        return;
    compareButton(buttons[8], button(true, "Spare", "Spare"));
    if (QTest::currentTestFailed())
        return;
    compareOthersUntouched(buttons, {0, 7, 8});
}

void TestConfGrammar::sameNumberTwice()
{
    // Later lines overwrite only the fields they reach. The second replaces the texts, the
    // register word and the dialog kind, but has no comma behind DIRECT, so data kind 2 and the
    // enabled state remain. The third reaches only the caption, so the hint is still the "Y - Z"
    // of the second.
    const QStringList lines{
        QStringLiteral("[FunctionButtons]"),
        QStringLiteral("fbutton 5 'A' 'B' 'C',10,DIALOG_2,INTEGER16"),
        QStringLiteral("fbutton 5 'X' 'Y' 'Z',20,DIRECT"),
        QStringLiteral("fbutton 5 'Q' "),
    };
    ButtonDefinitions buttons;
    QList<ConfigProblem> problems;
    scanButtonSection(lines, buttons, problems);

    QCOMPARE(problems.size(), 0);
    // The data kind is not reached by the later lines; the button stays enabled.
    compareButton(buttons[5], button(true, "Q", "Y", "Z", "Y - Z", 0x20, 1, 2, true));
    if (QTest::currentTestFailed())
        return;
    compareOthersUntouched(buttons, {5});
}

void TestConfGrammar::skippedLineContinuesBadConversionStops()
{
    const QStringList lines{
        QStringLiteral("Sheet Standard"),
        QStringLiteral("[FunctionButtons]"),
        QStringLiteral("fbutton 1 'A' 'B' 'C',10,DIRECT,NULL"),
        QStringLiteral("fbutton 120 'X' 'X' 'X',1,DIRECT,NULL"),
        QStringLiteral("fbutton 2 'D' 'E' 'F',zz,DIRECT,NULL"),
        QStringLiteral("fbutton 3 'G' 'H' 'I',30,DIRECT,NULL"),
        QStringLiteral("  fbutton 4 'J'"),
    };
    ButtonDefinitions buttons;
    QList<ConfigProblem> problems;
    scanButtonSection(lines, buttons, problems);

    compareButton(buttons[1], button(true, "A", "B", "C", "B - C", 0x10, 1, 1, true));
    if (QTest::currentTestFailed())
        return;
    // The register word "zz" fails after the texts and the hint were stored, so button 2 is left
    // partly filled and not enabled.
    compareButton(buttons[2], button(true, "D", "E", "F", "E - F"));
    if (QTest::currentTestFailed())
        return;
    // Button 3 has a valid line but stays untouched, because the failed conversion on the line
    // before it ended the scan. The out-of-range number 120 cost only its own line.
    compareOthersUntouched(buttons, {1, 2});
    if (QTest::currentTestFailed())
        return;

    // The indented last line would add a third problem if it were still read, so the count of two
    // confirms that the scan stopped.
    QCOMPARE(problems.size(), 2);
    QCOMPARE(problems.at(0).lineNumber, 4);
    QCOMPARE(problems.at(0).line, lines.at(3));
    QCOMPARE(problems.at(0).message, QStringLiteral("button number 120 is outside 0 to 99; line skipped"));
    QCOMPARE(problems.at(1).lineNumber, 5);
    QCOMPARE(problems.at(1).line, lines.at(4));
    QCOMPARE(problems.at(1).message, QStringLiteral("'$zz' is not a valid integer value"));
}

// Creates a core application without a GUI, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfGrammar)
#include "tst_confgrammar.moc"
