/*
 * Checks how command-line arguments become a request to run, show help, show the version or
 * refuse. Two table tests call parseCommandLine() directly with a fixed version text and compare
 * the action, the text and the recording options. A third starts the real program with no display
 * configured and checks exit code and output, which shows that these answers come before anything
 * that needs a window.
 */
#include "core/startup/commandline.h"
#include "support/testpaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Action = CommandLineRequest::Action;
// Lets the enum be used as a column type in the test tables.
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

// The first entry of each list is the program's own name, in several forms, and must never count
// as an argument. The last column is a part of the expected text, so the wording around it may
// change freely.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing") << QStringList{QStringLiteral("/usr/bin/korvane")} << Action::Run << "";
    QTest::newRow("--help") << QStringList{QStringLiteral("/usr/bin/korvane"), QStringLiteral("--help")}
                            << Action::ShowHelp << "Usage: korvane";
    QTest::newRow("-h") << QStringList{QStringLiteral("korvane"), QStringLiteral("-h")} << Action::ShowHelp
                        << "--version";
    QTest::newRow("help names the configuration")
        << QStringList{QStringLiteral("korvane"), QStringLiteral("--help")} << Action::ShowHelp << "/etc/xdg/Korvane";
    QTest::newRow("--version") << QStringList{QStringLiteral("./korvane"), QStringLiteral("--version")}
                               << Action::ShowVersion << "korvane 9.8\n";
    QTest::newRow("-v") << QStringList{QStringLiteral("korvane"), QStringLiteral("-v")} << Action::ShowVersion
                        << "korvane 9.8";
    // The toolkit handles this option itself, but the parser still has to know that it takes a
    // value; otherwise "offscreen" would be refused as a stray argument.
    QTest::newRow("toolkit option passes")
        << QStringList{QStringLiteral("korvane"), QStringLiteral("-platform"), QStringLiteral("offscreen")}
        << Action::Run << "";
    // Here -reverse takes no value while -style does, so -style must not be swallowed as the value
    // of -reverse.
    QTest::newRow("toolkit flag passes") << QStringList{QStringLiteral("korvane"), QStringLiteral("-reverse"),
                                                        QStringLiteral("-style"), QStringLiteral("Fusion")}
                                         << Action::Run << "";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("korvane"), QStringLiteral("--frobnicate")}
                                    << Action::Refuse << "Unknown option 'frobnicate'";
    QTest::newRow("unknown short option")
        << QStringList{QStringLiteral("korvane"), QStringLiteral("-x")} << Action::Refuse << "Unknown option 'x'";
    // The program takes no plain arguments, so even a likely file name is refused and named in the
    // message.
    QTest::newRow("stray argument") << QStringList{QStringLiteral("korvane"), QStringLiteral("Korvane.conf")}
                                    << Action::Refuse << "unexpected argument 'Korvane.conf'";
    QTest::newRow("option missing its value") << QStringList{QStringLiteral("korvane"), QStringLiteral("-platform")}
                                              << Action::Refuse << "Missing value after";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const CommandLineRequest request = parseCommandLine(arguments, QStringLiteral("9.8"));
    // QTEST compares with the column of that name in the current row, so the column needs no
    // QFETCH.
    QTEST(request.action, "action");
    QVERIFY2(request.text.contains(says), qPrintable(request.text));
    // A substring check cannot show that nothing more is said, so a request to run is also
    // required to carry no text.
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

    QTest::newRow("none") << QStringList{QStringLiteral("korvane")} << Action::Run << "" << false << "";
    QTest::newRow("file") << QStringList{QStringLiteral("korvane"), QStringLiteral("--record-log"),
                                         QStringLiteral("shift.log")}
                          << Action::Run << "shift.log" << false << "";
    // With the equals form the rest of the argument is the path, and the blank in it must survive.
    QTest::newRow("file with =") << QStringList{QStringLiteral("korvane"), QStringLiteral("--record-log=/tmp/a b.log")}
                                 << Action::Run << "/tmp/a b.log" << false << "";
    // The polls option comes first here: whether it has its partner can be judged only after all
    // arguments are read.
    QTest::newRow("with polls") << QStringList{QStringLiteral("korvane"), QStringLiteral("--record-polls"),
                                               QStringLiteral("--record-log"), QStringLiteral("x.log")}
                                << Action::Run << "x.log" << true << "";
    QTest::newRow("file missing") << QStringList{QStringLiteral("korvane"), QStringLiteral("--record-log")}
                                  << Action::Refuse << "" << false << "Missing value after '--record-log'";
    // Unlike the row above, a value is present but empty. The general parser accepts that, so it
    // needs a check and a message of its own.
    QTest::newRow("empty file") << QStringList{QStringLiteral("korvane"), QStringLiteral("--record-log=")}
                                << Action::Refuse << "" << false << "--record-log needs a file";
    // Asking for polls without a log file is refused instead of being silently ignored.
    QTest::newRow("polls alone") << QStringList{QStringLiteral("korvane"), QStringLiteral("--record-polls")}
                                 << Action::Refuse << "" << true << "--record-polls goes with --record-log FILE";
    QTest::newRow("help names them") << QStringList{QStringLiteral("korvane"), QStringLiteral("--help")}
                                     << Action::ShowHelp << "" << false << "--record-log <file>";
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
    // Path and polls are compared only when the program would run; in the other rows those two
    // columns have no effect.
    if (request.action == Action::Run) {
        QCOMPARE(request.recordLogPath, path);
        QCOMPARE(request.recordPolls, polls);
    }
}

// These arguments go to the real program, so the lists leave out the program name that the tables
// above include.
void TestCommandLine::withoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << "Usage: korvane"
                            << "";
    // The version macro is joined to the literal at compile time, so the row follows the version
    // the test was built with.
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("korvane " KORVANE_VERSION) << "";
    // A refusal ends with exit code 2 and speaks on standard error, while help and version end
    // with 0 on standard output.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << ""
                                    << "Unknown option 'bogus'";
}

void TestCommandLine::withoutADisplay()
{
    QFETCH(QStringList, arguments);
    // The program starts in an empty directory, so it finds no files there that could change the
    // result.
    QTemporaryDir empty;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test may itself run inside a desktop session. Without removing these the program would
    // inherit a display, and the test would prove nothing.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(empty.path());
    program.start(TestPaths::program(), arguments);
    QVERIFY(program.waitForFinished(60000));
    // Checked before the exit code, which has no meaning after a crash.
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
    // A refusal must leave standard output empty, so that scripts reading it do not take an error
    // for an answer.
    if (out.isEmpty())
        QVERIFY(stdOut.isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
