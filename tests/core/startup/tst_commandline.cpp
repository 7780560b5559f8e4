#include "core/startup/commandline.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Action = CommandLineRequest::Action;
Q_DECLARE_METATYPE(CommandLineRequest::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void recordOptions_data();
    void recordOptions();
    void withoutADisplay_data();
    void withoutADisplay();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing") << QStringList{"/usr/bin/korvane"} << Action::Run << "";
    QTest::newRow("--help") << QStringList{"/usr/bin/korvane", "--help"} << Action::ShowHelp << "Usage: korvane";
    QTest::newRow("-h") << QStringList{"korvane", "-h"} << Action::ShowHelp << "--version";
    QTest::newRow("help names the configuration")
        << QStringList{"korvane", "--help"} << Action::ShowHelp << "/etc/xdg/Korvane";
    QTest::newRow("--version") << QStringList{"./korvane", "--version"} << Action::ShowVersion << "korvane 9.8\n";
    QTest::newRow("-v") << QStringList{"korvane", "-v"} << Action::ShowVersion << "korvane 9.8";
    QTest::newRow("toolkit option passes") << QStringList{"korvane", "-platform", "offscreen"} << Action::Run << "";
    QTest::newRow("toolkit flag passes") << QStringList{"korvane", "-reverse", "-style", "Fusion"} << Action::Run << "";
    QTest::newRow("unknown option") << QStringList{"korvane", "--frobnicate"} << Action::Refuse
                                    << "Unknown option 'frobnicate'";
    QTest::newRow("unknown short option") << QStringList{"korvane", "-x"} << Action::Refuse << "Unknown option 'x'";
    QTest::newRow("stray argument") << QStringList{"korvane", "Korvane.conf"} << Action::Refuse
                                    << "unexpected argument 'Korvane.conf'";
    QTest::newRow("option missing its value")
        << QStringList{"korvane", "-platform"} << Action::Refuse << "Missing value after";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const CommandLineRequest request = parseCommandLine(arguments, QStringLiteral("9.8"));
    QTEST(request.action, "action");
    QVERIFY2(request.text.contains(says), qPrintable(request.text));
    if (request.action == Action::Run)
        QVERIFY(request.text.isEmpty());
}

void TestCommandLine::recordOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("polls");
    QTest::addColumn<QString>("says");

    QTest::newRow("none") << QStringList{"korvane"} << Action::Run << "" << false << "";
    QTest::newRow("file") << QStringList{"korvane", "--record-log", "shift.log"} << Action::Run << "shift.log" << false
                          << "";
    QTest::newRow("file with =") << QStringList{"korvane", "--record-log=/tmp/a b.log"} << Action::Run << "/tmp/a b.log"
                                 << false << "";
    QTest::newRow("with polls") << QStringList{"korvane", "--record-polls", "--record-log", "x.log"} << Action::Run
                                << "x.log" << true << "";
    QTest::newRow("file missing") << QStringList{"korvane", "--record-log"} << Action::Refuse << "" << false
                                  << "Missing value after '--record-log'";
    QTest::newRow("empty file") << QStringList{"korvane", "--record-log="} << Action::Refuse << "" << false
                                << "--record-log needs a file";
    QTest::newRow("polls alone") << QStringList{"korvane", "--record-polls"} << Action::Refuse << "" << true
                                 << "--record-polls goes with --record-log FILE";
    QTest::newRow("help names them") << QStringList{"korvane", "--help"} << Action::ShowHelp << "" << false
                                     << "--record-log <file>";
}

void TestCommandLine::recordOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    QFETCH(bool, polls);
    QFETCH(QString, says);
    const CommandLineRequest request = parseCommandLine(arguments, QStringLiteral("9.8"));
    QTEST(request.action, "action");
    QVERIFY2(request.text.contains(says), qPrintable(request.text));
    if (request.action == Action::Run) {
        QCOMPARE(request.recordLogPath, path);
        QCOMPARE(request.recordPolls, polls);
    }
}

void TestCommandLine::withoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: korvane"
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringLiteral("korvane " KORVANE_VERSION) << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "Unknown option 'bogus'";
}

void TestCommandLine::withoutADisplay()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir empty;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(empty.path());
    program.start(QStringLiteral(KORVANE_PATH), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QTEST(program.exitCode(), "exitCode");
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // Neither the display check nor the window was reached.
    QVERIFY(!stdErr.contains(QStringLiteral("no display")));
    if (out.isEmpty())
        QVERIFY(stdOut.isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
