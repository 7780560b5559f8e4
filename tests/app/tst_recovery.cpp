#include "support/programprocess.h"
#include "support/simprocess.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
constexpr int kWait = 20000;
const QString kPoll = QStringLiteral("unit=255 fn=4 addr=0x3300 count=5");

// How long the program may take to poll again once the gateway can answer:
// one watchdog round (51 ticks of 50 ms and the restart's two 250 ms pauses)
// is about 3.1 s; the rest is headroom for a busy machine.
constexpr int kResumeCeilingMs = 6000;

enum class Scenario { Up, GatewayRestarted, StartedLate, ConnectionDropped, Silent };
} // namespace
Q_DECLARE_METATYPE(Scenario)

// The program and the gateway simulator as two processes, with every real
// pause and timer of the program in place; what counts is what reaches the
// simulator and that the program is still running afterwards.
class TestRecovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pollingResumes_data();
    void pollingResumes();
    void pollingGoesOnThroughFaults_data();
    void pollingGoesOnThroughFaults();
    void hostileConfigurationStillPolls_data();
    void hostileConfigurationStillPolls();

private:
    // Waits for the first poll that reached sim at or after since, and
    // returns the milliseconds from since to that poll by the simulator's
    // clock, or -1 if none came.
    static int firstPollAfter(SimProcess &sim, const QTime &since)
    {
        int resumed = -1;
        (void)QTest::qWaitFor(
            [&] {
                const QStringList polls = sim.requests(kPoll);
                for (const QString &line : polls) {
                    const int ms = msBetween(since, SimProcess::requestTime(line));
                    if (ms >= 0) {
                        resumed = ms;
                        return true;
                    }
                }
                return false;
            },
            kWait);
        return resumed;
    }
};

void TestRecovery::pollingResumes_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QStringList>("simOptions");
    QTest::newRow("gateway up") << Scenario::Up << QStringList();
    QTest::newRow("gateway stopped for 4 s and started again") << Scenario::GatewayRestarted << QStringList();
    QTest::newRow("program started 3 s before the gateway") << Scenario::StartedLate << QStringList();
    QTest::newRow("gateway closes the connection")
        << Scenario::ConnectionDropped << QStringList{QStringLiteral("--drop-after"), QStringLiteral("20")};
    QTest::newRow("silent gateway") << Scenario::Silent << QStringList{QStringLiteral("--silent")};
}

void TestRecovery::pollingResumes()
{
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, simOptions);
    simOptions << QStringLiteral("--verbose") << QStringLiteral("--fixed");

    const quint16 port = SimProcess::freePort();
    QVERIFY(port != 0);
    SimProcess sim;
    ProgramProcess program;
    int resumeMs = -1;

    switch (scenario) {
    case Scenario::Up: {
        QVERIFY(sim.start(simOptions, port));
        QVERIFY(program.start(port));
        QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 5, kWait);
        // The rate over three seconds, by the simulator's clock.
        const int before = int(sim.requests(kPoll).size());
        const QTime from = SimProcess::requestTime(sim.requests(kPoll).constLast());
        QTest::qWait(3000);
        const QStringList polls = sim.requests(kPoll);
        const int span = msBetween(from, SimProcess::requestTime(polls.constLast()));
        const double rate = 1000.0 * double(polls.size() - before) / qMax(1, span);
        qInfo("polls per second: %.2f", rate);
        // Twenty a second when nothing is in the way; a busy machine may
        // delay ticks, but a link that waits for watchdogs polls far less.
        QVERIFY2(rate > 10.0, qPrintable(QStringLiteral("%1 polls/s").arg(rate)));
        break;
    }
    case Scenario::GatewayRestarted: {
        QVERIFY(sim.start(simOptions, port));
        QVERIFY(program.start(port));
        QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 10, kWait);
        sim.stop();
        QTest::qWait(4000); // the gateway is away
        QVERIFY(sim.start(simOptions, port));
        resumeMs = firstPollAfter(sim, QTime::currentTime().addMSecs(-50));
        break;
    }
    case Scenario::StartedLate: {
        QVERIFY(program.start(port));
        QTest::qWait(3000); // nobody listens yet
        QVERIFY(sim.start(simOptions, port));
        resumeMs = firstPollAfter(sim, QTime::currentTime().addMSecs(-50));
        break;
    }
    case Scenario::ConnectionDropped: {
        QVERIFY(sim.start(simOptions, port));
        QVERIFY(program.start(port));
        // Twenty answers, the close, and then polls on a new connection.
        QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 30, kWait);
        QVERIFY(sim.connectionsAccepted() >= 2);
        const QStringList polls = sim.requests(kPoll);
        for (int i = 1; i < 30; ++i)
            resumeMs = qMax(resumeMs,
                            msBetween(SimProcess::requestTime(polls.at(i - 1)), SimProcess::requestTime(polls.at(i))));
        break;
    }
    case Scenario::Silent: {
        QVERIFY(sim.start(simOptions, port));
        QVERIFY(program.start(port));
        // Each restart makes a new connection that carries the one poll the
        // scheduler keeps on the line, 51 ticks after the one before.
        QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 3, kWait);
        const QStringList polls = sim.requests(kPoll);
        for (int i = 1; i < 3; ++i) {
            const int gap = msBetween(SimProcess::requestTime(polls.at(i - 1)), SimProcess::requestTime(polls.at(i)));
            qInfo("silent gateway: %d ms between restarts", gap);
            QVERIFY2(gap >= 2500 && gap <= kResumeCeilingMs, qPrintable(QString::number(gap)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(sim.connectionsAccepted() >= 3, kWait);
        // Now it answers again.
        sim.stop();
        QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed")}, port));
        resumeMs = firstPollAfter(sim, QTime::currentTime().addMSecs(-50));
        break;
    }
    }

    if (scenario != Scenario::Up) {
        QVERIFY2(resumeMs >= 0, "polling never resumed");
        qInfo("polling resumed after %d ms", resumeMs);
        QVERIFY2(resumeMs <= kResumeCeilingMs, qPrintable(QStringLiteral("resumed after %1 ms").arg(resumeMs)));
        // And it keeps flowing: not one poll and then another stall.
        const int polls = int(sim.requests(kPoll).size());
        QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= polls + 10, kWait);
    }
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestRecovery::pollingGoesOnThroughFaults_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::newRow("answers split in two writes") << QStringList{QStringLiteral("--split"), QStringLiteral("30")};
    QTest::newRow("two answers in one write") << QStringList{QStringLiteral("--merge")};
    QTest::newRow("garbage after an answer") << QStringList{QStringLiteral("--garbage-after"), QStringLiteral("3")};
    QTest::newRow("exception answers to every poll")
        << QStringList{QStringLiteral("--exception"), QStringLiteral("0x3300:2")};
    QTest::newRow("slow answers") << QStringList{QStringLiteral("--delay"), QStringLiteral("150")};
}

void TestRecovery::pollingGoesOnThroughFaults()
{
    QFETCH(QStringList, simOptions);
    SimProcess sim;
    ProgramProcess program;
    QVERIFY(sim.start(simOptions << QStringLiteral("--verbose") << QStringLiteral("--fixed")));
    QVERIFY(program.start(sim.port()));
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 30, kWait);
    // One connection throughout: nothing here is a reason to restart.
    QCOMPARE(sim.connectionsAccepted(), 1);
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestRecovery::hostileConfigurationStillPolls_data()
{
    QTest::addColumn<QByteArray>("config");
    QByteArray junk;
    quint32 seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        junk.append(char(seed >> 16));
    }
    QTest::newRow("binary junk") << junk;
    QByteArray many = "Sheet Standard\n";
    for (int i = 0; i < 100000; ++i)
        many += "item 'Parameter " + QByteArray::number(i) + "'\n";
    QTest::newRow("100,000 lines") << many;
    QByteArray bad = "[FunctionButtons]\n";
    for (int i = 0; i < 10000; ++i)
        bad += "fbutton " + QByteArray::number(100 + i) + " 'X' 'Y' 'Z',0200,DIRECT,NULL\n";
    QTest::newRow("10,000 bad button lines") << bad;
    QTest::newRow("one line of 1 MB") << QByteArray("Sheet Standard\nitem '" + QByteArray(1 << 20, 'x') + "'\n");
    QTest::newRow("CR-only line ends") << QByteArray(
        "Sheet Standard\ritem 'A'\r[FunctionButtons]\rfbutton 1 'Z' 'Zero' 'Z',0300,DIRECT,NULL\r");
    QTest::newRow("NUL bytes") << QByteArray("Sheet Standard\nitem 'A'\n\0\0[FunctionButtons]\n", 40);
}

void TestRecovery::hostileConfigurationStillPolls()
{
    QFETCH(QByteArray, config);
    SimProcess sim;
    ProgramProcess program;
    program.writeConfig(config);
    QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed")}));
    QVERIFY(program.start(sim.port()));
    // A report box, if any, waits for the operator; the window works on.
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 10, kWait);
    QVERIFY2(program.running(), qPrintable(program.output()));
}

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
