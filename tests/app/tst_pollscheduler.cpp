/*
 * Checks which request a tick of the main form's scheduler sends, when it holds back, and how it
 * recovers from silence. Most tests open the form against a loopback gateway, stop its timer
 * through holdClock and then call PollTimerTick by hand, so the number of ticks is exact. Each
 * then compares the form's counters, flags and status panels with the frames that reached the
 * gateway. Form, Velkfunc and ModBus share one state, so holdClock has to run before a test counts
 * anything. The last test leaves the timer running and checks the whole path up to the displayed
 * value.
 */
#include "app/mainform.h"
#include "app/pollpdu.h"
#include "link/modbusunit.h"
#include "platform/taggedtimer.h"
#include "support/appfixture.h"
#include "views/datashow.h"
#include "views/velkfunc.h"
#include "views/velkpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace {
constexpr int kWait = 10000;
const QByteArray kConfig = "Sheet Standard\nitem 'Gain'\n";

QByteArray liveAnswer(const QByteArray &request)
{
    // The PDU is function 4, byte count 0x0a and ten data bytes, which fill the five registers of
    // a single-module poll. The first pair, 0x000003e8, is the 1000 that the running-clock test
    // expects in GrossRow.
    return LoopbackGateway::answer(request, QByteArray::fromHex("040a000003e8000003840000"));
}
} // namespace

// The scheduler driven tick by tick: the clock itself is stopped so that only
// the ticks the test gives happen.
class TestPollScheduler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pollPdu_data();
    void pollPdu();
    void pollGoesOutForThePageShown_data();
    void pollGoesOutForThePageShown();
    void queuedRequestsGoBeforePolls();
    void scanningOffSendsOnlyQueuedRequests();
    void scanningOffWithEmptyQueueChangesNothing();
    void watchdogRestartsOnThe51stSilentTick();
    void watchdogWithoutAddressStaysAlive();
    void droppedPollsAreCounted();
    void frameWhileStoppedMakesReady();
    void runningClockPollsAndShowsLiveData();

private:
    // Stops the clock and forgets what it did so far: every poll it sent has
    // reached the gateway before the slate is wiped. False if they did not.
    // Until now only the clock has sent, and only polls it built, so the
    // last one carries the counter just before the link's present one (the
    // counter wraps, so the number of frames would not do).
    [[nodiscard]] static bool holdClock(AppFixture &app, int pageTag)
    {
        TMainForm &f = *app.form;
        f.PollTimer->stop();
        f.PollTimer->Tag = pageTag;
        // Read after the stop, so no later tick can move the counter while the wait below runs.
        const quint8 next = ModBus->transactionCounter();
        const bool settled = QTest::qWaitFor(
            [&app, next] {
                const QList<QByteArray> frames = app.gateway.frames();
                // With no frame at all, the link counts as settled only if its counter never left
                // 0, as when no address was ever given.
                if (frames.isEmpty())
                    return next == 0;
                // Both casts matter at the wrap: with next at 0, next - 1 is the int -1, and only
                // as quint8 does it become 255, the counter of the last frame.
                return quint8(frames.last().at(0)) == quint8(next - 1);
            },
            kWait);
        app.gateway.clearReceived();
        // The fields are reset but not the status panel, which keeps its old text until a tick
        // rewrites it.
        f.PollReady = true;
        f.SilentTicks = 0;
        f.TxCount = 0;
        f.RxCount = 0;
        return settled;
    }
};

void TestPollScheduler::pollPdu_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("module");
    QTest::addColumn<QByteArray>("pdu");
    // A module's block starts at 0x3300 + 5 * module and is five registers long. Module 3 gives
    // 0x330f, and module 63 gives 0x3300 + 315 = 0x343b. The grid reads 0x28 = 40 registers from
    // 0x3300, which is eight such blocks.
    QTest::newRow("Velk0") << 2 << 0 << QByteArray::fromHex("0433000005");
    QTest::newRow("Velk3") << 2 << 3 << QByteArray::fromHex("04330f0005");
    QTest::newRow("Velk63") << 2 << 63 << QByteArray::fromHex("04343b0005");
    QTest::newRow("grid ignores the module") << 1 << 17 << QByteArray::fromHex("0433000028");
    QTest::newRow("any other tag is the grid") << 0 << 5 << QByteArray::fromHex("0433000028");
}

void TestPollScheduler::pollPdu()
{
    QFETCH(int, tag);
    QFETCH(int, module);
    QFETCH(QByteArray, pdu);
    // The leading :: is needed because this slot has the same name and would hide the free
    // function under test.
    QCOMPARE(::pollPdu(tag, module).toHex(), pdu.toHex());
}

void TestPollScheduler::pollGoesOutForThePageShown_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("expected");
    // Everything after the counter byte: tag 1, length 6, unit 255, the PDU.
    QTest::newRow("Velk Data, Velk3") << 2 << QByteArray::fromHex("0100000006ff04330f0005");
    QTest::newRow("Modbus Data") << 1 << QByteArray::fromHex("0100000006ff0433000028");
}

void TestPollScheduler::pollGoesOutForThePageShown()
{
    QFETCH(int, page);
    QFETCH(QByteArray, expected);
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    f.PageControl2->setCurrentIndex(page);
    QVERIFY(holdClock(app, page));
    // Module 3 is selected for both rows: it moves the Velk Data poll to 0x330f and must leave the
    // Modbus Data poll at 0x3300.
    Velkfunc->LivePanel->ModuleSelector->setCurrentIndex(3);

    f.PollTimerTick();
    QVERIFY(!f.PollReady);
    QCOMPARE(f.TxCount, 1);
    QCOMPARE(f.StatusPanels[2]->text(), QStringLiteral("TxC=1 RxC=0"));
    QTRY_COMPARE_WITH_TIMEOUT(app.gateway.frames().size(), 1, kWait);
    // The counter byte is cut off because it depends on how many polls the clock sent before it
    // was held.
    QCOMPARE(app.gateway.frames().first().mid(1).toHex(), expected.toHex());
    // Waiting: further ticks send nothing.
    f.PollTimerTick();
    QCOMPARE(f.TxCount, 1);
    QCOMPARE(f.SilentTicks, 1);
}

void TestPollScheduler::queuedRequestsGoBeforePolls()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    QVERIFY(holdClock(app, 2));
    ModBus->QueueRequest(153, 0, QByteArray::fromHex("0601000001"));
    ModBus->QueueRequest(19, 0, QByteArray::fromHex("0400100001"));

    QList<quint8> tags;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(f.PollReady);
        f.PollTimerTick();
        QTRY_COMPARE_WITH_TIMEOUT(app.gateway.frames().size(), i + 1, kWait);
        const QByteArray request = app.gateway.frames().last();
        tags.append(quint8(request.at(1)));
        // The answer goes straight to the form instead of through the socket, so PollReady is back
        // before the next round checks it.
        f.ModBusReceive(ModBus, LoopbackGateway::answer(request, QByteArray::fromHex("0600")));
    }
    QCOMPARE(tags, (QList<quint8>{153, 19, 1}));
    QCOMPARE(f.TxCount, 3); // the two dropped polls count as sent
}

void TestPollScheduler::scanningOffSendsOnlyQueuedRequests()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    QVERIFY(holdClock(app, 2));
    Velkfunc->LivePanel->ScanCheck->setChecked(false);
    // The hand-made tick below still comes first: a timer fires only from the event loop, which
    // these checks do not run.
    QVERIFY(f.PollTimer->isActive()); // the check box click restarted the clock on this page
    ModBus->QueueRequest(153, 0, QByteArray::fromHex("0601000001"));

    f.PollTimerTick();
    QCOMPARE(f.TxCount, 1);
    QCOMPARE(f.StatusPanels[2]->text(), QStringLiteral("TxC=1 RxC=0"));
    QVERIFY(!f.PollReady);
    // With scanning off, a request on its way slows the clock to 2000 ms until its answer arrives.
    QCOMPARE(f.PollTimer->interval(), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(app.gateway.frames().size(), 1, kWait);
    QCOMPARE(quint8(app.gateway.frames().first().at(1)), quint8(153));

    // The answer brings the clock back to its quick pace.
    f.ModBusReceive(ModBus, LoopbackGateway::answer(app.gateway.frames().first(), QByteArray::fromHex("06")));
    QCOMPARE(f.PollTimer->interval(), 50);
    QVERIFY(f.PollReady);
    f.PollTimerTick(); // nothing left, nothing polled
    QCOMPARE(f.TxCount, 1);
}

void TestPollScheduler::scanningOffWithEmptyQueueChangesNothing()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    QVERIFY(holdClock(app, 2));
    Velkfunc->LivePanel->ScanCheck->setChecked(false);
    // Taken from the panel rather than written out, since holdClock zeroed the counters without
    // redrawing it.
    const QString counters = f.StatusPanels[2]->text();
    for (int i = 0; i < 5; ++i)
        f.PollTimerTick();
    QCOMPARE(f.TxCount, 0);
    QVERIFY(f.PollReady);
    // PollReady stays true when nothing was sent, so idle ticks are not silent ones and cannot add
    // up to a watchdog restart.
    QCOMPARE(f.SilentTicks, 0);
    QCOMPARE(f.StatusPanels[2]->text(), counters);
    QVERIFY(app.gateway.frames().isEmpty());
}

void TestPollScheduler::watchdogRestartsOnThe51stSilentTick()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    QVERIFY(holdClock(app, 2));
    f.PollTimerTick(); // the poll that will go unanswered
    // Queued after the poll went out, so it is still waiting when the watchdog strikes, and the
    // restart has to discard it.
    ModBus->QueueRequest(153, 0, QByteArray::fromHex("0601000001"));
    app.pauses.clear();
    // The tick that sent the poll is not silent. These 50 bring SilentTicks to 50 without a
    // restart, and the next one triggers it.
    for (int i = 0; i < 50; ++i)
        f.PollTimerTick();
    QCOMPARE(f.SilentTicks, 50);
    QCOMPARE(f.StatusPanels[0]->text(), QStringLiteral("Connected"));
    QVERIFY(app.pauses.isEmpty());

    f.PollTimerTick();
    QCOMPARE(f.StatusPanels[0]->text(), QStringLiteral("Restart"));
    QCOMPARE(app.pauses, (QList<int>{250, 250}));
    QVERIFY(ModBus->sendQueue().isEmpty());
    QCOMPARE(f.SilentTicks, 0);
    QVERIFY(f.PollReady);
    // The first connection is the one made at start-up, the second comes from the restart.
    QTRY_COMPARE_WITH_TIMEOUT(app.gateway.connections(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanels[0]->text(), QStringLiteral("Connected"), kWait);
}

void TestPollScheduler::watchdogWithoutAddressStaysAlive()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    TMainForm &f = *app.form;
    f.show();
    QVERIFY(holdClock(app, 2));
    f.edbxIpAddr->clear();
    QCOMPARE(f.StatusPanels[0]->text(), QStringLiteral("No address specified"));
    // The second round shows that a restart without an address leaves the scheduler able to start
    // over. Each round is one counted poll and 51 silent ticks, hence TxCount 2 at the end.
    for (int round = 0; round < 2; ++round) {
        f.PollTimerTick(); // counted, nothing sent, waits
        QVERIFY(!f.PollReady);
        for (int i = 0; i < 51; ++i)
            f.PollTimerTick();
        QCOMPARE(f.StatusPanels[0]->text(), QStringLiteral("No address specified"));
        QVERIFY(f.PollReady);
    }
    QCOMPARE(f.TxCount, 2);
}

void TestPollScheduler::droppedPollsAreCounted()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    QVERIFY(holdClock(app, 2));
    app.gateway.close();
    app.gateway.dropPeer();
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanels[0]->text(), QStringLiteral("Closed"), kWait);
    // Nothing can leave on the closed link, yet the tick counts a poll and clears PollReady, just
    // as it does without an address.
    f.PollTimerTick();
    QCOMPARE(f.TxCount, 1);
    QVERIFY(!f.PollReady);
    QCOMPARE(f.StatusPanels[2]->text(), QStringLiteral("TxC=1 RxC=0"));
}

void TestPollScheduler::frameWhileStoppedMakesReady()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    QVERIFY(holdClock(app, 2));
    f.PollTimerTick();
    // Page 0 stops the clock while the answer is outstanding, so only the arriving frame, not a
    // tick, can set PollReady again.
    f.PageControl2->setCurrentIndex(0);
    QVERIFY(!f.PollTimer->isActive());
    QVERIFY(!f.PollReady);
    QTRY_COMPARE_WITH_TIMEOUT(app.gateway.frames().size(), 1, kWait);
    app.gateway.send(liveAnswer(app.gateway.frames().first()));
    QTRY_VERIFY_WITH_TIMEOUT(f.PollReady, kWait);
    QCOMPARE(f.RxCount, 1);
    QCOMPARE(f.PollTimer->interval(), 50);
}

void TestPollScheduler::runningClockPollsAndShowsLiveData()
{
    AppFixture app(kConfig);
    // Connected before the form exists, so that even the first poll gets an answer. Taking the
    // last frame is enough because the scheduler waits for an answer before it polls again.
    QObject::connect(&app.gateway, &LoopbackGateway::dataArrived, &app.gateway, [&app] {
        const QByteArray request = app.gateway.frames().last();
        app.gateway.send(liveAnswer(request));
    });
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    QTRY_VERIFY_WITH_TIMEOUT(f.RxCount >= 20, kWait);
    QCOMPARE(Velkfunc->LivePanel->GrossRow->edbxValue->text(), QStringLiteral("1000"));
    QVERIFY(Velkfunc->LivePanel->CounterEdit->text().toInt() >= 20);
    // A poll is counted when it goes out and its answer only later, so RxCount may trail TxCount
    // by the one still on its way.
    QVERIFY(f.TxCount >= f.RxCount);
}

// These tests create real widgets in their own process, so they need the full application object
// that QTEST_MAIN sets up.
QTEST_MAIN(TestPollScheduler)
#include "tst_pollscheduler.moc"
