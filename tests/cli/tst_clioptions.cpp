#include "cli/clioptions.h"
#include "core/layout/viewlayout.h"

#include <QTest>

Q_DECLARE_METATYPE(CliOptions::Command)

namespace {
using Command = CliOptions::Command;

QList<int> moduleRange(int from, int to)
{
    QList<int> modules;
    for (int module = from; module <= to; ++module)
        modules.append(module);
    return modules;
}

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
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void usageNamesEveryWord_data();
    void usageNamesEveryWord();
};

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

    const QList<int> none;
    QTest::newRow("save") << QStringList{"save", "--module", "2", "velk2.kvp"} << Command::Save << 2 << none
                          << "velk2.kvp" << QString() << QString() << false << false << false;
    QTest::newRow("options after the file")
        << QStringList{"compare", "velk2.kvp", "--module", "7", "--json"} << Command::Compare << 7 << none
        << "velk2.kvp" << QString() << QString() << true << false << false;
    QTest::newRow("first module") << QStringList{"restore", "--module", "0", "a.kvp"} << Command::Restore << 0 << none
                                  << "a.kvp" << QString() << QString() << false << false << false;
    QTest::newRow("last module") << QStringList{"restore", "--module", QString::number(kModuleCount - 1), "a.kvp"}
                                 << Command::Restore << kModuleCount - 1 << none << "a.kvp" << QString() << QString()
                                 << false << false << false;
    QTest::newRow("value after =") << QStringList{"save", "--module=5", "b.kvp"} << Command::Save << 5 << none
                                   << "b.kvp" << QString() << QString() << false << false << false;
    QTest::newRow("single dash") << QStringList{"save", "-module", "6", "b.kvp"} << Command::Save << 6 << none
                                 << "b.kvp" << QString() << QString() << false << false << false;
    QTest::newRow("every option") << QStringList{"compare",  "--module",  "1",      "--gateway", "192.168.1.20:1502",
                                                 "--config", "/x/K.conf", "--json", "--verbose", "c.kvp"}
                                  << Command::Compare << 1 << none << "c.kvp"
                                  << "192.168.1.20:1502"
                                  << "/x/K.conf" << true << false << true;
    QTest::newRow("gateway without port") << QStringList{"save", "--gateway", "10.0.0.5", "--module", "3", "d.kvp"}
                                          << Command::Save << 3 << none << "d.kvp"
                                          << "10.0.0.5" << QString() << false << false << false;
    QTest::newRow("restore, dry run") << QStringList{"restore", "--module", "4", "--dry-run", "e.kvp"}
                                      << Command::Restore << 4 << none << "e.kvp" << QString() << QString() << false
                                      << true << false;
    QTest::newRow("copy, range and number")
        << QStringList{"copy", "--modules", "4-10, 12", "f.kvp"} << Command::Copy << -1
        << moduleRange(4, 10) + QList<int>{12} << "f.kvp" << QString() << QString() << false << false << false;
    QTest::newRow("copy, unordered with repeats")
        << QStringList{"copy", "f.kvp", "--modules", "5 3,3"} << Command::Copy << -1 << QList<int>{3, 5} << "f.kvp"
        << QString() << QString() << false << false << false;
    QTest::newRow("copy, every module") << QStringList{"copy", "--modules", "0-63", "--json", "f.kvp"} << Command::Copy
                                        << -1 << moduleRange(0, kModuleCount - 1) << "f.kvp" << QString() << QString()
                                        << true << false << false;
    QTest::newRow("file that looks like an option")
        << QStringList{"save", "--module", "2", "--", "-odd.kvp"} << Command::Save << 2 << none << "-odd.kvp"
        << QString() << QString() << false << false << false;
    QTest::newRow("help") << QStringList{"help"} << Command::Help << -1 << none << QString() << QString() << QString()
                          << false << false << false;
    QTest::newRow("--help") << QStringList{"--help"} << Command::Help << -1 << none << QString() << QString()
                            << QString() << false << false << false;
    QTest::newRow("-h") << QStringList{"-h"} << Command::Help << -1 << none << QString() << QString() << QString()
                        << false << false << false;
    QTest::newRow("--version") << QStringList{"--version"} << Command::Version << -1 << none << QString() << QString()
                               << QString() << false << false << false;
}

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
    QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
    QCOMPARE(options.command, command);
    QCOMPARE(options.module, module);
    QCOMPARE(options.modules, modules);
    QCOMPARE(options.file, file);
    QCOMPARE(options.gateway, gateway);
    QCOMPARE(options.config, config);
    QCOMPARE(options.json, json);
    QCOMPARE(options.dryRun, dryRun);
    QCOMPARE(options.verbose, verbose);
}

void TestCliOptions::refused_data()
{
    QTest::addColumn<QStringList>("words");
    // What the message must name, so that the person sees what to change.
    QTest::addColumn<QString>("culprit");

    QTest::newRow("nothing") << QStringList() << "command";
    QTest::newRow("unknown command") << QStringList{"backup", "--module", "2", "a.kvp"} << "backup";
    QTest::newRow("command in capitals") << QStringList{"Save", "--module", "2", "a.kvp"} << "Save";
    QTest::newRow("option before the command") << QStringList{"--module", "2", "save", "a.kvp"} << "--module";
    QTest::newRow("unknown option") << QStringList{"save", "--module", "2", "--force", "a.kvp"} << "force";
    QTest::newRow("option without its value") << QStringList{"save", "a.kvp", "--module"} << "module";
    QTest::newRow("value for a switch") << QStringList{"compare", "--module", "2", "--json=yes", "a.kvp"} << "json";

    QTest::newRow("save without --module") << QStringList{"save", "a.kvp"} << "--module";
    QTest::newRow("compare without --module") << QStringList{"compare", "a.kvp"} << "--module";
    QTest::newRow("restore without --module") << QStringList{"restore", "--dry-run", "a.kvp"} << "--module";
    QTest::newRow("module 64") << QStringList{"save", "--module", "64", "a.kvp"} << "'64'";
    QTest::newRow("module -1") << QStringList{"compare", "--module", "-1", "a.kvp"} << "'-1'";
    QTest::newRow("module 2x") << QStringList{"restore", "--module", "2x", "a.kvp"} << "'2x'";
    QTest::newRow("module with a blank before") << QStringList{"save", "--module", " 2", "a.kvp"} << "' 2'";
    QTest::newRow("module with a blank after") << QStringList{"save", "--module", "2 ", "a.kvp"} << "'2 '";
    QTest::newRow("module empty") << QStringList{"save", "--module", "", "a.kvp"} << "''";
    QTest::newRow("module in hex") << QStringList{"save", "--module", "0x2", "a.kvp"} << "'0x2'";
    QTest::newRow("module with a plus sign") << QStringList{"save", "--module", "+2", "a.kvp"} << "'+2'";
    QTest::newRow("huge module") << QStringList{"save", "--module", "4294967298", "a.kvp"} << "'4294967298'";

    QTest::newRow("--modules for save") << QStringList{"save", "--modules", "3-5", "a.kvp"} << "--modules";
    QTest::newRow("--modules for restore")
        << QStringList{"restore", "--module", "2", "--modules", "3", "a.kvp"} << "--modules";
    QTest::newRow("--module for copy") << QStringList{"copy", "--module", "3", "a.kvp"} << "--module";
    QTest::newRow("copy without a list") << QStringList{"copy", "a.kvp"} << "--modules";
    QTest::newRow("list runs backwards") << QStringList{"copy", "--modules", "5-3", "a.kvp"} << "5-3";
    QTest::newRow("list beyond the last module") << QStringList{"copy", "--modules", "12, 64", "a.kvp"} << "64";
    QTest::newRow("list with a word") << QStringList{"copy", "--modules", "3, all", "a.kvp"} << "all";
    QTest::newRow("list empty") << QStringList{"copy", "--modules", " , ", "a.kvp"} << "--modules";

    QTest::newRow("two files") << QStringList{"save", "--module", "2", "a.kvp", "b.kvp"} << "b.kvp";
    QTest::newRow("no file") << QStringList{"restore", "--module", "2"} << "FILE";
    QTest::newRow("no file for copy") << QStringList{"copy", "--modules", "2-3"} << "FILE";

    QTest::newRow("--dry-run on compare")
        << QStringList{"compare", "--module", "2", "--dry-run", "a.kvp"} << "--dry-run";
    QTest::newRow("--dry-run on save") << QStringList{"save", "--module", "2", "--dry-run", "a.kvp"} << "--dry-run";
    QTest::newRow("--dry-run on copy") << QStringList{"copy", "--modules", "2", "--dry-run", "a.kvp"} << "--dry-run";

    QTest::newRow("--module twice") << QStringList{"save", "--module", "2", "--module", "3", "a.kvp"} << "--module";
    QTest::newRow("--module twice, same value")
        << QStringList{"restore", "--module", "2", "--module=2", "a.kvp"} << "--module";
    QTest::newRow("--modules twice") << QStringList{"copy", "--modules", "2", "--modules", "3", "a.kvp"} << "--modules";
    QTest::newRow("--gateway twice") << QStringList{"compare",  "--module",  "2",        "--gateway",
                                                    "10.0.0.1", "--gateway", "10.0.0.2", "a.kvp"}
                                     << "--gateway";
    QTest::newRow("--config twice") << QStringList{"compare", "--module", "2",      "--config",
                                                   "A.conf",  "--config", "B.conf", "a.kvp"}
                                    << "--config";

    QTest::newRow("help with a command") << QStringList{"help", "save"} << "help";
    QTest::newRow("--help with a word") << QStringList{"--help", "x"} << "--help";
    QTest::newRow("-h with an option") << QStringList{"-h", "--json"} << "-h";
    QTest::newRow("--version with an option") << QStringList{"--version", "--json"} << "--version";
}

void TestCliOptions::refused()
{
    QFETCH(QStringList, words);
    QFETCH(QString, culprit);

    const CliOptions options = parse(words);
    QVERIFY2(!options.error.isEmpty(), qPrintable(words.join(QLatin1Char(' '))));
    QVERIFY2(options.error.contains(culprit), qPrintable(options.error));
}

void TestCliOptions::usageNamesEveryWord_data()
{
    QTest::addColumn<QString>("word");
    // Every command and option parseCliArguments accepts.
    for (const char *word : {"save", "compare", "restore", "copy", "--module N", "--modules LIST", "--gateway",
                             "--config", "--json", "--dry-run", "--verbose", "--help", "--version"})
        QTest::newRow(word) << QString::fromLatin1(word);
}

void TestCliOptions::usageNamesEveryWord()
{
    QFETCH(QString, word);
    QVERIFY2(cliUsage().contains(word), qPrintable(cliUsage()));
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
