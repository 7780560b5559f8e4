/*
 * Checks parseCliArguments and cliUsage with Qt Test tables. A slot ending in _data fills a table,
 * and the slot of the same name without the suffix then runs once per row, fetching the columns by
 * name. Rows hold only what a user types after the tool's name; parse adds the name and calls the
 * parser. One table expects an empty error and compares the result field by field, the second
 * expects an error containing a given text, and the third looks for words in the help text. Rows
 * share no state, so each can be run alone.
 */
#include "cli/clioptions.h"
#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"

#include <QTest>

// Columns of this type pass through Qt's meta-type system. The macro specialises a template, so it
// stands at file scope, outside the unnamed namespace and ahead of the first addColumn<Command>;
// the short alias does not exist yet here, hence the qualified name.
Q_DECLARE_METATYPE(CliOptions::Command)

namespace {
using Command = CliOptions::Command;

// Both ends are included: 4 and 10 give the seven numbers 4 to 10. If from is greater than to the
// loop never runs and the list is empty.
QList<int> moduleRange(int from, int to)
{
    QList<int> modules;
    for (int module = from; module <= to; ++module)
        modules.append(module);
    return modules;
}

// Puts a program name in front, as argv has one, so index 0 is never a user's word. An empty list
// of words therefore still reaches the parser as one element, just as when the tool is started
// with no arguments.
CliOptions parse(const QStringList &words)
{
    return parseCliArguments(QStringList{QStringLiteral("korvane-cli")} + words);
}
} // namespace

// A command line either becomes exactly what was asked for, or is refused
// with a message that names what is wrong; the tool runs nothing it refused.
class TestCliOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these slots through moc and pairs them by name, so a test and its _data slot
    // must be renamed together; otherwise the test runs without its table and QFETCH finds no
    // columns.
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void usageNamesEveryWord_data();
    void usageNamesEveryWord();
};

// Each row states the whole expected result, not just the part it is about, so it also checks that
// what was not asked for keeps its default: -1 for module, an empty list, empty strings and false.
// Values are streamed in the order of the addColumn calls and must match their types; a plain
// literal is stored as a QString.
void TestCliOptions::accepted_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("module");
    QTest::addColumn<QList<int>>("modules");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("verbose");

    // A named empty list, because a value streamed into a row needs the exact column type
    // QList<int>.
    const QList<int> none;
    QTest::newRow("save") << QStringList{QStringLiteral("save"), QStringLiteral("--module"), QStringLiteral("2"),
                                         QStringLiteral("velk2.kvp")}
                          << Command::Save << 2 << none << "velk2.kvp" << QString() << QString() << false << false
                          << false;
    // After the command, options and the file may come in either order. The command itself has to
    // come first, which a row in refused_data holds.
    QTest::newRow("options after the file")
        << QStringList{QStringLiteral("compare"), QStringLiteral("velk2.kvp"), QStringLiteral("--module"),
                       QStringLiteral("7"), QStringLiteral("--json")}
        << Command::Compare << 7 << none << "velk2.kvp" << QString() << QString() << true << false << false;
    // Module 0 is a real module and must stay distinct from -1, the value for no module given.
    QTest::newRow("first module") << QStringList{QStringLiteral("restore"), QStringLiteral("--module"),
                                                 QStringLiteral("0"), QStringLiteral("a.kvp")}
                                  << Command::Restore << 0 << none << "a.kvp" << QString() << QString() << false
                                  << false << false;
    // The upper limit is inclusive and follows kModuleCount, both in the typed word and in the
    // expected number.
    QTest::newRow("last module") << QStringList{QStringLiteral("restore"), QStringLiteral("--module"),
                                                QString::number(kModuleCount - 1), QStringLiteral("a.kvp")}
                                 << Command::Restore << kModuleCount - 1 << none << "a.kvp" << QString() << QString()
                                 << false << false << false;
    QTest::newRow("value after =") << QStringList{QStringLiteral("save"), QStringLiteral("--module=5"),
                                                  QStringLiteral("b.kvp")}
                                   << Command::Save << 5 << none << "b.kvp" << QString() << QString() << false << false
                                   << false;
    // The word after one dash must be read as one long name, not as a cluster of the one-letter
    // options m, o, d and so on.
    QTest::newRow("single dash") << QStringList{QStringLiteral("save"), QStringLiteral("-module"), QStringLiteral("6"),
                                                QStringLiteral("b.kvp")}
                                 << Command::Save << 6 << none << "b.kvp" << QString() << QString() << false << false
                                 << false;
    // Gateway and config come back as the text that was typed, with the port still part of the
    // gateway string. The row leaves out --dry-run, which compare refuses, so dryRun stays false.
    QTest::newRow("every option") << QStringList{QStringLiteral("compare"),
                                                 QStringLiteral("--module"),
                                                 QStringLiteral("1"),
                                                 QStringLiteral("--gateway"),
                                                 QStringLiteral("192.168.1.20:1502"),
                                                 QStringLiteral("--config"),
                                                 QStringLiteral("/x/K.conf"),
                                                 QStringLiteral("--json"),
                                                 QStringLiteral("--verbose"),
                                                 QStringLiteral("c.kvp")}
                                  << Command::Compare << 1 << none << "c.kvp"
                                  << "192.168.1.20:1502"
                                  << "/x/K.conf" << true << false << true;
    // The address is expected back unchanged: parsing adds no default port.
    QTest::newRow("gateway without port")
        << QStringList{QStringLiteral("save"),     QStringLiteral("--gateway"), QStringLiteral("10.0.0.5"),
                       QStringLiteral("--module"), QStringLiteral("3"),         QStringLiteral("d.kvp")}
        << Command::Save << 3 << none << "d.kvp"
        << "10.0.0.5" << QString() << false << false << false;
    QTest::newRow("restore, dry run") << QStringList{QStringLiteral("restore"), QStringLiteral("--module"),
                                                     QStringLiteral("4"), QStringLiteral("--dry-run"),
                                                     QStringLiteral("e.kvp")}
                                      << Command::Restore << 4 << none << "e.kvp" << QString() << QString() << false
                                      << true << false;
    // The list is a single argument holding a comma and a blank. 4-10 expands with both ends and
    // 12 follows, giving eight numbers, while module stays -1 because copy uses the list instead.
    QTest::newRow("copy, range and number") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                                           QStringLiteral("4-10, 12"), QStringLiteral("f.kvp")}
                                            << Command::Copy << -1 << moduleRange(4, 10) + QList<int>{12} << "f.kvp"
                                            << QString() << QString() << false << false << false;
    // A blank separates numbers as well as a comma does. The typed 5, 3, 3 becomes 3, 5: sorted
    // upwards with the repeat dropped, so a module is not listed twice.
    QTest::newRow("copy, unordered with repeats")
        << QStringList{QStringLiteral("copy"), QStringLiteral("f.kvp"), QStringLiteral("--modules"),
                       QStringLiteral("5 3,3")}
        << Command::Copy << -1 << QList<int>{3, 5} << "f.kvp" << QString() << QString() << false << false << false;
    // The typed range is written out while the expected one comes from kModuleCount, so this row
    // holds only while the count is 64. A change to the constant has to be carried over here and
    // to the rows that refuse 64.
    QTest::newRow("copy, every module") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                                       QStringLiteral("0-63"), QStringLiteral("--json"),
                                                       QStringLiteral("f.kvp")}
                                        << Command::Copy << -1 << moduleRange(0, kModuleCount - 1) << "f.kvp"
                                        << QString() << QString() << true << false << false;
    // A bare -- ends the options, so the next word is taken as the file despite its dash. The --
    // itself must not be counted as a file.
    QTest::newRow("file that looks like an option")
        << QStringList{QStringLiteral("save"), QStringLiteral("--module"), QStringLiteral("2"), QStringLiteral("--"),
                       QStringLiteral("-odd.kvp")}
        << Command::Save << 2 << none << "-odd.kvp" << QString() << QString() << false << false << false;
    // Help and version need neither a module nor a file, so the checks for those must not turn
    // these rows into errors.
    QTest::newRow("help") << QStringList{QStringLiteral("help")} << Command::Help << -1 << none << QString()
                          << QString() << QString() << false << false << false;
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Command::Help << -1 << none << QString()
                            << QString() << QString() << false << false << false;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << Command::Help << -1 << none << QString() << QString()
                        << QString() << false << false << false;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << Command::Version << -1 << none
                               << QString() << QString() << QString() << false << false << false;
}

// Runs one row. The QFETCH types must be the same as those in the addColumn calls, and the macros
// return at the first failure, so a row reports only the first field that differs.
void TestCliOptions::accepted()
{
    QFETCH(QStringList, words);
    QFETCH(Command, command);
    QFETCH(int, module);
    QFETCH(QList<int>, modules);
    QFETCH(QString, file);
    QFETCH(QString, gateway);
    QFETCH(QString, config);
    QFETCH(bool, json);
    QFETCH(bool, dryRun);
    QFETCH(bool, verbose);

    const CliOptions options = parse(words);
    // Checked before the fields so that a wrongly refused row prints the parser's own message
    // instead of a mismatch in some field.
    QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
    QCOMPARE(options.command, command);
    QCOMPARE(options.module, module);
    // The comparison includes order, so a correct set of modules in the wrong order fails.
    QCOMPARE(options.modules, modules);
    QCOMPARE(options.file, file);
    QCOMPARE(options.gateway, gateway);
    QCOMPARE(options.config, config);
    QCOMPARE(options.json, json);
    QCOMPARE(options.dryRun, dryRun);
    QCOMPARE(options.verbose, verbose);
}

// The culprit is a piece of the message, not its full text, so wording can change as long as that
// piece stays. The match is case-sensitive.
void TestCliOptions::refused_data()
{
    QTest::addColumn<QStringList>("words");
    // What the message must name, so that the person sees what to change.
    QTest::addColumn<QString>("culprit");

    // With nothing typed there is no word to quote, so the message has to say that a command is
    // what is lacking.
    QTest::newRow("nothing") << QStringList() << "command";
    QTest::newRow("unknown command") << QStringList{QStringLiteral("backup"), QStringLiteral("--module"),
                                                    QStringLiteral("2"), QStringLiteral("a.kvp")}
                                     << "backup";
    // Commands are case-sensitive, and the message must echo the word as typed; mentioning the
    // valid command save would not match.
    QTest::newRow("command in capitals") << QStringList{QStringLiteral("Save"), QStringLiteral("--module"),
                                                        QStringLiteral("2"), QStringLiteral("a.kvp")}
                                         << "Save";
    // The line is otherwise complete; it is refused only because its first word is not a command.
    QTest::newRow("option before the command")
        << QStringList{QStringLiteral("--module"), QStringLiteral("2"), QStringLiteral("save"), QStringLiteral("a.kvp")}
        << "--module";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                   QStringLiteral("2"), QStringLiteral("--force"),
                                                   QStringLiteral("a.kvp")}
                                    << "force";
    QTest::newRow("option without its value")
        << QStringList{QStringLiteral("save"), QStringLiteral("a.kvp"), QStringLiteral("--module")} << "module";
    // A switch is either present or absent. A value such as yes is refused rather than ignored, so
    // nobody can believe that =no turns it off.
    QTest::newRow("value for a switch") << QStringList{QStringLiteral("compare"), QStringLiteral("--module"),
                                                       QStringLiteral("2"), QStringLiteral("--json=yes"),
                                                       QStringLiteral("a.kvp")}
                                        << "json";

    // These three commands work on one module and have no default for it; leaving it out must not
    // quietly select module 0.
    QTest::newRow("save without --module")
        << QStringList{QStringLiteral("save"), QStringLiteral("a.kvp")} << "--module";
    QTest::newRow("compare without --module")
        << QStringList{QStringLiteral("compare"), QStringLiteral("a.kvp")} << "--module";
    QTest::newRow("restore without --module")
        << QStringList{QStringLiteral("restore"), QStringLiteral("--dry-run"), QStringLiteral("a.kvp")} << "--module";
    // In the rows for bad numbers the culprit includes single quotes, so the message must show the
    // value exactly as typed. That makes stray blanks visible. 64 is the first number past the
    // end, since counting starts at 0.
    QTest::newRow("module 64") << QStringList{QStringLiteral("save"), QStringLiteral("--module"), QStringLiteral("64"),
                                              QStringLiteral("a.kvp")}
                               << "'64'";
    // The word after --module is taken as its value even with a leading dash. Accepting it would
    // also be confused with the -1 that means no module was given.
    QTest::newRow("module -1") << QStringList{QStringLiteral("compare"), QStringLiteral("--module"),
                                              QStringLiteral("-1"), QStringLiteral("a.kvp")}
                               << "'-1'";
    // A number followed by other characters is refused whole; reading just the leading 2 would
    // restore a module nobody asked for.
    QTest::newRow("module 2x") << QStringList{QStringLiteral("restore"), QStringLiteral("--module"),
                                              QStringLiteral("2x"), QStringLiteral("a.kvp")}
                               << "'2x'";
    // Blanks around a single number are refused, although in a --modules list they separate
    // numbers. QString::toInt skips surrounding blanks, so a successful conversion alone does not
    // prove that the text is acceptable.
    QTest::newRow("module with a blank before") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                               QStringLiteral(" 2"), QStringLiteral("a.kvp")}
                                                << "' 2'";
    QTest::newRow("module with a blank after") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                              QStringLiteral("2 "), QStringLiteral("a.kvp")}
                                               << "'2 '";
    QTest::newRow("module empty") << QStringList{QStringLiteral("save"), QStringLiteral("--module"), QStringLiteral(""),
                                                 QStringLiteral("a.kvp")}
                                  << "''";
    QTest::newRow("module in hex") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                  QStringLiteral("0x2"), QStringLiteral("a.kvp")}
                                   << "'0x2'";
    // Signs are refused even where the value would be in range: only plain digits count as a
    // module number.
    QTest::newRow("module with a plus sign") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                            QStringLiteral("+2"), QStringLiteral("a.kvp")}
                                             << "'+2'";
    // This is 2 to the power of 32, plus 2. Cut down to 32 bits it would become 2, a valid module,
    // so the range check must not work on a truncated value.
    QTest::newRow("huge module") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                QStringLiteral("4294967298"), QStringLiteral("a.kvp")}
                                 << "'4294967298'";

    // --modules belongs to copy and --module to the other three commands. Using the wrong one is
    // an error even when, as in the restore row, the right one is present too.
    QTest::newRow("--modules for save") << QStringList{QStringLiteral("save"), QStringLiteral("--modules"),
                                                       QStringLiteral("3-5"), QStringLiteral("a.kvp")}
                                        << "--modules";
    QTest::newRow("--modules for restore")
        << QStringList{QStringLiteral("restore"),   QStringLiteral("--module"), QStringLiteral("2"),
                       QStringLiteral("--modules"), QStringLiteral("3"),        QStringLiteral("a.kvp")}
        << "--modules";
    QTest::newRow("--module for copy") << QStringList{QStringLiteral("copy"), QStringLiteral("--module"),
                                                      QStringLiteral("3"), QStringLiteral("a.kvp")}
                                       << "--module";
    QTest::newRow("copy without a list") << QStringList{QStringLiteral("copy"), QStringLiteral("a.kvp")} << "--modules";
    // A range whose start is above its end is neither swapped nor treated as empty; the message
    // quotes the piece as typed.
    QTest::newRow("list runs backwards") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                                        QStringLiteral("5-3"), QStringLiteral("a.kvp")}
                                         << "5-3";
    // One bad entry refuses the whole list. 12 is fine here, but copying to it alone would do less
    // than was asked.
    QTest::newRow("list beyond the last module") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                                                QStringLiteral("12, 64"), QStringLiteral("a.kvp")}
                                                 << "64";
    QTest::newRow("list with a word") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                                     QStringLiteral("3, all"), QStringLiteral("a.kvp")}
                                      << "all";
    // Separators alone hold no module number. There is no bad entry to quote, so the message names
    // the option.
    QTest::newRow("list empty") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                               QStringLiteral(" , "), QStringLiteral("a.kvp")}
                                << "--modules";

    // The first file is legitimate, so the message must point at the extra one.
    QTest::newRow("two files") << QStringList{QStringLiteral("save"), QStringLiteral("--module"), QStringLiteral("2"),
                                              QStringLiteral("a.kvp"), QStringLiteral("b.kvp")}
                               << "b.kvp";
    // Nothing was typed that could be quoted, so the message uses the placeholder FILE for what is
    // absent.
    QTest::newRow("no file") << QStringList{QStringLiteral("restore"), QStringLiteral("--module"), QStringLiteral("2")}
                             << "FILE";
    QTest::newRow("no file for copy") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                                     QStringLiteral("2-3")}
                                      << "FILE";

    // Only restore takes --dry-run. Elsewhere it is refused instead of ignored, so that nobody
    // expects a trial run and gets a real one.
    QTest::newRow("--dry-run on compare")
        << QStringList{QStringLiteral("compare"), QStringLiteral("--module"), QStringLiteral("2"),
                       QStringLiteral("--dry-run"), QStringLiteral("a.kvp")}
        << "--dry-run";
    QTest::newRow("--dry-run on save") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                      QStringLiteral("2"), QStringLiteral("--dry-run"),
                                                      QStringLiteral("a.kvp")}
                                       << "--dry-run";
    QTest::newRow("--dry-run on copy") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                                      QStringLiteral("2"), QStringLiteral("--dry-run"),
                                                      QStringLiteral("a.kvp")}
                                       << "--dry-run";

    // A repeated option is refused instead of letting the last value win, because 2 and 3 cannot
    // both be meant.
    QTest::newRow("--module twice") << QStringList{QStringLiteral("save"), QStringLiteral("--module"),
                                                   QStringLiteral("2"),    QStringLiteral("--module"),
                                                   QStringLiteral("3"),    QStringLiteral("a.kvp")}
                                    << "--module";
    // Repetition counts, not disagreement: equal values are refused as well, and the forms with a
    // blank and with = are the same option.
    QTest::newRow("--module twice, same value")
        << QStringList{QStringLiteral("restore"), QStringLiteral("--module"), QStringLiteral("2"),
                       QStringLiteral("--module=2"), QStringLiteral("a.kvp")}
        << "--module";
    QTest::newRow("--modules twice") << QStringList{QStringLiteral("copy"), QStringLiteral("--modules"),
                                                    QStringLiteral("2"),    QStringLiteral("--modules"),
                                                    QStringLiteral("3"),    QStringLiteral("a.kvp")}
                                     << "--modules";
    QTest::newRow("--gateway twice") << QStringList{QStringLiteral("compare"),  QStringLiteral("--module"),
                                                    QStringLiteral("2"),        QStringLiteral("--gateway"),
                                                    QStringLiteral("10.0.0.1"), QStringLiteral("--gateway"),
                                                    QStringLiteral("10.0.0.2"), QStringLiteral("a.kvp")}
                                     << "--gateway";
    QTest::newRow("--config twice") << QStringList{QStringLiteral("compare"), QStringLiteral("--module"),
                                                   QStringLiteral("2"),       QStringLiteral("--config"),
                                                   QStringLiteral("A.conf"),  QStringLiteral("--config"),
                                                   QStringLiteral("B.conf"),  QStringLiteral("a.kvp")}
                                    << "--config";

    // Help and version stand alone on the line. Any further word, be it a command, an option or
    // something unknown, is refused, and the culprit is the form that was typed.
    QTest::newRow("help with a command") << QStringList{QStringLiteral("help"), QStringLiteral("save")} << "help";
    QTest::newRow("--help with a word") << QStringList{QStringLiteral("--help"), QStringLiteral("x")} << "--help";
    QTest::newRow("-h with an option") << QStringList{QStringLiteral("-h"), QStringLiteral("--json")} << "-h";
    QTest::newRow("--version with an option")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--json")} << "--version";
}

void TestCliOptions::refused()
{
    QFETCH(QStringList, words);
    QFETCH(QString, culprit);

    const CliOptions options = parse(words);
    // On failure there is no error text to show, so the words that were wrongly accepted are
    // printed instead.
    QVERIFY2(!options.error.isEmpty(), qPrintable(words.join(QLatin1Char(' '))));
    QVERIFY2(options.error.contains(culprit), qPrintable(options.error));
}

// The two module options carry their placeholders because a bare --module would also be found
// inside --modules, and its own entry could then vanish from the help unnoticed. A new command or
// option needs its word added here by hand.
void TestCliOptions::usageNamesEveryWord_data()
{
    QTest::addColumn<QString>("word");
    // Every command and option parseCliArguments accepts.
    for (const char *word : {"save", "compare", "restore", "copy", "--module N", "--modules LIST", "--gateway",
                             "--config", "--json", "--dry-run", "--verbose", "--help", "--version"})
        QTest::newRow(word) << QString::fromLatin1(word);
}

// A plain substring search: it proves that each word is mentioned, not that its description is
// right. A failure prints the whole help text.
void TestCliOptions::usageNamesEveryWord()
{
    QFETCH(QString, word);
    QVERIFY2(cliUsage().contains(word), qPrintable(cliUsage()));
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
