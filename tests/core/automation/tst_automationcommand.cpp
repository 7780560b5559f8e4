/*
 * Runs rows of text lines through parseAutomationCommand and compares the result field by field,
 * and runs values through escapeAutomationValue to see that the escaped form fits on one line. A
 * good line must yield its verb and an empty error; a refused one yields Verb::Invalid and an
 * error that says why. Qt Test calls a _data slot first and then the slot of the same name once
 * per row, so the two names must stay paired and the columns must match the QFETCH types.
 */
#include "core/automation/automationcommand.h"

#include <QTest>

using Verb = AutomationCommand::Verb;
// addColumn and QFETCH carry cells by meta type, so the two enums used as columns are declared as
// such ahead of the class.
Q_DECLARE_METATYPE(AutomationCommand::Verb)
Q_DECLARE_METATYPE(Qt::Key)

class TestAutomationCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void goodLinesAreTakenApart_data();
    void goodLinesAreTakenApart();
    void badLinesAreRefusedWithAReason_data();
    void badLinesAreRefusedWithAReason();
    void valuesStayOnOneLine_data();
    void valuesStayOnOneLine();
};

// Each row states every field of the result, also those its verb leaves alone: a null string for
// name or argument, -1 for number and Qt::Key_unknown for key. A parser that left 0 in number
// would fail the "click" row.
void TestAutomationCommand::goodLinesAreTakenApart_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Verb>("verb");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("number");
    QTest::addColumn<Qt::Key>("key");

    const Qt::Key none = Qt::Key_unknown;
    QTest::newRow("click") << "click btnZero" << Verb::Click << "btnZero" << QString() << -1 << none;
    QTest::newRow("clear") << "clear edbxIpAddr" << Verb::Clear << "edbxIpAddr" << QString() << -1 << none;
    QTest::newRow("text") << "text edbxIpAddr" << Verb::Text << "edbxIpAddr" << QString() << -1 << none;
    QTest::newRow("visible") << "visible Memo1" << Verb::Visible << "Memo1" << QString() << -1 << none;
    QTest::newRow("tip") << "tip edbxValue" << Verb::Tip << "edbxValue" << QString() << -1 << none;
    QTest::newRow("type one word") << "type edbxIpAddr 10.0.0.7" << Verb::Type << "edbxIpAddr"
                                   << "10.0.0.7" << -1 << none;
    // Exactly one space after the name is the separator; the rest is the text as it stands. Here
    // two spaces follow edValue, so the argument starts with the second one and keeps the trailing
    // one: " 12 kg ".
    QTest::newRow("type keeps its spaces") << "type edValue  12 kg " << Verb::Type << "edValue"
                                           << " 12 kg " << -1 << none;
    // Only the first word of a line picks the verb, so "quit" as text to type must not end up as
    // Verb::Quit.
    QTest::newRow("type text that looks like a command") << "type edValue quit" << Verb::Type << "edValue"
                                                         << "quit" << -1 << none;
    QTest::newRow("type beyond Latin-1") << QStringLiteral("type edValue Gewicht \u2248 5 \u00b5g \U0001F600")
                                         << Verb::Type << "edValue"
                                         << QStringLiteral("Gewicht \u2248 5 \u00b5g \U0001F600") << -1 << none;
    QTest::newRow("key Return") << "key edValue Return" << Verb::Key << "edValue"
                                << "Return" << -1 << Qt::Key_Return;
    // Return and Enter are two different keys in Qt, so the one must not be taken for the other.
    QTest::newRow("key Enter") << "key edValue Enter" << Verb::Key << "edValue"
                               << "Enter" << -1 << Qt::Key_Enter;
    QTest::newRow("key Escape") << "key dlg Escape" << Verb::Key << "dlg"
                                << "Escape" << -1 << Qt::Key_Escape;
    QTest::newRow("key Backspace") << "key edValue Backspace" << Verb::Key << "edValue"
                                   << "Backspace" << -1 << Qt::Key_Backspace;
    QTest::newRow("key Tab") << "key edValue Tab" << Verb::Key << "edValue"
                             << "Tab" << -1 << Qt::Key_Tab;
    // An index counts from 0, which is why a missing one is -1 and not 0. The word itself stays in
    // argument beside the parsed number.
    QTest::newRow("tab") << "tab PageControl2 0" << Verb::Tab << "PageControl2"
                         << "0" << 0 << none;
    QTest::newRow("select") << "select cbUnit 12" << Verb::Select << "cbUnit"
                            << "12" << 12 << none;
    QTest::newRow("check on") << "check cbScan 1" << Verb::Check << "cbScan"
                              << "1" << 1 << none;
    QTest::newRow("check off") << "check cbScan 0" << Verb::Check << "cbScan"
                               << "0" << 0 << none;
    QTest::newRow("trigger") << "trigger FileSaveItem" << Verb::Trigger << "FileSaveItem" << QString() << -1 << none;
    QTest::newRow("minimize") << "minimize" << Verb::Minimize << QString() << QString() << -1 << none;
    QTest::newRow("restore") << "restore" << Verb::Restore << QString() << QString() << -1 << none;
    QTest::newRow("quit") << "quit" << Verb::Quit << QString() << QString() << -1 << none;
    // A line from a CRLF source still carries its CR once it is split at LF; left in place, it
    // would become part of the name.
    QTest::newRow("CR before the line end") << "text Memo1\r" << Verb::Text << "Memo1" << QString() << -1 << none;
    // Leading, repeated and trailing spaces are dropped for this verb, unlike the text of a type
    // line, where they count.
    QTest::newRow("extra spaces between words") << "  tab   PageControl2   1  " << Verb::Tab << "PageControl2"
                                                << "1" << 1 << none;
}

void TestAutomationCommand::goodLinesAreTakenApart()
{
    QFETCH(QString, line);
    QFETCH(Verb, verb);
    QFETCH(QString, name);
    QFETCH(QString, argument);
    QFETCH(int, number);
    QFETCH(Qt::Key, key);

    const AutomationCommand command = parseAutomationCommand(line);
    // Checked first, so a line refused by mistake prints the parser's reason instead of a bare
    // verb mismatch.
    QVERIFY2(command.error.isEmpty(), qPrintable(command.error));
    QCOMPARE(command.verb, verb);
    QCOMPARE(command.name, name);
    QCOMPARE(command.argument, argument);
    QCOMPARE(command.number, number);
    QCOMPARE(command.key, key);
}

// reasonSays is a fragment looked for inside the error, so the wording around it may change, but
// the quoted offending word and the hint may not.
void TestAutomationCommand::badLinesAreRefusedWithAReason_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reasonSays");

    QTest::newRow("empty line") << ""
                                << "empty";
    QTest::newRow("only spaces") << "   "
                                 << "empty";
    QTest::newRow("only CR") << "\r"
                             << "empty";
    QTest::newRow("unknown verb") << "press btnZero"
                                  << "unknown command \"press\"";
    QTest::newRow("verbs are lower case") << "Click btnZero"
                                          << "unknown command \"Click\"";
    QTest::newRow("click without a name") << "click"
                                          << "needs a widget name";
    QTest::newRow("click with a name of spaces") << "click   "
                                                 << "needs a widget name";
    QTest::newRow("text without a name") << "text"
                                         << "needs a widget name";
    QTest::newRow("click with more words") << "click btnZero now"
                                           << "only a widget name";
    QTest::newRow("type without a name") << "type"
                                         << "needs a widget name";
    QTest::newRow("type without text") << "type edValue"
                                       << "text to type";
    QTest::newRow("type with the separator alone") << "type edValue "
                                                   << "text to type";
    QTest::newRow("key without a key") << "key edValue"
                                       << "one more word";
    QTest::newRow("unknown key") << "key edValue F1"
                                 << "unknown key \"F1\"";
    QTest::newRow("key names are matched exactly") << "key edValue return"
                                                   << "unknown key \"return\"";
    QTest::newRow("tab without index") << "tab PageControl2"
                                       << "one more word";
    QTest::newRow("tab with a word") << "tab PageControl2 first"
                                     << "needs an index";
    // -1 stands for no number in the result, so it must not get in as a typed index.
    QTest::newRow("tab with a negative index") << "tab PageControl2 -1"
                                               << "needs an index";
    // QString::toInt alone would read "+1" as 1, so the sign has to be refused on its own.
    QTest::newRow("select with a sign") << "select cbUnit +1"
                                        << "needs an index";
    // 99999999999 is above the int limit of 2147483647 and must be refused, not wrapped to some
    // other index.
    QTest::newRow("select past int") << "select cbUnit 99999999999"
                                     << "needs an index";
    // The word count is judged before the index: "1 2" is one word too many, not a bad number.
    QTest::newRow("select with two indexes") << "select cbUnit 1 2"
                                             << "one more word";
    QTest::newRow("check with 2") << "check cbScan 2"
                                  << "0 or 1";
    QTest::newRow("check with a word") << "check cbScan on"
                                       << "0 or 1";
    QTest::newRow("trigger without a name") << "trigger"
                                            << "trigger needs an action name";
    QTest::newRow("trigger with more words") << "trigger FileSaveItem now"
                                             << "trigger takes only an action name";
    QTest::newRow("trigger is lower case") << "Trigger FileSaveItem"
                                           << "unknown command \"Trigger\"";
    QTest::newRow("quit with a name") << "quit MainForm"
                                      << "takes nothing";
    QTest::newRow("minimize with a name") << "minimize MainForm"
                                          << "takes nothing";
}

void TestAutomationCommand::badLinesAreRefusedWithAReason()
{
    QFETCH(QString, line);
    QFETCH(QString, reasonSays);
    const AutomationCommand command = parseAutomationCommand(line);
    QCOMPARE(command.verb, Verb::Invalid);
    QVERIFY2(command.error.contains(reasonSays), qPrintable(command.error));
}

void TestAutomationCommand::valuesStayOnOneLine_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "127.0.0.1"
                           << "127.0.0.1";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("line breaks") << "first\nsecond\r\nthird"
                                 << "first\\nsecond\\r\\nthird";
    // The backslash itself is doubled. Without that, C:\new would read back as C:, a line break
    // and ew, and the escaping could not be undone.
    QTest::newRow("backslash before n") << "C:\\new"
                                        << "C:\\\\new";
    QTest::newRow("beyond Latin-1") << QStringLiteral("\u2248 5 \u00b5g") << QStringLiteral("\u2248 5 \u00b5g");
}

void TestAutomationCommand::valuesStayOnOneLine()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(escapeAutomationValue(value), escaped);
    // Guards the one-line rule by itself, even for a row whose expected text was mistyped with a
    // real line break.
    QVERIFY(!escapeAutomationValue(value).contains(QLatin1Char('\n')));
}

QTEST_GUILESS_MAIN(TestAutomationCommand)
#include "tst_automationcommand.moc"
