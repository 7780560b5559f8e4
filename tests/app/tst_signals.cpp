#include "support/automationclient.h"
#include "support/programprocess.h"
#include "support/simprocess.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {
constexpr int kWait = 30000;
const QString kPoll = QStringLiteral("unit=255 fn=4 addr=0x3300 count=5");
const QByteArray kGoodConfig = "Sheet Standard\nitem 'Capacity'\nitem 'Resolution'\n";
// A button number above 99 is skipped and named in the start-up report box.
const QByteArray kConfigWithProblem = kGoodConfig + "[FunctionButtons]\nfbutton 100 'Z' 'Zero' 'Z',0300,DIRECT,NULL\n";
} // namespace

// A logout, Ctrl+C or kill must end the program as File > Exit does: the
// process ends by itself, with exit code 0, after its normal shut-down.
class TestSignals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signalEndsTheProgramLikeFileExit_data();
    void signalEndsTheProgramLikeFileExit();
};

void TestSignals::initTestCase()
{
    // The program keeps a signal ignored that it was started with ignored;
    // whoever runs the tests may have left one so, and the child inherits it.
    for (const int signo : {SIGTERM, SIGINT, SIGHUP})
        QVERIFY(std::signal(signo, SIG_DFL) != SIG_ERR);
}

void TestSignals::signalEndsTheProgramLikeFileExit_data()
{
    QTest::addColumn<int>("signo");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("reportBoxOpen");
    QTest::newRow("SIGTERM") << int(SIGTERM) << 1 << false;
    QTest::newRow("SIGINT") << int(SIGINT) << 1 << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 1 << false;
    QTest::newRow("SIGTERM while the start-up report box waits") << int(SIGTERM) << 1 << true;
    QTest::newRow("SIGINT three times in a row") << int(SIGINT) << 3 << false;
    QTest::newRow("SIGHUP twice while the box waits") << int(SIGHUP) << 2 << true;
}

void TestSignals::signalEndsTheProgramLikeFileExit()
{
    QFETCH(int, signo);
    QFETCH(int, times);
    QFETCH(bool, reportBoxOpen);

    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed")}));
    ProgramProcess program;
    program.writeConfig(reportBoxOpen ? kConfigWithProblem : kGoodConfig);
    QVERIFY(program.start(sim.port()));
    AutomationClient client(program.automationSocket());
    QVERIFY2(client.connectToProgram(kWait), qPrintable(program.output()));
    // Up and polling: the address has been read, the event loop runs.
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 3, kWait);
    // The box's own label; it is there exactly while the box is.
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("visible qt_msgbox_label")),
                              reportBoxOpen ? QStringLiteral("ok 1")
                                            : QStringLiteral("error no widget named \"qt_msgbox_label\""),
                              kWait);

    // Only the normal shut-down writes the remembered address; taken away
    // now, it is back afterwards exactly when that shut-down ran.
    const QString store = program.directory() + QStringLiteral("/registry/local-machine.reg");
    QVERIFY(QFile::remove(store));

    const qint64 pid = program.process().processId();
    QVERIFY(pid > 0);
    for (int i = 0; i < times; ++i)
        QCOMPARE(::kill(pid_t(pid), signo), 0);

    QVERIFY2(program.process().waitForFinished(kWait), "the program did not end by itself");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    QFile written(store);
    QVERIFY2(written.open(QIODevice::ReadOnly), "the address was not written back");
    QVERIFY2(written.readAll().contains("IPADDR=sz:127.0.0.1"), qPrintable(program.output()));
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
