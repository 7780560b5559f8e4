#include "core/bus/pollpdu.h"
#include "support/corefixture.h"
#include "support/unansweredlistener.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {
constexpr int kWait = CoreFixture::Wait;

QByteArray liveAnswer(const QByteArray &request)
{
    return LoopbackGateway::answer(request, QByteArray::fromHex("040a000003e8000003840000"));
}
} // namespace

// The scheduler without a window, its clock ticked by hand, against a real
// link and a loopback gateway.
class TestPollScheduler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pollPdu_data();
    void pollPdu();
    void gridBlockOfAddress_data();
    void gridBlockOfAddress();
    void liveModuleOfAddress_data();
    void liveModuleOfAddress();
    void allModulesGoesRoundTheBlocks_data();
    void allModulesGoesRoundTheBlocks();
    void gridAnswerFindsItsModulesByItsRequest();
    void pollAnswerIsShownForWhatItAsked_data();
    void pollAnswerIsShownForWhatItAsked();
    void lateExceptionStaysOnThePanel();
    void pollGoesOutForThePageShown_data();
    void pollGoesOutForThePageShown();
    void pagesStartAndStopTheClock();
    void readyPollGoesOutWithoutWaitingForTheTick_data();
    void readyPollGoesOutWithoutWaitingForTheTick();
    void queuedRequestsGoBeforePolls();
    void scanningOffSendsOnlyQueuedRequests();
    void scanningOffWithEmptyQueueChangesNothing();
    void watchdogRestartsOnThe51stSilentTick();
    void watchdogWithoutAddressStaysAlive();
    void watchdogLetsAnUnansweredAttemptSayItself_data();
    void watchdogLetsAnUnansweredAttemptSayItself();
    void droppedPollsAreCounted();
    void frameWhileStoppedMakesReady();
    void queueLeavesOnTheCommunicationPage();
    void tickBeforeTheLinkStandsPollsWhenItDoes();
    void silenceIsSaidAfterASecond();
    void closedConnectionEndsTheWait_data();
    void closedConnectionEndsTheWait();
    void staleQueuedWriteIsDroppedByTheTick();
    void runningClockPollsAndShowsLiveData();
};

void TestPollScheduler::pollPdu_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("block");
    QTest::addColumn<QByteArray>("pdu");
    QTest::newRow("Velk0") << 2 << 0 << 0 << QByteArray::fromHex("0433000005");
    QTest::newRow("Velk3") << 2 << 3 << 0 << QByteArray::fromHex("04330f0005");
    QTest::newRow("Velk63") << 2 << 63 << 0 << QByteArray::fromHex("04343b0005");
    // The live poll reads its module whatever block the grid is at.
    QTest::newRow("Velk3, grid at block 5") << 2 << 3 << 5 << QByteArray::fromHex("04330f0005");
    QTest::newRow("grid ignores the module") << 1 << 17 << 0 << QByteArray::fromHex("0433000028");
    QTest::newRow("any other tag is the grid") << 0 << 5 << 0 << QByteArray::fromHex("0433000028");
    // Forty registers from 0x3300 + 40 k: modules 8k to 8k + 7.
    QTest::newRow("block 1, Velk8..15") << 1 << 0 << 1 << QByteArray::fromHex("0433280028");
    QTest::newRow("block 2, Velk16..23") << 1 << 0 << 2 << QByteArray::fromHex("0433500028");
    QTest::newRow("block 7, Velk56..63") << 1 << 0 << 7 << QByteArray::fromHex("0434180028");
    QTest::newRow("a block beyond 7 is block 0") << 1 << 0 << 8 << QByteArray::fromHex("0433000028");
    QTest::newRow("a negative block is block 0") << 1 << 0 << -1 << QByteArray::fromHex("0433000028");
}

void TestPollScheduler::pollPdu()
{
    QFETCH(int, tag);
    QFETCH(int, module);
    QFETCH(int, block);
    QFETCH(QByteArray, pdu);
    QCOMPARE(::pollPdu(tag, module, block).toHex(), pdu.toHex());
}

void TestPollScheduler::gridBlockOfAddress_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("block");
    QTest::newRow("0x3300") << 0x3300 << 0;
    QTest::newRow("0x3328") << 0x3328 << 1;
    QTest::newRow("0x3418") << 0x3418 << 7;
    // A live poll's register is inside a block, not at its start.
    QTest::newRow("Velk2's live registers") << 0x330A << -1;
    QTest::newRow("past the last block") << 0x3440 << -1;
    QTest::newRow("a parameter") << 0x2100 << -1;
}

void TestPollScheduler::gridBlockOfAddress()
{
    QFETCH(int, address);
    QFETCH(int, block);
    QCOMPARE(::gridBlockOfAddress(quint16(address)), block);
}

void TestPollScheduler::liveModuleOfAddress_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("module");
    QTest::newRow("Velk0") << 0x3300 << 0;
    QTest::newRow("Velk2") << 0x330A << 2;
    QTest::newRow("Velk63") << 0x343B << 63;
    QTest::newRow("inside Velk2's registers") << 0x330B << -1;
    QTest::newRow("past Velk63") << 0x3440 << -1;
    QTest::newRow("below the area") << 0x32FB << -1;
    QTest::newRow("a parameter") << 0x2100 << -1;
}

void TestPollScheduler::liveModuleOfAddress()
{
    QFETCH(int, address);
    QFETCH(int, module);
    QCOMPARE(::liveModuleOfAddress(quint16(address)), module);
    if (module >= 0)
        QCOMPARE(int(livePollAddress(module)), address);
}

void TestPollScheduler::allModulesGoesRoundTheBlocks_data()
{
    QTest::addColumn<bool>("allModules");
    QTest::addColumn<QList<int>>("firstModules"); // of ten polls in a row
    QTest::newRow("off: modules 0 to 7 alone") << false << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("on: a block a tick, round") << true << QList<int>{0, 8, 16, 24, 32, 40, 48, 56, 0, 8};
}

void TestPollScheduler::allModulesGoesRoundTheBlocks()
{
    QFETCH(bool, allModules);
    QFETCH(QList<int>, firstModules);
    CoreFixture f;
    QVERIFY(f.start(BusCore::ModbusDataPage));
    QList<int> answeredFor;
    QObject::connect(f.core.get(), &BusCore::gridAnswer, f.core.get(),
                     [&answeredFor](const QByteArray &, int first) { answeredFor.append(first); });
    f.core->setAllModules(allModules);
    for (int i = 0; i < firstModules.size(); ++i) {
        QVERIFY(f.poll->fire());
        const QByteArray request = f.waitForFrames(i + 1);
        QVERIFY(!request.isEmpty());
        // One request a tick, forty registers from the block's first.
        const quint16 address = quint16(quint8(request.at(8)) << 8 | quint8(request.at(9)));
        QCOMPARE(int(address), 0x3300 + 5 * firstModules.at(i));
        QCOMPARE(int(quint8(request.at(11))), 40);
        QVERIFY(f.answer(
            LoopbackGateway::answer(request, QByteArray(1, '\x04') + QByteArray(1, char(80)) + QByteArray(80, '\0'))));
    }
    QCOMPARE(answeredFor, firstModules);
    // Turned off, the next poll is modules 0 to 7 again, wherever it was.
    f.core->setAllModules(false);
    QVERIFY(f.poll->fire());
    const QByteArray last = f.waitForFrames(int(firstModules.size()) + 1);
    QCOMPARE(last.mid(8, 2).toHex(), QByteArray("3300"));
}

void TestPollScheduler::gridAnswerFindsItsModulesByItsRequest()
{
    CoreFixture f;
    QVERIFY(f.start(BusCore::VelkDataPage));
    f.core->moduleSelection()->select(2);
    QList<int> answeredFor;
    QObject::connect(f.core.get(), &BusCore::gridAnswer, f.core.get(),
                     [&answeredFor](const QByteArray &, int first) { answeredFor.append(first); });
    f.core->setAllModules(true);
    // A live poll goes out; the operator turns to the overview before its
    // answer comes. The answer carries Velk2's block, which is no row of
    // the grid: no cell may take it for Velk0's.
    QVERIFY(f.poll->fire());
    const QByteArray livePoll = f.waitForFrames(1);
    f.core->showPage(BusCore::ModbusDataPage);
    QVERIFY(f.answer(liveAnswer(livePoll)));
    QVERIFY(answeredFor.isEmpty());
    // An answer that answers no request we still wait for belongs to no
    // block when the grid goes round them.
    QVERIFY(f.answer(liveAnswer(livePoll)));
    QVERIFY(answeredFor.isEmpty());
}

void TestPollScheduler::pollAnswerIsShownForWhatItAsked_data()
{
    // A poll goes out on one page for Velk2; before its answer comes the
    // operator turns the page or picks another module. The answer is shown
    // for what the poll asked, wherever that is, and an answer to no poll
    // is shown nowhere.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pageAfter");
    QTest::addColumn<int>("moduleAfter");
    QTest::addColumn<int>("answers");
    QTest::addColumn<QList<int>>("liveModules");
    QTest::addColumn<int>("gridAnswers");
    const int velk = BusCore::VelkDataPage;
    const int grid = BusCore::ModbusDataPage;
    QTest::newRow("live, same module") << velk << velk << 2 << 1 << QList<int>{2} << 0;
    QTest::newRow("live, another module picked") << velk << velk << 5 << 1 << QList<int>{2} << 0;
    QTest::newRow("live, turned to the grid") << velk << grid << 2 << 1 << QList<int>{2} << 0;
    QTest::newRow("grid, turned to the live view") << grid << velk << 2 << 1 << QList<int>{} << 1;
    QTest::newRow("live, answered twice") << velk << velk << 2 << 2 << QList<int>{2} << 0;
    QTest::newRow("grid, answered twice") << grid << grid << 2 << 2 << QList<int>{} << 1;
}

void TestPollScheduler::pollAnswerIsShownForWhatItAsked()
{
    QFETCH(int, page);
    QFETCH(int, pageAfter);
    QFETCH(int, moduleAfter);
    QFETCH(int, answers);
    QFETCH(QList<int>, liveModules);
    QFETCH(int, gridAnswers);
    CoreFixture f;
    QVERIFY(f.start(page));
    f.core->moduleSelection()->select(2);
    QVERIFY(f.poll->fire());
    const QByteArray poll = f.waitForFrames(1);
    f.core->showPage(pageAfter);
    f.core->moduleSelection()->select(moduleAfter);
    for (int i = 0; i < answers; ++i)
        QVERIFY(f.answer(LoopbackGateway::answer(poll, QByteArray::fromHex("040a000003e8000003840000"))));
    QCOMPARE(f.liveModules, liveModules);
    QCOMPARE(f.grid.size(), gridAnswers);
}

void TestPollScheduler::lateExceptionStaysOnThePanel()
{
    // "No answer" is on the panel when the device's refusal comes after all:
    // the refusal is the news, and "Connected" must not cover it.
    CoreFixture f;
    f.setScan(false);
    QVERIFY(f.start());
    QVERIFY(f.core->queueRequest(153, 3, QByteArray::fromHex("0600030001")) != 0);
    QVERIFY(f.poll->fire());
    const QByteArray write = f.waitForFrames(1);
    for (int i = 0; i < BusCore::NoAnswerTicks; ++i)
        QVERIFY(f.poll->fire());
    QCOMPARE(f.status, QStringLiteral("No answer"));
    QVERIFY(f.answer(LoopbackGateway::answer(write, QByteArray::fromHex("8606"))));
    QCOMPARE(f.status, QStringLiteral("Velk3 0x0003: server device busy (exception 6)"));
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
    CoreFixture f;
    QVERIFY(f.start(page));
    f.core->moduleSelection()->select(3);

    QVERIFY(f.poll->fire());
    QVERIFY(!f.state().pollReady);
    QCOMPARE(f.state().txCount, 1);
    QCOMPARE(f.counters, QStringLiteral("TxC=1 RxC=0"));
    QCOMPARE(f.waitForFrames(1).mid(1).toHex(), expected.toHex());
    // Waiting: further ticks send nothing.
    QVERIFY(f.poll->fire());
    QCOMPARE(f.state().txCount, 1);
    QCOMPARE(f.state().silentTicks, 1);
    QCOMPARE(f.gateway.frames().size(), 1);
}

void TestPollScheduler::pagesStartAndStopTheClock()
{
    CoreFixture f;
    QVERIFY(f.start(BusCore::CommunicationPage));
    // The clock runs for the queue alone: a tick with nothing queued sends nothing.
    QVERIFY(f.poll->isActive());
    QVERIFY(!f.state().pollEnabled);
    QVERIFY(f.poll->fire());
    QCOMPARE(f.state().txCount, 0);
    QVERIFY(f.state().pollReady);
    f.core->showPage(BusCore::ModbusDataPage);
    QVERIFY(f.poll->isActive());
    QVERIFY(f.state().pollEnabled);
    // Another data page goes on with the running clock rather than restarting it.
    const int starts = f.poll->starts();
    f.core->showPage(BusCore::VelkDataPage);
    QCOMPARE(f.poll->starts(), starts);
    QCOMPARE(f.state().pollPage, int(BusCore::VelkDataPage));
    // A page the control does not have changes nothing.
    f.core->showPage(7);
    QCOMPARE(f.state().pollPage, int(BusCore::VelkDataPage));
    QVERIFY(f.poll->isActive());
    f.core->showPage(BusCore::CommunicationPage);
    QVERIFY(!f.state().pollEnabled);
    // Closing the window is what stops it for good.
    f.core->stopPolling();
    QVERIFY(!f.poll->isActive());
    QVERIFY(!f.poll->fire());
    f.core->showPage(BusCore::VelkDataPage);
    QVERIFY(!f.poll->isActive());
}

void TestPollScheduler::readyPollGoesOutWithoutWaitingForTheTick_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QByteArray>("expected"); // after the counter byte; empty: nothing sent
    const QByteArray velk = QByteArray::fromHex("0100000006ff0433000005");
    QTest::newRow("page shown, then the link comes up") << 2 << false << true << true << velk;
    QTest::newRow("page shown on a standing link") << 2 << true << true << true << velk;
    QTest::newRow("grid page, then the link")
        << 1 << false << true << true << QByteArray::fromHex("0100000006ff0433000028");
    QTest::newRow("communication page") << 0 << false << true << true << QByteArray();
    QTest::newRow("scanning off") << 2 << true << true << false << QByteArray();
    // The link would pause for want of a connection: the tick waits instead.
    QTest::newRow("no gateway") << 2 << false << false << true << QByteArray();
}

void TestPollScheduler::readyPollGoesOutWithoutWaitingForTheTick()
{
    QFETCH(int, page);
    QFETCH(bool, connectFirst);
    QFETCH(bool, listening);
    QFETCH(bool, scan);
    QFETCH(QByteArray, expected);
    CoreFixture f;
    if (!listening)
        f.gateway.close();
    f.setScan(scan);
    f.make();
    if (connectFirst)
        QVERIFY(f.waitConnected());
    f.core->showPage(page);
    if (connectFirst && !expected.isEmpty()) {
        // Before the event loop runs again, which may first paint the page.
        QVERIFY(f.gateway.peer()->waitForReadyRead(kWait));
        QCOMPARE(f.gateway.frames().size(), 1);
    }
    if (listening && !connectFirst)
        QVERIFY(f.waitConnected());

    QVERIFY(f.poll->isActive());
    QCOMPARE(f.state().pollEnabled, page != BusCore::CommunicationPage);
    QCOMPARE(f.state().txCount, expected.isEmpty() ? 0 : 1);
    QVERIFY(f.pauses.isEmpty());
    if (expected.isEmpty())
        return;
    QCOMPARE(f.waitForFrames(1).mid(1).toHex(), expected.toHex());
    QVERIFY(!f.state().pollReady);
    // The tick that follows finds the poll waiting for its answer.
    QVERIFY(f.poll->fire());
    QCOMPARE(f.state().txCount, 1);
}

void TestPollScheduler::queuedRequestsGoBeforePolls()
{
    CoreFixture f;
    QVERIFY(f.start());
    f.link->queueRequest(153, 0, QByteArray::fromHex("0601000001"));
    f.link->queueRequest(19, 0, QByteArray::fromHex("0400100001"));

    QList<quint8> tags;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(f.state().pollReady);
        QVERIFY(f.poll->fire());
        const QByteArray request = f.waitForFrames(i + 1);
        QVERIFY(!request.isEmpty());
        tags.append(quint8(request.at(1)));
        QVERIFY(f.answer(LoopbackGateway::answer(request, QByteArray::fromHex("0600"))));
    }
    QCOMPARE(tags, (QList<quint8>{153, 19, 1}));
    QCOMPARE(f.state().txCount, 3); // the two dropped polls count as sent
}

void TestPollScheduler::scanningOffSendsOnlyQueuedRequests()
{
    CoreFixture f;
    QVERIFY(f.start());
    f.setScan(false);
    f.link->queueRequest(153, 0, QByteArray::fromHex("0601000001"));

    QVERIFY(f.poll->fire());
    QCOMPARE(f.state().txCount, 1);
    QCOMPARE(f.counters, QStringLiteral("TxC=1 RxC=0"));
    QVERIFY(!f.state().pollReady);
    QCOMPARE(f.poll->interval(), 2000);
    const QByteArray request = f.waitForFrames(1);
    QCOMPARE(quint8(request.at(1)), quint8(153));

    // The answer brings the clock back to its quick pace.
    QVERIFY(f.answer(LoopbackGateway::answer(request, QByteArray::fromHex("06"))));
    QCOMPARE(f.poll->interval(), 50);
    QVERIFY(f.state().pollReady);
    QVERIFY(f.poll->fire()); // nothing left, nothing polled
    QCOMPARE(f.state().txCount, 1);
}

void TestPollScheduler::scanningOffWithEmptyQueueChangesNothing()
{
    CoreFixture f;
    QVERIFY(f.start());
    f.setScan(false);
    for (int i = 0; i < 5; ++i)
        QVERIFY(f.poll->fire());
    QCOMPARE(f.state().txCount, 0);
    QVERIFY(f.state().pollReady);
    QCOMPARE(f.state().silentTicks, 0);
    QVERIFY(f.counters.isEmpty());
    QVERIFY(f.gateway.frames().isEmpty());
}

void TestPollScheduler::watchdogRestartsOnThe51stSilentTick()
{
    CoreFixture f;
    QVERIFY(f.start());
    QVERIFY(f.poll->fire()); // the poll that will go unanswered
    f.link->queueRequest(153, 0, QByteArray::fromHex("0601000001"));
    f.pauses.clear();
    for (int i = 0; i < 50; ++i)
        QVERIFY(f.poll->fire());
    QCOMPARE(f.state().silentTicks, 50);
    // Said since the 20th tick; no restart yet.
    QCOMPARE(f.status, QStringLiteral("No answer"));
    QVERIFY(f.pauses.isEmpty());

    QVERIFY(f.poll->fire());
    // The restart says so, and that the queued write went with it.
    QCOMPARE(f.status, QStringLiteral("Restart: 1 queued request(s) dropped"));
    QVERIFY(f.log.contains(QStringLiteral("Dropped: 01 99 00 00 00 06 00 06 01 00 00 01")));
    QCOMPARE(f.pauses, (QList<int>{250, 250}));
    QVERIFY(f.link->sendQueue().isEmpty());
    QCOMPARE(f.state().silentTicks, 0);
    QVERIFY(f.state().pollReady);
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.connections(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(f.status, QStringLiteral("Connected"), kWait);
}

void TestPollScheduler::watchdogWithoutAddressStaysAlive()
{
    CoreFixture f;
    QVERIFY(f.start());
    f.link->changeAddress(QString());
    QCOMPARE(f.status, QStringLiteral("No address specified"));
    for (int round = 0; round < 2; ++round) {
        QVERIFY(f.poll->fire()); // counted, nothing sent, waits
        QVERIFY(!f.state().pollReady);
        for (int i = 0; i < 51; ++i)
            QVERIFY(f.poll->fire());
        QCOMPARE(f.status, QStringLiteral("No address specified"));
        QVERIFY(f.state().pollReady);
    }
    QCOMPARE(f.state().txCount, 2);
    QVERIFY(f.gateway.frames().isEmpty());
}

void TestPollScheduler::watchdogLetsAnUnansweredAttemptSayItself_data()
{
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("statusAfterRestart");
    QTest::addColumn<QStringList>("restartEvents");
    QTest::newRow("nothing queued") << false
                                    << QStringLiteral("ConnectError(10060) no answer to the connection request")
                                    << QStringList();
    QTest::newRow("a write queued") << true << QStringLiteral("Restart: 1 queued request(s) dropped")
                                    << QStringList{QStringLiteral("Restart: 1 queued request(s) dropped")};
}

void TestPollScheduler::watchdogLetsAnUnansweredAttemptSayItself()
{
    QFETCH(bool, queued);
    QFETCH(QString, statusAfterRestart);
    QFETCH(QStringList, restartEvents);
    // A gateway behind something that drops connection requests.
    UnansweredListener gateway;
    QVERIFY2(gateway.start(), "a full listen queue does not drop connection requests here");
    CoreFixture f;
    f.link->clientSocket()->setPort(gateway.port());
    QStringList events;
    QObject::connect(f.link.get(), &GatewayLink::linkEvent, f.link.get(),
                     [&events](const QString &text) { events.append(text); });
    QElapsedTimer attempt;
    attempt.start();
    f.make();
    QSignalSpy dropped(f.core.get(), &BusCore::requestDropped);
    f.core->showPage(BusCore::VelkDataPage);
    QVERIFY(f.poll->fire()); // goes nowhere, and waits for the link
    if (queued)
        f.link->queueRequest(153, 0, QByteArray::fromHex("0601000001"));

    // Three watchdog rounds of ticks, given much faster than real time: the
    // attempt is left to run, said once, and what waits stays queued.
    for (int i = 0; i < 3 * BusCore::SilentTickLimit; ++i)
        QVERIFY(f.poll->fire());
    const QString connecting = QStringLiteral("Connecting to 127.0.0.1 port ") + QString::number(gateway.port());
    QCOMPARE(events, QStringList{connecting});
    QCOMPARE(dropped.size(), 0);

    // Its own timeout tells the operator within seconds.
    const QString noAnswer = QStringLiteral("ConnectError(10060) no answer to the connection request");
    QTRY_COMPARE_WITH_TIMEOUT(f.status, noAnswer, 8000);
    qInfo("unanswered connection request said after %lld ms", attempt.elapsed());

    // The tick after it restarts: a queued write goes, said as ever, and the
    // next attempt belongs to the same series.
    QVERIFY(f.poll->fire());
    QCOMPARE(f.status, statusAfterRestart);
    QCOMPARE(dropped.size(), queued ? 1 : 0);

    // Requests are answered again: that attempt stands.
    gateway.open();
    const QString connected = QStringLiteral("Connected to 127.0.0.1 port ") + QString::number(gateway.port());
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(connected), kWait);
    const QStringList expected = QStringList{connecting, QStringLiteral("Error: ") + noAnswer} + restartEvents
                                 + QStringList{connected};
    QCOMPARE(events, expected);
}

void TestPollScheduler::droppedPollsAreCounted()
{
    CoreFixture f;
    QVERIFY(f.start());
    f.gateway.close();
    f.gateway.dropPeer();
    QTRY_COMPARE_WITH_TIMEOUT(f.status, QStringLiteral("Closed"), kWait);
    QVERIFY(f.poll->fire());
    QCOMPARE(f.state().txCount, 1);
    QVERIFY(!f.state().pollReady);
    QCOMPARE(f.counters, QStringLiteral("TxC=1 RxC=0"));
}

void TestPollScheduler::frameWhileStoppedMakesReady()
{
    CoreFixture f;
    QVERIFY(f.start());
    QVERIFY(f.poll->fire());
    f.core->showPage(BusCore::CommunicationPage);
    QVERIFY(!f.state().pollEnabled);
    QVERIFY(!f.state().pollReady);
    const QByteArray request = f.waitForFrames(1);
    QVERIFY(f.answer(liveAnswer(request)));
    QVERIFY(f.state().pollReady);
    QCOMPARE(f.state().rxCount, 1);
    QCOMPARE(f.poll->interval(), 50);
    // Polled for the live view, answered after it was left: still the live
    // view's, for the module polled, and none of the grid's.
    QCOMPARE(f.liveModules, QList<int>{0});
    QVERIFY(f.grid.isEmpty());
}

void TestPollScheduler::queueLeavesOnTheCommunicationPage()
{
    CoreFixture f;
    QVERIFY(f.start(BusCore::CommunicationPage));
    // "Set" of a row while the log is looked at: out at the next tick, no poll with it.
    f.core->queueParamWrite(2, 0x2102, 42);
    QVERIFY(f.poll->fire());
    const QByteArray write = f.waitForFrames(1);
    QCOMPARE(write.mid(6).toHex(' '), QByteArray("02 10 21 02 00 02 04 00 00 00 2a"));
    QCOMPARE(f.state().txCount, 1);
    QVERIFY(!f.state().pollReady);
    QVERIFY(f.answer(LoopbackGateway::answer(write, QByteArray::fromHex("1021020002"))));
    for (int i = 0; i < 5; ++i)
        QVERIFY(f.poll->fire());
    QCOMPARE(f.gateway.frames().size(), 1);
    QCOMPARE(f.state().txCount, 1);
}

void TestPollScheduler::silenceIsSaidAfterASecond()
{
    CoreFixture f;
    QVERIFY(f.start());
    QVERIFY(f.poll->fire()); // out, and the gateway keeps silent
    const QByteArray poll = f.waitForFrames(1);
    for (int i = 1; i < BusCore::NoAnswerTicks; ++i)
        QVERIFY(f.poll->fire());
    QCOMPARE(f.status, QStringLiteral("Connected"));
    QVERIFY(f.poll->fire());
    QCOMPARE(f.status, QStringLiteral("No answer"));
    // Said once, not at every tick after.
    f.status.clear();
    QVERIFY(f.poll->fire());
    QCOMPARE(f.status, QString());
    // The answer comes after all: the connection is fine again.
    QVERIFY(f.answer(LoopbackGateway::answer(poll, QByteArray::fromHex("040A000003E8000003840000"))));
    QCOMPARE(f.status, QStringLiteral("Connected"));
}

void TestPollScheduler::tickBeforeTheLinkStandsPollsWhenItDoes()
{
    // A busy machine at start-up: the first tick comes while the connection
    // attempt is still under way.
    CoreFixture f;
    f.make();
    f.core->showPage(BusCore::VelkDataPage);
    QVERIFY(f.link->clientSocket()->connecting());
    QVERIFY(f.poll->fire());
    QCOMPARE(f.state().txCount, 1); // counted, as a poll that went nowhere is
    QVERIFY(f.gateway.frames().isEmpty());
    QVERIFY(!f.state().pollReady);
    QVERIFY(f.state().awaitingLink);

    // The connection stands: the poll goes without a further tick, long
    // before a watchdog round would have restarted a good connection.
    QVERIFY(f.waitConnected());
    const QByteArray poll = f.waitForFrames(1);
    QCOMPARE(poll.mid(1).toHex(), QByteArray("0100000006ff0433000005"));
    QCOMPARE(f.state().txCount, 2);
    QVERIFY(!f.state().awaitingLink);
    QCOMPARE(f.gateway.connections(), 1);
}

void TestPollScheduler::closedConnectionEndsTheWait_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("Velk Data") << int(BusCore::VelkDataPage);
    QTest::newRow("Communication") << int(BusCore::CommunicationPage);
    QTest::newRow("scanning off") << -1;
}

void TestPollScheduler::closedConnectionEndsTheWait()
{
    QFETCH(int, page);
    CoreFixture f;
    QVERIFY(f.start(page < 0 ? int(BusCore::VelkDataPage) : page));
    // Where nothing is polled, a dialog's read is what waits for an answer.
    f.setScan(page >= 0);
    if (page != BusCore::VelkDataPage)
        f.link->queueRequest(19, 0, QByteArray::fromHex("0402000001"));
    QVERIFY(f.poll->fire()); // out, and never answered
    QVERIFY(f.waitForFrames(1).size() > 0);
    QVERIFY(!f.state().pollReady);

    // The gateway closes the connection; a "Zero" follows a moment later.
    f.gateway.dropPeer();
    QTRY_COMPARE_WITH_TIMEOUT(f.status, QStringLiteral("Closed"), kWait);
    QVERIFY(f.state().pollReady);
    f.link->queueRequest(153, 4, QByteArray::fromHex("0603000001"));

    // The next tick reconnects, for a poll or for the write itself; the
    // write leaves as soon as the link stands, long before the watchdog
    // would have emptied the queue.
    QVERIFY(f.poll->fire());
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.connections(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 2, kWait);
    QCOMPARE(f.gateway.frames().at(1).mid(6).toHex(' '), QByteArray("04 06 03 00 00 01"));
    QVERIFY(f.state().silentTicks < 5);
    QVERIFY(f.link->sendQueue().isEmpty());
}

void TestPollScheduler::staleQueuedWriteIsDroppedByTheTick()
{
    CoreFixture f;
    qint64 now = 5000000;
    f.link->setClock([&now] { return now; });
    QVERIFY(f.start());
    QVERIFY(f.poll->fire()); // a poll that stays unanswered
    f.link->queueRequest(153, 4, QByteArray::fromHex("0603000001"));
    now += GatewayLink::MaxQueueAgeMs + 1;
    // Still waiting for the poll: the tick itself says the write is gone.
    QVERIFY(f.poll->fire());
    QVERIFY(f.link->sendQueue().isEmpty());
    QCOMPARE(f.log, QStringList{QStringLiteral("Dropped: 01 99 00 00 00 06 04 06 03 00 00 01")});
    QVERIFY2(f.status.contains(QStringLiteral("dropped")), qPrintable(f.status));
    // Only the poll ever reached the gateway.
    QVERIFY(f.waitForFrames(1).size() > 0);
    QCOMPARE(quint8(f.gateway.frames().constLast().at(1)), quint8(1));
}

void TestPollScheduler::runningClockPollsAndShowsLiveData()
{
    // The real timers this time.
    LoopbackGateway gateway;
    QVERIFY(gateway.listen());
    QObject::connect(&gateway, &LoopbackGateway::dataArrived, &gateway,
                     [&gateway] { gateway.send(liveAnswer(gateway.frames().last())); });
    QTemporaryDir registry;
    qputenv("KORVANE_REGISTRY_DIR", registry.path().toLocal8Bit());
    GatewayLink link;
    link.clientSocket()->setPort(gateway.port());
    link.clientSocket()->setAddress(QStringLiteral("127.0.0.1"));
    BusCore core(&link);
    core.setScanning(true);
    QList<QByteArray> live;
    connect(&core, &BusCore::liveAnswer, this, [&live](const QByteArray &frame) { live.append(frame); });
    core.showPage(BusCore::VelkDataPage);
    QTRY_VERIFY_WITH_TIMEOUT(live.size() >= 20, kWait);
    QCOMPARE(live.last().mid(7).toHex(), QByteArray("040a000003e8000003840000"));
    QVERIFY(core.state().txCount >= core.state().rxCount);
}

QTEST_GUILESS_MAIN(TestPollScheduler)
#include "tst_pollscheduler.moc"
