/*
 * Starts the program against a simulator and checks what its automation socket answers, and that
 * the socket is there only on request. Tests that merely look or switch pages share one program,
 * started before them and stopped after them. Tests that need another environment, or that end the
 * program, start a pair of their own. Waiting for polls to reach the simulator serves as proof
 * that the program is in its event loop.
 */
#include "support/automationclient.h"
#include "support/programprocess.h"
#include "support/simprocess.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>

#include <memory>

namespace {
// In milliseconds, and a ceiling rather than a delay: the QTRY macros go on as soon as their
// condition holds.
constexpr int kWait = 30000;
// The text handed to requests(); the size of what comes back is taken as the number of polls so
// far.
const QString kPoll = QStringLiteral("unit=255 fn=4 addr=0x3300 count=5");
} // namespace

// The program as a process of its own, driven through its automation socket
// while it polls the simulator with all its real timers and pauses.
class TestAutomation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void listensOnlyWhenAsked_data();
    void listensOnlyWhenAsked();
    void switchesPagesAndReadsFields();
    void refusesWhatItCannotDo_data();
    void refusesWhatItCannotDo();
    void quitEndsTheProgramAsFileExitDoes();

private:
    // One program for the tests that only look and switch pages.
    std::unique_ptr<SimProcess> m_sim;
    // Members are destroyed in reverse order, so even without cleanupTestCase() the client would
    // go before the program, and the program before the simulator.
    std::unique_ptr<ProgramProcess> m_program;
    std::unique_ptr<AutomationClient> m_client;
};

// The order is forced by what each step needs from the one before: the program is given the
// simulator's port, and the client the program's socket. If a check fails here, Qt Test skips the
// test functions but still runs cleanupTestCase().
void TestAutomation::initTestCase()
{
    m_sim = std::make_unique<SimProcess>();
    QVERIFY(m_sim->start({QStringLiteral("--verbose"), QStringLiteral("--fixed")}));
    m_program = std::make_unique<ProgramProcess>();
    QVERIFY(m_program->start(m_sim->port()));
    m_client = std::make_unique<AutomationClient>(m_program->automationSocket());
    QVERIFY2(m_client->connectToProgram(kWait), qPrintable(m_program->output()));
}

void TestAutomation::cleanupTestCase()
{
    // The reverse of the start, so that nothing outlives what it talks to. Resetting an empty
    // pointer does nothing, which covers a start that broke off half way.
    m_client.reset();
    m_program.reset();
    m_sim.reset();
}

void TestAutomation::listensOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("asked");
    QTest::newRow("socket named in the environment") << true;
    QTest::newRow("no socket named") << false;
}

// Both rows need a program of their own, because the shared one was started with its socket. The
// row without a socket must prove an absence, so it first waits for a sign that start-up is over;
// a check made too early would pass for the wrong reason.
void TestAutomation::listensOnlyWhenAsked()
{
    QFETCH(bool, asked);
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed")}));
    ProgramProcess program;
    // Has to come before start(): a process gets its environment when it is launched.
    program.setAutomation(asked);
    QVERIFY(program.start(sim.port()));
    // Polls come from the event loop, and the program listens before it
    // enters the loop: once they reach the simulator, it listens if ever.
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 3, kWait);
    QVERIFY2(program.running(), qPrintable(program.output()));

    // Two separate proofs: the file is there or not, and a plain socket can connect or not. The
    // bare QLocalSocket keeps the second one independent of the client class.
    QCOMPARE(QFileInfo::exists(program.automationSocket()), asked);
    QLocalSocket probe;
    probe.connectToServer(program.automationSocket());
    QCOMPARE(probe.waitForConnected(5000), asked);
    // A connection alone does not show that commands are served, so one is sent and its answer
    // compared.
    if (asked) {
        AutomationClient client(program.automationSocket());
        QVERIFY(client.connectToProgram(kWait));
        QCOMPARE(client.command(QStringLiteral("visible MainForm")), QStringLiteral("ok 1"));
    }
}

void TestAutomation::switchesPagesAndReadsFields()
{
    // The program opens on the live data page; the address edit is on another.
    QCOMPARE(m_client->command(QStringLiteral("visible edbxIpAddr")), QStringLiteral("ok 0"));
    QCOMPARE(m_client->command(QStringLiteral("tab PageControl2 0")), QStringLiteral("ok"));
    // Asked again until it holds, so the test does not depend on the new page being visible by the
    // time "ok" arrives.
    QTRY_COMPARE_WITH_TIMEOUT(m_client->command(QStringLiteral("visible edbxIpAddr")), QStringLiteral("ok 1"), kWait);
    QCOMPARE(m_client->command(QStringLiteral("text edbxIpAddr")), QStringLiteral("ok 127.0.0.1"));
    QCOMPARE(m_client->command(QStringLiteral("visible Memo1")), QStringLiteral("ok 1"));

    // And back, so that the page switch is seen both ways.
    QCOMPARE(m_client->command(QStringLiteral("tab PageControl2 2")), QStringLiteral("ok"));
    // Going back also leaves the shared program on the page it opened with, which this test
    // expects at its start.
    QTRY_COMPARE_WITH_TIMEOUT(m_client->command(QStringLiteral("visible edbxIpAddr")), QStringLiteral("ok 0"), kWait);
    QVERIFY2(m_program->running(), qPrintable(m_program->output()));
}

// Each row pairs a command with a part of the reason it must be refused for. Most rows name a
// widget that does exist but is of the wrong kind, so the refusal has to come from the kind and
// not from a failed lookup.
void TestAutomation::refusesWhatItCannotDo_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reasonSays");
    QTest::newRow("unknown widget") << "text NoSuchWidget"
                                    << "no widget named \"NoSuchWidget\"";
    QTest::newRow("unknown command") << "press edbxIpAddr"
                                     << "unknown command";
    QTest::newRow("empty line") << ""
                                << "empty";
    QTest::newRow("click on what is no button") << "click PageControl2"
                                                << "not a button";
    QTest::newRow("page that is not there") << "tab PageControl2 7"
                                            << "no page 7";
    QTest::newRow("tab on what has no pages") << "tab MainForm 0"
                                              << "not a tab widget";
    QTest::newRow("select on what is no combo box") << "select PageControl2 0"
                                                    << "not a combo box";
    QTest::newRow("check on what cannot be checked") << "check PageControl2 1"
                                                     << "cannot be checked";
    QTest::newRow("text of what has none") << "text PageControl2"
                                           << "has no text";
    // The last two rows expect the same reason: trigger looks for actions only, so an existing
    // widget such as PageControl2 counts as not found.
    QTest::newRow("menu item that is not there") << "trigger FileCloseItem"
                                                 << "no action named \"FileCloseItem\"";
    QTest::newRow("trigger on what is no menu item") << "trigger PageControl2"
                                                     << "no action named \"PageControl2\"";
}

void TestAutomation::refusesWhatItCannotDo()
{
    QFETCH(QString, line);
    QFETCH(QString, reasonSays);
    const QString answer = m_client->command(line);
    // The "error " prefix is fixed, while the reason is only searched for, so the wording around
    // it may change without breaking the rows.
    QVERIFY2(answer.startsWith(QStringLiteral("error ")), qPrintable(answer));
    QVERIFY2(answer.contains(reasonSays), qPrintable(answer));
    // The channel stays open after a refusal, and the program runs on.
    QCOMPARE(m_client->command(QStringLiteral("visible MainForm")), QStringLiteral("ok 1"));
    QVERIFY2(m_program->running(), qPrintable(m_program->output()));
}

// Uses its own pair, since ending the shared program would take it away from the other tests.
void TestAutomation::quitEndsTheProgramAsFileExitDoes()
{
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed")}));
    ProgramProcess program;
    QVERIFY(program.start(sim.port()));
    AutomationClient client(program.automationSocket());
    QVERIFY(client.connectToProgram(kWait));
    // Three polls first, so that quit meets a program already at work and not one still starting.
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 3, kWait);

    // The answer has to get through before the socket closes, so quit is acknowledged first and
    // the end of the process is awaited separately.
    QCOMPARE(client.command(QStringLiteral("quit")), QStringLiteral("ok"));
    QVERIFY2(program.process().waitForFinished(kWait), "the program did not end");
    // Checked before the exit code, which means something only after a normal exit; a crash would
    // fail here.
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    // The server went with the program, and took its socket file along.
    QVERIFY(!QFileInfo::exists(program.automationSocket()));
}

// No GUI application is needed in this process: the windows belong to the program it starts.
QTEST_GUILESS_MAIN(TestAutomation)
#include "tst_automation.moc"
