/*
 * Drives a GatewayLink over real loopback TCP connections and checks what it writes, what it hands
 * back and what it tells the operator. Requests go out at once or wait in a queue, answers are cut
 * out of the byte stream and matched to their requests, and each tracked request ends in one
 * outcome. LinkFixture joins gateway, link and recorders, and a test normally calls connectNow
 * before anything else. Socket events arrive through the event loop, so their results are waited
 * for with the QTRY macros, while results due inside a call are compared directly.
 */
#include "core/link/gatewaylink.h"
#include "core/platform/pause.h"
#include "core/settings/addressstore.h"
#include "core/settings/registry.h"
#include "support/loopbackgateway.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Upper limit in milliseconds for one wait. The waits end as soon as their condition holds, so the
// generous value costs time only when a test fails.
constexpr int kWait = 10000;

// What a status panel bound to the link shows: the last text it said.
QString shown(const QSignalSpy &status)
{
    return status.isEmpty() ? QString() : status.last().at(0).toString();
}

// The status panel is bound from here on, as the window does once shown.
void startConnection(GatewayLink &link, QSignalSpy &status)
{
    // Cleared before the call, so texts from earlier attempts cannot be mistaken for the answer to
    // this one, and tests may count the entries afterwards.
    status.clear();
    link.startConnection();
}
} // namespace

// A link wired to a loopback gateway, recording what it hands out.
struct LinkFixture
{
    LoopbackGateway gateway;
    GatewayLink link;
    // Members are initialised in the order they are declared, so the spy has to stay below the
    // link whose address it takes.
    QSignalSpy status{&link, &GatewayLink::statusChanged};
    QList<QByteArray> sent;
    QList<QByteArray> receivedFrames;

    LinkFixture()
    {
        // Installed on construction and not in connectNow, so tests that never connect can also
        // check that no frame was reported as sent.
        link.setOnSend([this](GatewayLink *, const QByteArray &f) { sent.append(f); });
    }

    bool connectNow()
    {
        // Listening comes first because the port handed to the link below is read from the
        // listening gateway.
        if (!gateway.listen())
            return false;
        // Address and port have to be in place before setOnReceive, since installing a receive
        // handler already starts a connection attempt.
        link.clientSocket()->setAddress(QStringLiteral("127.0.0.1"));
        link.clientSocket()->setPort(gateway.port());
        link.setOnReceive([this](GatewayLink *, const QByteArray &f) { receivedFrames.append(f); });
        startConnection(link, status);
        // The socket becomes active only while events are processed, which this wait does. A false
        // result means that no connection came about in time, so callers wrap connectNow in
        // QVERIFY.
        return QTest::qWaitFor([this] { return link.clientSocket()->active(); }, kWait);
    }
};

namespace {
// Messages of the link's logging category while it lives.
QStringList *g_linkMessages = nullptr;
// The handler that was installed before, to be passed everything that is not the link's and to be
// put back afterwards. It is a global because a Qt message handler is a plain function and cannot
// carry state of its own.
QtMessageHandler g_previousHandler = nullptr;

// Keeps messages of the category "korvane.link" while a list is set and forwards the others. The
// category is a C string that may be null, hence the check, and wrapping it in a QByteArray
// compares the characters instead of the pointers.
void keepLinkMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_linkMessages && context.category && QByteArray(context.category) == "korvane.link")
        g_linkMessages->append(text);
    else if (g_previousHandler)
        g_previousHandler(type, context, text);
}
} // namespace

// Qt Test runs initTestCase once and init and cleanup around every data row, so what init resets
// is fresh for each row. The registry directory and the second gateway are shared by all tests.
class TestGatewayLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectionEventsInTheLoggingCategory_data();
    void connectionEventsInTheLoggingCategory();
    void initTestCase();
    void init();
    void cleanup();

    void sendRequestFramesAndCounts();
    void counterWrapsAfter256Frames();
    void queuedFramesShareTheCounterAndGoFirst();
    void sendNextQueued();
    void notConnectedDropsRequest();
    void notConnectedSendNextQueuedKeepsQueue();
    void splitAndMergedResponses();
    void dropInMidFrameDiscardsThePiece();
    void garbageIsDeliveredAsOneBlock();
    void unfinishedAnswerIsHandedOnAfterASilence_data();
    void unfinishedAnswerIsHandedOnAfterASilence();
    void answerSplitByAShortPauseArrivesWhole();
    void statusTexts_data();
    void statusTexts();
    void errorTextsSayTheReason_data();
    void errorTextsSayTheReason();
    void emptyAddressSaysSoAndRetries();
    void peerCloseShowsClosed();
    void restartEmptiesQueueAndReconnects();
    void addressChangeReconnects();
    void gatewayPortFromEnvironment_data();
    void gatewayPortFromEnvironment();
    void pendingAttemptRules();
    void connectionMadeBeforeThePanelIsShownAtOnce();
    void clearedHandlersHearNothing();
    void answersFindTheirRequest_data();
    void answersFindTheirRequest();
    void framesOfOneTagInFlightCarryDistinctCounters();
    void fullQueueRefusesAndSaysSo();
    void staleQueuedFramesAreDropped_data();
    void staleQueuedFramesAreDropped();
    void closedConnectionVoidsWhatWasWritten();
    void everyRequestEndsInOneOutcome_data();
    void everyRequestEndsInOneOutcome();
    void queuedFramesNeverReachAnotherGateway();

private:
    // Lengths in milliseconds of the pauses asked for since init, in order. Tests that look at one
    // step only clear the list just before it.
    QList<int> m_pauses;
    QTemporaryDir m_registry;
    // A second gateway, listening from the start.
    LoopbackGateway m_typingGateway;
};

void TestGatewayLink::initTestCase()
{
    // Done once before all tests, so that the port of this gateway is known when a test needs an
    // address to change to.
    QVERIFY(m_typingGateway.listen());
}

void TestGatewayLink::init()
{
    m_pauses.clear();
    // Records the pauses the link asks for, so tests can compare their number and length. The
    // handler captures this object, which is why cleanup takes it away again.
    setPauseHandler([this](int ms) { m_pauses.append(ms); });
    qputenv("KORVANE_REGISTRY_DIR", m_registry.path().toLocal8Bit());
}

void TestGatewayLink::cleanup()
{
    setPauseHandler(nullptr);
    // A failed check returns from its test at once and skips the lines below it, so the variable
    // is removed here as well; otherwise its port would leak into the next test.
    qunsetenv("KORVANE_GATEWAY_PORT");
}

void TestGatewayLink::sendRequestFramesAndCounts()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    QCOMPARE(shown(f.status), QStringLiteral("Connected"));

    const SendOutcome first = f.link.sendRequest(1, 255, QByteArray::fromHex("04330f0005"));
    const SendOutcome second = f.link.sendRequest(4, 5, QByteArray::fromHex("0423000002"));
    QCOMPARE(first.kind, SendOutcome::Kind::Built);
    QCOMPARE(first.counter, quint8(0));
    QCOMPARE(second.kind, SendOutcome::Kind::Built);
    QCOMPARE(second.counter, quint8(1));
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 2, kWait);
    QCOMPARE(f.gateway.frames().at(1), second.frame);
    // Byte by byte: counter 00, tag 01, two zero bytes, length 00 06, unit ff, then the five bytes
    // passed in. The length counts the unit byte and what follows it, here 1 + 5 = 6.
    QCOMPARE(f.gateway.frames().at(0).toHex(' '), QByteArray("00 01 00 00 00 06 ff 04 33 0f 00 05"));
    QCOMPARE(f.gateway.frames().at(1).toHex(' '), QByteArray("01 04 00 00 00 06 05 04 23 00 00 02"));
    // The send handler hears the very bytes that reached the gateway, in the same order.
    QCOMPARE(f.sent, f.gateway.frames());
    QCOMPARE(f.link.transactionCounter(), quint8(2));
}

void TestGatewayLink::counterWrapsAfter256Frames()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    // The counter is one byte: the frames numbered 0 to 255 carry 0 to 255, the 257th carries 0
    // again, and the next one would get 1.
    for (int i = 0; i < 257; ++i)
        f.link.sendRequest(1, 255, QByteArray::fromHex("04"));
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 257, kWait);
    QCOMPARE(quint8(f.gateway.frames().at(255).at(0)), quint8(255));
    QCOMPARE(quint8(f.gateway.frames().at(256).at(0)), quint8(0));
    QCOMPARE(f.link.transactionCounter(), quint8(1));
}

void TestGatewayLink::queuedFramesShareTheCounterAndGoFirst()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    f.link.sendRequest(1, 255, QByteArray::fromHex("04")); // counter 0 -> 1
    f.link.queueRequest(153, 0, QByteArray::fromHex("06010000"));
    f.link.queueRequest(19, 0, QByteArray::fromHex("0400100001"));
    f.link.queueRequest(18, 0, QByteArray::fromHex("0620670000"));
    // The three frames have different tags, so they may all carry counter 1. Frames with the same
    // tag may not, as framesOfOneTagInFlightCarryDistinctCounters shows.
    QCOMPARE(f.link.sendQueue().size(), 3);
    for (const QByteArray &frame : f.link.sendQueue())
        QCOMPARE(quint8(frame.at(0)), quint8(1));
    QCOMPARE(f.sent.size(), 1); // queueing sends and reports nothing

    const SendOutcome outcome = f.link.sendRequest(1, 255, QByteArray::fromHex("0433000028"));
    // With frames waiting, sendRequest writes the head of the queue and discards the request it
    // was given. A caller has to look at the kind before it expects an answer to its own request,
    // and has to ask again later.
    QCOMPARE(outcome.kind, SendOutcome::Kind::QueuedInstead);
    QCOMPARE(outcome.counter, quint8(1)); // the counter the queued frame carries
    QCOMPARE(outcome.frame.toHex(' '), QByteArray("01 99 00 00 00 05 00 06 01 00 00"));
    QCOMPARE(f.link.sendQueue().size(), 2);
    QCOMPARE(f.link.transactionCounter(), quint8(1)); // the poll was not built
    QCOMPARE(f.sent.size(), 2);
    QCOMPARE(f.sent.last().toHex(' '), QByteArray("01 99 00 00 00 05 00 06 01 00 00"));
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 2, kWait);
    QCOMPARE(f.gateway.frames().last(), f.sent.last());
}

void TestGatewayLink::sendNextQueued()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    // With an empty queue nothing is written, the result is false and the send handler stays
    // silent.
    QVERIFY(!f.link.sendNextQueued());
    QVERIFY(f.sent.isEmpty());
    f.link.queueRequest(19, 3, QByteArray::fromHex("0400100001"));
    QVERIFY(f.link.sendNextQueued());
    QVERIFY(f.link.sendQueue().isEmpty());
    QCOMPARE(f.sent.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 1, kWait);
    // Tag 19 appears as 13 in hex and unit 3 as 03. The length is again 6, the unit and five
    // bytes.
    QCOMPARE(f.gateway.frames().first().toHex(' '), QByteArray("00 13 00 00 00 06 03 04 00 10 00 01"));
}

void TestGatewayLink::notConnectedDropsRequest()
{
    LinkFixture f;
    QVERIFY(f.gateway.listen());
    f.link.clientSocket()->setAddress(QStringLiteral("127.0.0.1"));
    f.link.clientSocket()->setPort(f.gateway.port());
    f.link.queueRequest(153, 0, QByteArray::fromHex("06010000"));
    // Copied before the call, to show that a request made without a connection neither takes a
    // frame from the queue nor adds one.
    const QList<QByteArray> queue = f.link.sendQueue();

    const SendOutcome outcome = f.link.sendRequest(1, 255, QByteArray::fromHex("0433000005"));
    QCOMPARE(outcome.kind, SendOutcome::Kind::NotConnected);
    QVERIFY(outcome.frame.isEmpty());
    QVERIFY(f.sent.isEmpty());
    QCOMPARE(f.link.sendQueue(), queue);
    QCOMPARE(f.link.transactionCounter(), quint8(0));
    // The refused request asks for a single pause of 100 ms.
    QCOMPARE(m_pauses, QList<int>{100});
    // ... but a connection attempt is now under way.
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.connections(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(f.link.clientSocket()->active(), kWait);
    // Coming up does not flush the queue: the waiting frame stays until somebody sends it, and the
    // request refused earlier is not made up for.
    QVERIFY(f.gateway.received().isEmpty());
}

void TestGatewayLink::notConnectedSendNextQueuedKeepsQueue()
{
    LinkFixture f;
    f.link.queueRequest(153, 0, QByteArray::fromHex("06010000"));
    // Without a connection the frame has to stay queued. Unlike sendRequest, this call also starts
    // no connection attempt.
    QVERIFY(!f.link.sendNextQueued());
    QCOMPARE(f.link.sendQueue().size(), 1);
    QVERIFY(!f.link.clientSocket()->connecting()); // never reconnects
    QVERIFY(f.sent.isEmpty());
}

void TestGatewayLink::splitAndMergedResponses()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    // The length field 00 0d announces 13 bytes after the first six, so this frame is 19 bytes
    // long. The next one announces 7 and is 13 bytes long.
    const QByteArray live = QByteArray::fromHex("00010000000dff040a000003e8000003840000");
    const QByteArray param = QByteArray::fromHex("010400000007050404000001f4");

    f.gateway.send(live.left(10));
    QTRY_COMPARE_WITH_TIMEOUT(f.link.pendingBytes(), 10, kWait); // held, not handed out
    QVERIFY(f.receivedFrames.isEmpty());
    // The missing 9 bytes and a whole second frame arrive in one piece of 22 bytes. The link has
    // to cut by the length field and not by what one read returns, or the two answers would come
    // out as one.
    f.gateway.send(live.mid(10) + param);
    QTRY_COMPARE_WITH_TIMEOUT(f.receivedFrames.size(), 2, kWait);
    QCOMPARE(f.receivedFrames.at(0), live);
    QCOMPARE(f.receivedFrames.at(1), param);
}

void TestGatewayLink::dropInMidFrameDiscardsThePiece()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    const QByteArray live = QByteArray::fromHex("00010000000dff040a000003e8000003840000");
    f.gateway.send(live.left(9));
    QTRY_COMPARE_WITH_TIMEOUT(f.link.pendingBytes(), 9, kWait);
    f.gateway.dropPeer();
    // The nine bytes are gone by the time the close is shown. They are not handed on as an
    // unfinished answer, as they would be after a silence on an open connection.
    QTRY_COMPARE_WITH_TIMEOUT(shown(f.status), QStringLiteral("Closed"), kWait);
    QVERIFY(f.receivedFrames.isEmpty());
    QCOMPARE(f.link.pendingBytes(), 0);

    // The next connection starts clean: its first frame is not glued to the old piece.
    f.link.clientSocket()->setActive(true);
    // Waiting for the gateway's second connection makes sure that the next send goes to the new
    // peer and not to the one dropped before.
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.connections(), 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(f.link.clientSocket()->active(), kWait);
    f.gateway.send(live);
    QTRY_COMPARE_WITH_TIMEOUT(f.receivedFrames.size(), 1, kWait);
    QCOMPARE(f.receivedFrames.first(), live);
}

void TestGatewayLink::garbageIsDeliveredAsOneBlock()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    // Bytes three and four are not the two zeros the valid frames carry, and no length can be
    // trusted here. The five bytes come out together, and the valid frame that follows has to be
    // framed on its own again.
    const QByteArray garbage = QByteArray::fromHex("a5a5a5a5a5");
    f.gateway.send(garbage);
    QTRY_COMPARE_WITH_TIMEOUT(f.receivedFrames.size(), 1, kWait);
    QCOMPARE(f.receivedFrames.first(), garbage);
    const QByteArray good = QByteArray::fromHex("0102000000070504040000000a");
    f.gateway.send(good);
    QTRY_COMPARE_WITH_TIMEOUT(f.receivedFrames.size(), 2, kWait);
    QCOMPARE(f.receivedFrames.last(), good);
}

void TestGatewayLink::unfinishedAnswerIsHandedOnAfterASilence_data()
{
    QTest::addColumn<QByteArray>("held");
    // The length 00 c8 announces 200 bytes but 13 follow, so the link would wait for the other 187
    // for good if there were no time limit.
    QTest::newRow("length beyond what is sent") << QByteArray::fromHex("09010000"
                                                                       "00c8ff040a00003039fffffffe00a0");
    QTest::newRow("one byte") << QByteArray::fromHex("09");
    QTest::newRow("five bytes") << QByteArray::fromHex("0901000000");
    // The length field is complete and announces 6 bytes, none of which arrive.
    QTest::newRow("header only") << QByteArray::fromHex("090100000006");
}

void TestGatewayLink::unfinishedAnswerIsHandedOnAfterASilence()
{
    QFETCH(QByteArray, held);
    LinkFixture f;
    QVERIFY(f.connectNow());
    QElapsedTimer clock;
    clock.start();
    f.gateway.send(held);
    // Handed on whole, once nothing more came for a while.
    QTRY_COMPARE_WITH_TIMEOUT(f.receivedFrames.size(), 1, kWait);
    // Handing the bytes on too early would tear slow answers apart, so the lower limit is checked
    // too. The 10 ms of slack allow for a timer that fires slightly early.
    QVERIFY(clock.elapsed() >= GatewayLink::HeldBytesTimeoutMs - 10);
    QCOMPARE(f.receivedFrames.first(), held);
    QCOMPARE(f.link.pendingBytes(), 0);

    // Framing starts afresh: the next answer is not glued to the old bytes.
    const QByteArray param = QByteArray::fromHex("0a0300000007050404000001f4");
    f.gateway.send(param);
    QTRY_COMPARE_WITH_TIMEOUT(f.receivedFrames.size(), 2, kWait);
    QCOMPARE(f.receivedFrames.last(), param);
}

void TestGatewayLink::answerSplitByAShortPauseArrivesWhole()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    const QByteArray live = QByteArray::fromHex("00010000000dff040a000003e8000003840000");
    // The cuts lie after the first byte, between the two length bytes, inside the data and before
    // the last byte. The frame has 19 bytes, so 18 leaves one missing.
    for (int split : {1, 5, 9, 18}) {
        f.gateway.send(live.left(split));
        // Waiting until the first piece is held makes sure that the link sees two pieces; sent
        // back to back, TCP could deliver them as one.
        QTRY_COMPARE_WITH_TIMEOUT(f.link.pendingBytes(), split, kWait);
        QTest::qWait(50); // well inside the time the rest is waited for
        f.gateway.send(live.mid(split));
        QTRY_COMPARE_WITH_TIMEOUT(f.receivedFrames.size(), 1, kWait);
        // Taking the frame out empties the list, so the wait for one frame in the next round
        // counts from zero again.
        QCOMPARE(f.receivedFrames.takeFirst(), live);
        QCOMPARE(f.link.pendingBytes(), 0);
    }
}

void TestGatewayLink::statusTexts_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("useClosedPort");
    QTest::addColumn<QString>("expected");
    const QString refused = QStringLiteral("ConnectError(10061) connection refused");
    const QString notAvailable = QStringLiteral("ConnectError(10049) address not available");
    QTest::newRow("refused") << QStringLiteral("127.0.0.1") << true << refused;
    QTest::newRow("name of a closed port") << QStringLiteral("localhost") << true << refused;
    // Three numbers are neither completed to an address nor looked up as a name; the attempt fails
    // as an unusable address.
    QTest::newRow("not an address") << QStringLiteral("127.0.0") << false << notAvailable;
    // A name now, looked up; the reserved top-level name never resolves.
    QTest::newRow("letters") << QStringLiteral("gateway.invalid") << false
                             << QStringLiteral("ConnectError(11001) host not found");
    // The blank keeps this text from being looked up, so the error differs from that of the
    // well-formed name above.
    QTest::newRow("letters and a blank") << QStringLiteral("gate way") << false << notAvailable;
    QTest::newRow("octet too big") << QStringLiteral("127.0.0.256") << false << notAvailable;
    QTest::newRow("any address reaches nothing") << QStringLiteral("0.0.0.0") << false << notAvailable;
}

void TestGatewayLink::statusTexts()
{
    QFETCH(QString, address);
    QFETCH(bool, useClosedPort);
    QFETCH(QString, expected);
    GatewayLink link;
    QSignalSpy status(&link, &GatewayLink::statusChanged);
    // The rows that keep this port fail because of their address, so its value plays no part in
    // them.
    quint16 port = 1;
    if (useClosedPort) {
        // Port 0 lets the system choose a free port. The server goes out of scope at the end of
        // the block, leaving a port number on which nothing listens.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    } // closed again here, so the port refuses
    link.clientSocket()->setAddress(address);
    link.clientSocket()->setPort(port);
    startConnection(link, status);
    // The outcome never arrives from inside the call that caused it.
    QCOMPARE(shown(status), QStringLiteral("Connecting ..."));
    QTRY_COMPARE_WITH_TIMEOUT(shown(status), expected, kWait);
    QVERIFY(!link.clientSocket()->active());
    // One attempt asks for one pause of 100 ms, whatever the reason it fails.
    QCOMPARE(m_pauses, QList<int>{100});
}

// The text is made of a prefix for the kind, the number in brackets and, where the number is
// known, the reason in words. An unknown number ends after the bracket.
void TestGatewayLink::errorTextsSayTheReason_data()
{
    using Kind = platform::ClientSocket::ErrorKind;
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("refused") << Kind::Connect << 10061 << QStringLiteral("ConnectError(10061) connection refused");
    QTest::newRow("attempt timed out") << Kind::Connect << 10060
                                       << QStringLiteral("ConnectError(10060) no answer to the connection request");
    QTest::newRow("unreachable") << Kind::Connect << 10065 << QStringLiteral("ConnectError(10065) host unreachable");
    QTest::newRow("not found") << Kind::Connect << 11001 << QStringLiteral("ConnectError(11001) host not found");
    QTest::newRow("not available") << Kind::Connect << 10049
                                   << QStringLiteral("ConnectError(10049) address not available");
    QTest::newRow("reset") << Kind::Receive << 10054 << QStringLiteral("ReceiveError(10054) connection reset");
    QTest::newRow("aborted") << Kind::General << 10053 << QStringLiteral("GeneralError(10053) connection aborted");
    QTest::newRow("send") << Kind::Send << 10054 << QStringLiteral("SendError(10054) connection reset");
    // The same number reads differently by kind: 10060 is "timed out" here, but "no answer to the
    // connection request" when connecting.
    QTest::newRow("disconnect") << Kind::Disconnect << 10060 << QStringLiteral("DisconnectError(10060) timed out");
    QTest::newRow("accept has no kind text")
        << Kind::Accept << 10061 << QStringLiteral("Error(10061) connection refused");
    QTest::newRow("unknown number, no words") << Kind::Connect << 12345 << QStringLiteral("ConnectError(12345)");
    QTest::newRow("zero") << Kind::General << 0 << QStringLiteral("GeneralError(0)");
}

void TestGatewayLink::errorTextsSayTheReason()
{
    QFETCH(platform::ClientSocket::ErrorKind, kind);
    QFETCH(int, code);
    QFETCH(QString, expected);
    QCOMPARE(GatewayLink::errorText(kind, code), expected);
}

void TestGatewayLink::emptyAddressSaysSoAndRetries()
{
    LinkFixture f;
    QVERIFY(f.gateway.listen());
    f.link.clientSocket()->setPort(f.gateway.port());
    f.link.clientSocket()->setAddress(QString());
    startConnection(f.link, f.status);
    // Compared without waiting: the missing address is noticed inside the call, before any socket
    // event.
    QCOMPARE(shown(f.status), QStringLiteral("No address specified"));
    // A request on a closed link tries to connect again, so the text is said anew and still no
    // attempt is started.
    f.link.sendRequest(1, 255, QByteArray::fromHex("04"));
    QCOMPARE(shown(f.status), QStringLiteral("No address specified"));
    QVERIFY(!f.link.clientSocket()->connecting());

    // With an address, the next activation goes through.
    f.link.clientSocket()->setAddress(QStringLiteral("127.0.0.1"));
    // This request is lost, since the link is not connected yet, but it is what sets off the
    // attempt that succeeds.
    f.link.sendRequest(1, 255, QByteArray::fromHex("04"));
    QTRY_COMPARE_WITH_TIMEOUT(shown(f.status), QStringLiteral("Connected"), kWait);
}

void TestGatewayLink::peerCloseShowsClosed()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    f.gateway.dropPeer();
    QTRY_COMPARE_WITH_TIMEOUT(shown(f.status), QStringLiteral("Closed"), kWait);
    QVERIFY(!f.link.clientSocket()->active());
}

void TestGatewayLink::restartEmptiesQueueAndReconnects()
{
    LinkFixture f;
    QSignalSpy notices(&f.link, &GatewayLink::notice);
    QVERIFY(f.connectNow());
    const RequestId written = f.link.queueRequest(153, 0, QByteArray::fromHex("06010000"));
    // The frame of tag 153 is first in the queue, so it is written instead of this poll and then
    // waits for its answer.
    f.link.sendRequest(1, 255, QByteArray::fromHex("04")); // sends the queued frame
    const RequestId queued = f.link.queueRequest(153, 0, QByteArray::fromHex("06010001"));
    const quint8 counter = f.link.transactionCounter();
    m_pauses.clear();
    // Whoever hears of the drop may queue at once: that frame is the next
    // connection's, not thrown away with the rest.
    QList<RequestId> dropped;
    RequestId queuedAnew = 0;
    // Queues from inside the signal, on purpose. The restart has to cope with a queue that grows
    // while the drops are announced: the new frame may be neither announced as dropped nor cleared
    // away.
    connect(&f.link, &GatewayLink::requestDropped, this, [&](RequestId id) {
        dropped.append(id);
        queuedAnew = f.link.queueRequest(153, 0, QByteArray::fromHex("06010002"));
    });

    f.link.restart();
    // What the restart threw away is said, frame by frame, and named to
    // whoever queued it; the frame already written is not among them.
    QCOMPARE(dropped, QList<RequestId>{queued});
    QVERIFY(written != queued);
    QCOMPARE(f.link.sendQueue().size(), 1);
    QVERIFY(f.link.isPending(queuedAnew));
    QCOMPARE(notices.size(), 1);
    // The counter is 01 because the frame written before it has the same tag, 99 in hex, holds
    // counter 00 and is still unanswered.
    QCOMPARE(notices.first().first().toString(), QStringLiteral("Dropped: 01 99 00 00 00 05 00 06 01 00 01"));
    QCOMPARE(f.link.transactionCounter(), counter); // never reset
    // The list was cleared before the restart, so both pauses of 250 ms belong to it.
    QCOMPARE(m_pauses, (QList<int>{250, 250}));
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.connections(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(shown(f.status), QStringLiteral("Connected"), kWait);
}

void TestGatewayLink::addressChangeReconnects()
{
    LoopbackGateway gateway;
    QVERIFY(gateway.listen());
    qputenv("KORVANE_GATEWAY_PORT", QByteArray::number(gateway.port()));
    {
        GatewayLink link;
        QSignalSpy status(&link, &GatewayLink::statusChanged);
        link.useAddress(QStringLiteral("0.0.0.0"));
        startConnection(link, status);
        QTRY_COMPARE_WITH_TIMEOUT(shown(status), QStringLiteral("ConnectError(10049) address not available"), kWait);
        m_pauses.clear();

        link.changeAddress(QStringLiteral("127.0.0.1"));
        QCOMPARE(link.ipAddress(), QStringLiteral("127.0.0.1"));
        // A change of address starts the new attempt by itself, with one pause of 100 ms and
        // without another call of startConnection.
        QCOMPARE(m_pauses, QList<int>{100});
        QTRY_COMPARE_WITH_TIMEOUT(shown(status), QStringLiteral("Connected"), kWait);
        QCOMPARE(gateway.connections(), 1);

        // A text that cannot be an address drops the link and says why; it
        // is tried no more than an empty one.
        link.changeAddress(QStringLiteral("127.0.0.1:0"));
        // Said inside the call, with no event needed. The address is emptied as well, so later
        // requests have nothing to connect to and repeat this text instead of a general one.
        QCOMPARE(shown(status), QStringLiteral("Bad address: port must be 1 to 65535"));
        QVERIFY(link.ipAddress().isEmpty());
        QVERIFY(!link.clientSocket()->connecting());
        link.sendRequest(1, 255, QByteArray::fromHex("04"));
        QCOMPARE(shown(status), QStringLiteral("Bad address: port must be 1 to 65535"));
        QVERIFY(!link.clientSocket()->connecting());
        link.changeAddress(QStringLiteral("127.0.0.1"));
        // A good address after a bad one clears the problem, and the gateway counts a second
        // connection.
        QTRY_COMPARE_WITH_TIMEOUT(shown(status), QStringLiteral("Connected"), kWait);
        QCOMPARE(gateway.connections(), 2);
    }
    qunsetenv("KORVANE_GATEWAY_PORT");
}

void TestGatewayLink::gatewayPortFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("unset") << QByteArray() << 502;
    QTest::newRow("a port") << QByteArray("1502") << 1502;
    QTest::newRow("not a number") << QByteArray("abc") << 502;
    QTest::newRow("zero") << QByteArray("0") << 502;
    // Cut down to 16 bits this would become 70000 - 65536 = 4464, a valid-looking port; the
    // default is used instead.
    QTest::newRow("too big") << QByteArray("70000") << 502;
}

void TestGatewayLink::gatewayPortFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    // An empty value stands for a variable that is not set at all, not for one set to an empty
    // text.
    if (value.isEmpty())
        qunsetenv("KORVANE_GATEWAY_PORT");
    else
        qputenv("KORVANE_GATEWAY_PORT", value);
    QCOMPARE(int(GatewayLink::gatewayPort()), expected);
    GatewayLink link;
    QCOMPARE(int(link.clientSocket()->port()), expected);
    qunsetenv("KORVANE_GATEWAY_PORT");
}

void TestGatewayLink::pendingAttemptRules()
{
    // Works on the socket alone, without a link, to pin down the rules of activation that the link
    // builds on.
    LoopbackGateway gateway;
    QVERIFY(gateway.listen());
    platform::ClientSocket socket;
    QSignalSpy connectedSpy(&socket, &platform::ClientSocket::connected);
    QSignalSpy errorSpy(&socket, &platform::ClientSocket::errorOccurred);
    QSignalSpy closedSpy(&socket, &platform::ClientSocket::disconnected);
    socket.setAddress(QStringLiteral("127.0.0.1"));
    socket.setPort(gateway.port());

    // A second activation while the first is pending starts nothing new.
    QVERIFY(socket.setActive(true));
    QVERIFY(socket.setActive(true));
    // True from setActive means that an attempt is under way; active() turns true only once the
    // connection stands.
    QVERIFY(!socket.active());
    QVERIFY(connectedSpy.wait(kWait));
    QVERIFY(socket.active());
    QVERIFY(!socket.setAddress(QStringLiteral("127.0.0.2"))); // refused while connected
    QTRY_COMPARE_WITH_TIMEOUT(gateway.connections(), 1, kWait);

    // Deactivating an established connection reports the close, later.
    QVERIFY(socket.setActive(false));
    QVERIFY(!socket.active());
    // No signal comes from inside setActive. A caller can finish its own step before its handler
    // for the close runs.
    QCOMPARE(closedSpy.size(), 0);
    QVERIFY(closedSpy.wait(kWait));

    // Deactivating a pending attempt abandons it quietly.
    QVERIFY(socket.setActive(true));
    QVERIFY(socket.setActive(false));
    QTRY_COMPARE_WITH_TIMEOUT(gateway.connections(), 2, kWait); // the handshake may still complete
    // Both connections have to be seen ending at the gateway before the signals are counted, which
    // gives a late signal from the abandoned attempt time to show up.
    QTRY_COMPARE_WITH_TIMEOUT(gateway.disconnects(), 2, kWait);
    // The totals cover both attempts: the first gave one connect and one close, the abandoned one
    // gave no signal at all, not even an error.
    QCOMPARE(connectedSpy.size(), 1);
    QCOMPARE(errorSpy.size(), 0);
    QCOMPARE(closedSpy.size(), 1);
    QVERIFY(!socket.active());
}

void TestGatewayLink::connectionMadeBeforeThePanelIsShownAtOnce()
{
    LinkFixture f;
    QVERIFY(f.gateway.listen());
    f.link.clientSocket()->setAddress(QStringLiteral("127.0.0.1"));
    f.link.clientSocket()->setPort(f.gateway.port());
    f.link.setOnReceive([](GatewayLink *, const QByteArray &) {}); // starts connecting, no panel yet
    QTRY_VERIFY_WITH_TIMEOUT(f.link.clientSocket()->active(), kWait);
    startConnection(f.link, f.status);
    // The link was connected before the spy was cleared, so this one text was said by
    // startConnection itself. The gateway still counts one connection, so no second attempt was
    // made.
    QCOMPARE(f.status.size(), 1);
    QCOMPARE(shown(f.status), QStringLiteral("Connected"));
    QCOMPARE(f.gateway.connections(), 1);
}

void TestGatewayLink::clearedHandlersHearNothing()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    f.link.clearHandlers();
    // The frame may go out, but the cleared send handler no longer records it.
    f.link.sendRequest(1, 255, QByteArray::fromHex("0433000005"));
    QVERIFY(f.sent.isEmpty());
    const QByteArray live = QByteArray::fromHex("00010000000dff040a000003e8000003840000");
    f.gateway.send(live.left(5));
    // The wait for five held bytes proves that the link is reading. Without it, the wait for zero
    // below could succeed before anything had arrived.
    QTRY_COMPARE_WITH_TIMEOUT(f.link.pendingBytes(), 5, kWait);
    f.gateway.send(live.mid(5));
    QTRY_COMPARE_WITH_TIMEOUT(f.link.pendingBytes(), 0, kWait); // taken, and handed to nobody
    QVERIFY(f.receivedFrames.isEmpty());
    f.gateway.dropPeer();
    QTRY_VERIFY_WITH_TIMEOUT(!f.link.clientSocket()->active(), kWait);
    // Only the frame handlers went: whoever shows the status still hears it.
    QVERIFY(shown(f.status) != QStringLiteral("Connected"));
}

namespace {
// A clock the test moves by hand, for the ages of frames.
struct HandClock
{
    qint64 ms = 1000000;
    std::function<qint64()> reader()
    {
        // The function returned reads the current value through this object, so advancing ms
        // afterwards ages frames that are already queued without any real waiting.
        return [this] { return ms; };
    }
};

// The answers the handler was given, as request ids.
struct AnswerLog
{
    QList<RequestId> ids;
    void attach(LinkFixture &f)
    {
        // Replaces the receive handler that connectNow installed, so attach has to come after
        // connectNow. It goes on filling receivedFrames for tests that look there.
        f.link.setOnReceive([this, &f](GatewayLink *, const QByteArray &frame) {
            f.receivedFrames.append(frame);
            // Asked from inside the handler, where it names the request that the frame being
            // handed over answers. It is 0 when the frame belongs to none.
            ids.append(f.link.answeredRequest());
        });
    }
};
} // namespace

void TestGatewayLink::answersFindTheirRequest_data()
{
    // Which of two written dialog reads each answer names; -1 for none.
    QTest::addColumn<QList<int>>("answerOrder");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("in order") << QList<int>{0, 1} << QList<int>{0, 1};
    QTest::newRow("second first") << QList<int>{1, 0} << QList<int>{1, 0};
    // The first answer settles request 0, so its repetition belongs to no request and must not be
    // credited to the other one, which is still open.
    QTest::newRow("answered twice") << QList<int>{0, 0, 1} << QList<int>{0, -1, 1};
}

void TestGatewayLink::answersFindTheirRequest()
{
    QFETCH(QList<int>, answerOrder);
    QFETCH(QList<int>, expected);
    LinkFixture f;
    QVERIFY(f.connectNow());
    AnswerLog answers;
    answers.attach(f);
    const RequestId first = f.link.queueRequest(19, 3, QByteArray::fromHex("0402500002"));
    const RequestId second = f.link.queueRequest(19, 3, QByteArray::fromHex("0402000001"));
    // 0 is kept for "no request": a refused queueRequest returns it, and so does an answer without
    // a request.
    QVERIFY(first != 0 && second != 0 && first != second);
    QVERIFY(f.link.sendNextQueued());
    QVERIFY(f.link.sendNextQueued());
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 2, kWait);
    const QList<QByteArray> requests = f.gateway.frames();
    const RequestId ids[] = {first, second};

    // All answers carry the same data, so the link can tell them apart only by what they take over
    // from the request they were built for.
    for (int which : answerOrder)
        f.gateway.send(LoopbackGateway::answer(requests.at(which), QByteArray::fromHex("04020ABC")));
    QTRY_COMPARE_WITH_TIMEOUT(answers.ids.size(), answerOrder.size(), kWait);
    // The expected numbers are places in ids, so {0, -1, 1} stands for the first request, none,
    // and the second.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(answers.ids.at(i), expected.at(i) < 0 ? RequestId(0) : ids[expected.at(i)]);
    QVERIFY(!f.link.isPending(first));
    QVERIFY(!f.link.isPending(second));
}

void TestGatewayLink::framesOfOneTagInFlightCarryDistinctCounters()
{
    LinkFixture f;
    QVERIFY(f.connectNow());
    // Two dialogs' reads queued together used to carry the same counter
    // byte, so an answer could not tell whose it was.
    f.link.queueRequest(19, 3, QByteArray::fromHex("0402500002"));
    f.link.queueRequest(19, 3, QByteArray::fromHex("0402000001"));
    // Another tag may share the counter: the pair still differs.
    f.link.queueRequest(153, 3, QByteArray::fromHex("0603000001"));
    // A copy taken before anything is sent, so the counters can still be compared after the frames
    // have left the queue. Byte 0 of a frame is its counter.
    const QList<QByteArray> queue = f.link.sendQueue();
    QCOMPARE(queue.size(), 3);
    QVERIFY(queue.at(0).at(0) != queue.at(1).at(0));
    QCOMPARE(queue.at(2).at(0), queue.at(1).at(0));
    // Once the first is written and still unanswered, a new read of that
    // tag does not take its counter either.
    QVERIFY(f.link.sendNextQueued());
    QVERIFY(f.link.sendNextQueued());
    // Both reads are written and unanswered now and only the frame of tag 153 still waits. The
    // next read goes to the end of the queue and has to avoid both counters in use.
    const quint8 inFlight = quint8(queue.at(1).at(0));
    f.link.queueRequest(19, 3, QByteArray::fromHex("0402600001"));
    QVERIFY(quint8(f.link.sendQueue().last().at(0)) != inFlight);
    QVERIFY(quint8(f.link.sendQueue().last().at(0)) != quint8(queue.at(0).at(0)));
}

void TestGatewayLink::fullQueueRefusesAndSaysSo()
{
    LinkFixture f;
    QSignalSpy notices(&f.link, &GatewayLink::notice);
    // The link is not connected, so nothing leaves the queue while it fills. The loop number
    // becomes the last byte, which makes the frames differ.
    for (int i = 0; i < GatewayLink::MaxQueuedFrames; ++i)
        QVERIFY(f.link.queueRequest(153, 1, QByteArray::fromHex("06030000") + char(i)) != 0);
    QVERIFY(notices.isEmpty());
    // Cleared so that the text checked below can come only from the refused request.
    f.status.clear();

    // The newest request is turned away and the waiting ones are kept, so a full queue loses
    // nothing that was already accepted.
    QCOMPARE(f.link.queueRequest(153, 1, QByteArray::fromHex("06031000FF")), RequestId(0));
    QCOMPARE(f.link.queuedCount(), GatewayLink::MaxQueuedFrames);
    QCOMPARE(notices.size(), 1);
    const QString line = notices.first().first().toString();
    // The beginning and the end of the line are compared and the header between them is left open,
    // since this test is not about the counter.
    QVERIFY2(line.startsWith(QStringLiteral("Refused: ")) && line.endsWith(QStringLiteral("06 03 10 00 FF")),
             qPrintable(line));
    QVERIFY2(shown(f.status).contains(QStringLiteral("refused")), qPrintable(shown(f.status)));
}

void TestGatewayLink::staleQueuedFramesAreDropped_data()
{
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<bool>("sent");
    QTest::newRow("just queued") << 0 << true;
    // The limit itself still counts as fresh; a frame is dropped from one millisecond beyond it.
    QTest::newRow("at the limit") << GatewayLink::MaxQueueAgeMs << true;
    QTest::newRow("a moment beyond") << GatewayLink::MaxQueueAgeMs + 1 << false;
    QTest::newRow("a minute old") << 60000 << false;
}

void TestGatewayLink::staleQueuedFramesAreDropped()
{
    QFETCH(int, ageMs);
    QFETCH(bool, sent);
    LinkFixture f;
    HandClock clock;
    // Set before anything is queued, so the time a frame is queued and the time it is checked come
    // from the same clock.
    f.link.setClock(clock.reader());
    QSignalSpy notices(&f.link, &GatewayLink::notice);
    QSignalSpy dropped(&f.link, &GatewayLink::requestDropped);
    QVERIFY(f.connectNow());
    // A "Zero" that could not go out while the link was away.
    const RequestId zero = f.link.queueRequest(153, 4, QByteArray::fromHex("0603000001"));
    clock.ms += ageMs;

    // False here means that nothing was written, although a frame was waiting: the stale one was
    // dropped during the call. The queue is empty either way.
    QCOMPARE(f.link.sendNextQueued(), sent);
    // A frame that was sent is still pending because its answer is open; a dropped one is
    // finished.
    QCOMPARE(f.link.isPending(zero), sent);
    QVERIFY(f.link.sendQueue().isEmpty());
    QCOMPARE(dropped.size(), sent ? 0 : 1);
    if (!sent)
        QCOMPARE(dropped.first().first().value<RequestId>(), zero);
    if (sent) {
        QVERIFY(notices.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 1, kWait);
    } else {
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Dropped: 00 99 00 00 00 06 04 06 03 00 00 01"));
        QVERIFY2(shown(f.status).contains(QStringLiteral("dropped")), qPrintable(shown(f.status)));
        // And a poll in its place goes out as itself, never the stale write.
        const SendOutcome outcome = f.link.sendRequest(1, 255, QByteArray::fromHex("0433000005"));
        // Built and not QueuedInstead: the queue is empty, so the poll goes out itself. Byte 1
        // checked below is the tag, 1 for the poll and 153 for the dropped write.
        QCOMPARE(outcome.kind, SendOutcome::Kind::Built);
        QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 1, kWait);
        QCOMPARE(quint8(f.gateway.frames().first().at(1)), quint8(1));
    }
}

void TestGatewayLink::closedConnectionVoidsWhatWasWritten()
{
    LinkFixture f;
    QSignalSpy notices(&f.link, &GatewayLink::notice);
    QSignalSpy down(&f.link, &GatewayLink::linkDown);
    QVERIFY(f.connectNow());
    const RequestId write = f.link.queueRequest(153, 2, QByteArray::fromHex("0603000001"));
    const RequestId read = f.link.queueRequest(19, 2, QByteArray::fromHex("0402000001"));
    QVERIFY(f.link.sendNextQueued());
    QVERIFY(f.link.sendNextQueued());
    QVERIFY(f.link.isPending(write));
    QVERIFY(f.link.isPending(read));

    f.gateway.dropPeer();
    // Both requests have to be settled by the time linkDown is heard, so a listener that asks
    // isPending there gets the final state.
    QTRY_COMPARE_WITH_TIMEOUT(down.size(), 1, kWait);
    QVERIFY(!f.link.isPending(write));
    QVERIFY(!f.link.isPending(read));
    // The write may or may not have been carried out: said so. The read changed nothing.
    QCOMPARE(notices.size(), 1);
    // The single notice is for the write, function 06. The read, function 04, ends without a line
    // in the log.
    QCOMPARE(notices.first().first().toString(), QStringLiteral("Unconfirmed: 00 99 00 00 00 06 02 06 03 00 00 01"));
    QVERIFY2(shown(f.status).contains(QStringLiteral("not confirmed")), qPrintable(shown(f.status)));
}

void TestGatewayLink::everyRequestEndsInOneOutcome_data()
{
    // A write and a read to module 2, written or left in the queue, and then
    // what happens to them; the outcome each ends in, said in words.
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("writeKind");
    QTest::addColumn<QString>("writeText");
    QTest::addColumn<int>("readKind");
    QTest::addColumn<QString>("readText");
    using K = RequestOutcome::Kind;
    QTest::newRow("answered") << "answered" << true << int(K::Answered) << QString() << int(K::Answered) << QString();
    QTest::newRow("refused") << "refused" << true << int(K::Exception)
                             << QStringLiteral("server device busy (exception 6)") << int(K::Exception)
                             << QStringLiteral("illegal data address (exception 2)");
    // Reads and writes end alike here; the difference is the extra notice for the write, checked
    // at the end of the test.
    QTest::newRow("overdue") << "overdue" << true << int(K::NoAnswer) << QStringLiteral("no answer") << int(K::NoAnswer)
                             << QStringLiteral("no answer");
    // The one event that ends the two differently: the write may have taken effect and is
    // unconfirmed, while a lost read is merely dropped.
    QTest::newRow("connection closed") << "closed" << true << int(K::Unconfirmed)
                                       << QStringLiteral("not confirmed: the connection closed") << int(K::Dropped)
                                       << QStringLiteral("dropped: the connection closed");
    QTest::newRow("queued, restart") << "restart" << false << int(K::Dropped)
                                     << QStringLiteral("dropped: the link restarted") << int(K::Dropped)
                                     << QStringLiteral("dropped: the link restarted");
    QTest::newRow("queued too long") << "stale" << false << int(K::Dropped)
                                     << QStringLiteral("dropped: not sent within 10 s") << int(K::Dropped)
                                     << QStringLiteral("dropped: not sent within 10 s");
    QTest::newRow("queued, address changed")
        << "address" << false << int(K::Dropped) << QStringLiteral("dropped: the gateway address changed")
        << int(K::Dropped) << QStringLiteral("dropped: the gateway address changed");
}

void TestGatewayLink::everyRequestEndsInOneOutcome()
{
    QFETCH(QString, event);
    QFETCH(bool, written);
    QFETCH(int, writeKind);
    QFETCH(QString, writeText);
    QFETCH(int, readKind);
    QFETCH(QString, readText);
    LinkFixture f;
    HandClock clock;
    f.link.setClock(clock.reader());
    QSignalSpy notices(&f.link, &GatewayLink::notice);
    QList<RequestOutcome> outcomes;
    // Each outcome is copied as it is announced, so the list shows both how many there were and
    // what they said.
    connect(&f.link, &GatewayLink::requestFinished, this,
            [&outcomes](const RequestOutcome &outcome) { outcomes.append(outcome); });
    QVERIFY(f.connectNow());
    const QByteArray writePdu = QByteArray::fromHex("0603000001");
    const RequestId write = f.link.queueRequest(153, 2, writePdu);
    const RequestId read = f.link.queueRequest(19, 2, QByteArray::fromHex("0402000001"));
    if (written) {
        QVERIFY(f.link.sendNextQueued());
        QVERIFY(f.link.sendNextQueued());
        QTRY_COMPARE_WITH_TIMEOUT(f.gateway.frames().size(), 2, kWait);
    }
    // Empty in the rows that leave the requests queued, so only the events of written requests may
    // index into it.
    const QList<QByteArray> requests = f.gateway.frames();

    if (event == QStringLiteral("answered")) {
        // A write of this kind is confirmed by an answer repeating the request, so the same bytes
        // are sent back.
        f.gateway.send(LoopbackGateway::answer(requests.at(0), writePdu));
        f.gateway.send(LoopbackGateway::answer(requests.at(1), QByteArray::fromHex("04020007")));
    } else if (event == QStringLiteral("refused")) {
        // 86 is function 06 with the high bit set and 84 is function 04 likewise. The byte after
        // it is the code, 6 and 2, which the expected texts name.
        f.gateway.send(LoopbackGateway::answer(requests.at(0), QByteArray::fromHex("8606")));
        f.gateway.send(LoopbackGateway::answer(requests.at(1), QByteArray::fromHex("8402")));
    } else if (event == QStringLiteral("overdue")) {
        // One millisecond past the time allowed for an answer. The call below then ends written
        // requests too, not only those still in the queue.
        clock.ms += GatewayLink::AnswerLifetimeMs + 1;
        f.link.dropStaleQueued();
    } else if (event == QStringLiteral("closed")) {
        f.gateway.dropPeer();
    } else if (event == QStringLiteral("restart")) {
        f.link.restart();
    } else if (event == QStringLiteral("stale")) {
        clock.ms += GatewayLink::MaxQueueAgeMs + 1;
        f.link.dropStaleQueued();
    } else if (event == QStringLiteral("address")) {
        // The second gateway has been listening since initTestCase, so this is a real change to an
        // address that can be reached.
        f.link.changeAddress(QStringLiteral("127.0.0.1:%1").arg(m_typingGateway.port()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2, kWait);
    // Whatever happens later, neither ends a second time.
    f.gateway.dropPeer();
    // The remaining causes are set off one after another, close, restart and age, to see whether a
    // settled request is announced again.
    f.link.restart();
    clock.ms += GatewayLink::MaxQueueAgeMs + 1;
    f.link.dropStaleQueued();
    QCOMPARE(outcomes.size(), 2);

    for (const RequestOutcome &outcome : std::as_const(outcomes)) {
        QVERIFY(outcome.id == write || outcome.id == read);
        const bool isWrite = outcome.id == write;
        QCOMPARE(outcome.isWrite(), isWrite);
        QCOMPARE(outcome.unit(), 2);
        // Named for the gateway it was meant for, even when another is in
        // use by now, and for what it was.
        QCOMPARE(outcome.gateway, QStringLiteral("127.0.0.1:%1").arg(f.gateway.port()));
        QCOMPARE(outcome.purpose(), isWrite ? RequestOutcome::Purpose::Write : RequestOutcome::Purpose::Dialog);
        QCOMPARE(int(outcome.kind), isWrite ? writeKind : readKind);
        QCOMPARE(outcome.text(), isWrite ? writeText : readText);
        // The first seven bytes are the header: counter, tag, two zeros, two length bytes and the
        // unit. What follows is the data the gateway was told to answer with.
        if (outcome.kind == RequestOutcome::Kind::Answered)
            QCOMPARE(outcome.answer.mid(7), isWrite ? writePdu : QByteArray::fromHex("04020007"));
    }
    // There are two outcomes and each belongs to the write or the read, so differing ids prove
    // that both were settled once.
    QVERIFY(outcomes.first().id != outcomes.last().id);
    // A write left without its answer is said in the log as well; nothing
    // else says that it may not have been carried out.
    if (event == QStringLiteral("overdue")) {
        // One notice for two unanswered requests: the read is reported through its outcome alone.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("No answer: ") + frameHexText(requests.at(0)));
        QVERIFY2(shown(f.status).startsWith(QStringLiteral("No answer: ")), qPrintable(shown(f.status)));
    }
}

void TestGatewayLink::queuedFramesNeverReachAnotherGateway()
{
    // A "Zero" queued for module 4 of one gateway waits while the operator
    // types the address of another: there it would reach whatever module 4
    // that gateway has.
    LinkFixture f;
    QVERIFY(f.connectNow());
    f.link.queueRequest(153, 4, QByteArray::fromHex("0603000001"));
    LoopbackGateway other;
    QVERIFY(other.listen());
    f.link.changeAddress(QStringLiteral("127.0.0.1:%1").arg(other.port()));
    // Both ends are waited for, since the link can be active before the new gateway has accepted
    // its peer.
    QTRY_VERIFY_WITH_TIMEOUT(f.link.clientSocket()->active() && other.peer(), kWait);
    QVERIFY(f.link.sendQueue().isEmpty());
    QVERIFY(!f.link.sendNextQueued());
    // The first frame the new gateway sees is the first one asked of it.
    QCOMPARE(f.link.sendRequest(1, 255, QByteArray::fromHex("0433000005")).kind, SendOutcome::Kind::Built);
    // The kind Built above already shows that no old frame took the poll's place. This checks the
    // wire as well: the first frame to arrive has tag 1, not 153.
    QTRY_COMPARE_WITH_TIMEOUT(other.frames().size(), 1, kWait);
    QCOMPARE(quint8(other.frames().first().at(1)), quint8(1));
    QVERIFY(f.gateway.frames().isEmpty());
}

void TestGatewayLink::connectionEventsInTheLoggingCategory_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("off by default") << QString() << QStringList();
    // In this order: each is looked for after the one before.
    QTest::newRow("on by rule") << QStringLiteral("korvane.link=true")
                                << QStringList{QStringLiteral("Connecting to 127.0.0.1 port"),
                                               QStringLiteral("Connected to 127.0.0.1 port"), QStringLiteral("Closed"),
                                               QStringLiteral("Dropped: "),
                                               QStringLiteral("Connecting to 127.0.0.1 port")};
}

void TestGatewayLink::connectionEventsInTheLoggingCategory()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, expected);
    QStringList messages;
    // The list is set before the handler is installed, so no message of the link can slip past it.
    g_linkMessages = &messages;
    g_previousHandler = qInstallMessageHandler(keepLinkMessage);
    QLoggingCategory::setFilterRules(rules);
    {
        // The inner block ends the link before the rules and the handler are put back, so messages
        // from its destruction are still caught.
        LinkFixture f;
        QVERIFY(f.connectNow());
        f.gateway.dropPeer();
        QTRY_VERIFY_WITH_TIMEOUT(!f.link.clientSocket()->active(), kWait);
        // Queued while the connection is down, so the restart has a frame to drop and the
        // "Dropped: " line has a cause.
        f.link.queueRequest(153, 3, QByteArray::fromHex("0601000001"));
        f.link.restart(); // drops what waits, and connects again
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(g_previousHandler);
    // The list is local to this function, so the global pointer must not outlive it.
    g_linkMessages = nullptr;
    auto from = messages.cbegin();
    for (const QString &wanted : expected) {
        // The search goes on from the last match, so the texts have to appear in the given order,
        // though other messages may lie between them.
        from = std::find_if(from, messages.cend(), [&wanted](const QString &m) { return m.startsWith(wanted); });
        QVERIFY2(from != messages.cend(),
                 qPrintable(wanted + QStringLiteral(" not in: ") + messages.join(QLatin1Char('|'))));
        ++from;
    }
    // The loop above has nothing to look for when no text is expected, so silence has to be
    // checked separately.
    if (expected.isEmpty())
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
}

QTEST_GUILESS_MAIN(TestGatewayLink)
#include "tst_gatewaylink.moc"
