#include "platform/clientsocket.h"
#include "platform/pause.h"

#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using platform::ClientSocket;

namespace {
constexpr int kWait = 10000;

// What a timer tick saw of the socket when it ran.
struct Seen
{
    bool ran = false;
    bool active = false;
    int connects = 0;
    int reads = 0;
    int closes = 0;
    int errors = 0;
};

// Counts the socket's notifications as they are delivered.
struct Counter
{
    explicit Counter(ClientSocket &socket)
    {
        QObject::connect(&socket, &ClientSocket::connected, &context, [this] { ++connects; });
        QObject::connect(&socket, &ClientSocket::readyRead, &context, [this, &socket] {
            ++reads;
            socket.receiveAll();
        });
        QObject::connect(&socket, &ClientSocket::disconnected, &context, [this] { ++closes; });
        QObject::connect(&socket, &ClientSocket::errorOccurred, &context, [this] { ++errors; });
    }
    int total() const { return connects + reads + closes + errors; }

    QObject context;
    int connects = 0;
    int reads = 0;
    int closes = 0;
    int errors = 0;
};
// Listens on loopback and connects the socket to it; true once connected.
bool connectTo(QTcpServer &server, ClientSocket &socket)
{
    if (!server.listen(QHostAddress::LocalHost, 0))
        return false;
    socket.setAddress(QStringLiteral("127.0.0.1"));
    socket.setPort(server.serverPort());
    return socket.setActive(true) && QTest::qWaitFor([&socket] { return socket.active(); }, kWait);
}
} // namespace

// The promises the link and the poll clock build on, shown with real pauses:
// what the socket learned while the thread was blocked reaches its handlers
// before a timer tick that fell due in the same time, and nothing reaches a
// handler from inside the call that caused it.
class TestClientSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { setPauseHandler(nullptr); }

    void notificationsDueInAPauseComeBeforeTheTick_data();
    void notificationsDueInAPauseComeBeforeTheTick();
    void nothingArrivesFromInsideTheCall_data();
    void nothingArrivesFromInsideTheCall();
    void closingAConnectionSaysSoLater();
    void lowDelayIsSetOnTheEstablishedConnection();
    void sentBytesArriveWholeAndInOrder_data();
    void sentBytesArriveWholeAndInOrder();
};

void TestClientSocket::notificationsDueInAPauseComeBeforeTheTick_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("connection established") << QStringLiteral("connect");
    QTest::newRow("bytes arrived") << QStringLiteral("read");
    QTest::newRow("peer closed") << QStringLiteral("close");
    // Not a row: a refused loopback connection. Qt tries such an address a
    // second time before it reports the refusal, so that report becomes due
    // only after the event loop has run again; the link then finds an attempt
    // under way, which is what a slow refusal looks like anyway.
}

void TestClientSocket::notificationsDueInAPauseComeBeforeTheTick()
{
    QFETCH(QString, event);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();

    ClientSocket socket;
    socket.setAddress(QStringLiteral("127.0.0.1"));
    socket.setPort(port);
    Counter counter(socket);
    QPointer<QTcpSocket> peer;

    if (event == QLatin1String("read") || event == QLatin1String("close")) {
        QVERIFY(socket.setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(socket.active() && server.hasPendingConnections(), kWait);
        peer = server.nextPendingConnection();
        QVERIFY(peer);
        QCOMPARE(counter.connects, 1);
    }

    Seen seen;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, this,
            [&] { seen = {true, socket.active(), counter.connects, counter.reads, counter.closes, counter.errors}; });

    // Everything below happens while the thread is blocked, the way the
    // link's and the dialogs' pauses block it; the tick falls due meanwhile.
    tick.start();
    if (event == QLatin1String("connect")) {
        QVERIFY(socket.setActive(true));
        // Returns once the handshake is complete, so the client holds an
        // established connection before the event loop runs again.
        QVERIFY(server.waitForNewConnection(kWait));
    } else if (event == QLatin1String("read")) {
        peer->write("\x00\x01\x00\x00\x00\x03\xFF\x04\x00", 9);
        QVERIFY(peer->waitForBytesWritten(kWait));
    } else {
        peer->abort();
    }
    Pause(100);

    QTRY_VERIFY_WITH_TIMEOUT(seen.ran, kWait);
    if (event == QLatin1String("connect")) {
        QVERIFY(seen.active);
        QCOMPARE(seen.connects, 1);
    } else if (event == QLatin1String("read")) {
        QCOMPARE(seen.reads, 1);
    } else {
        QCOMPARE(seen.closes + seen.errors, 1);
        QVERIFY(!seen.active);
    }
}

void TestClientSocket::nothingArrivesFromInsideTheCall_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("gateway listening") << QStringLiteral("listening") << true;
    QTest::newRow("nobody listening") << QStringLiteral("closed") << false;
    QTest::newRow("not an address") << QStringLiteral("1.2.3") << false;
}

void TestClientSocket::nothingArrivesFromInsideTheCall()
{
    QFETCH(QString, target);
    QFETCH(bool, reachable);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    if (target == QLatin1String("closed"))
        server.close();

    // Several rounds: a loopback connect can succeed or fail inside the call.
    for (int round = 0; round < 20; ++round) {
        ClientSocket socket;
        socket.setAddress(target == QLatin1String("1.2.3") ? target : QStringLiteral("127.0.0.1"));
        socket.setPort(port);
        Counter counter(socket);
        QVERIFY(socket.setActive(true));
        QCOMPARE(counter.total(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(counter.total(), 1, kWait);
        QCOMPARE(counter.connects, reachable ? 1 : 0);
        QCOMPARE(counter.errors, reachable ? 0 : 1);
        QCOMPARE(socket.active(), reachable);
        while (server.hasPendingConnections())
            delete server.nextPendingConnection();
    }
}

void TestClientSocket::closingAConnectionSaysSoLater()
{
    QTcpServer server;
    ClientSocket socket;
    Counter counter(socket);
    QVERIFY(connectTo(server, socket));

    QVERIFY(socket.setActive(false));
    QVERIFY(!socket.active());
    QCOMPARE(counter.closes, 0);
    QTRY_COMPARE_WITH_TIMEOUT(counter.closes, 1, kWait);
    QCOMPARE(counter.errors, 0);
}

void TestClientSocket::lowDelayIsSetOnTheEstablishedConnection()
{
    QTcpServer server;
    ClientSocket socket;
    QVERIFY(connectTo(server, socket));
    auto *tcp = socket.findChild<QTcpSocket *>();
    QVERIFY(tcp);
    QCOMPARE(tcp->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

void TestClientSocket::sentBytesArriveWholeAndInOrder_data()
{
    QTest::addColumn<int>("firstSize");
    QTest::newRow("a request leaves within the call") << 12;
    QTest::newRow("more than the system takes at once") << 16 * 1024 * 1024;
}

void TestClientSocket::sentBytesArriveWholeAndInOrder()
{
    QFETCH(int, firstSize);
    QTcpServer server;
    ClientSocket socket;
    QVERIFY(connectTo(server, socket));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kWait);
    QTcpSocket *peer = server.nextPendingConnection();
    Counter counter(socket);

    QByteArray first(firstSize, Qt::Uninitialized);
    for (int i = 0; i < first.size(); ++i)
        first[i] = char(i * 7 + i / 251);
    const QByteArray second = QByteArray::fromHex("000101000006ff0433000005");
    QCOMPARE(socket.sendBytes(first), qint64(first.size()));
    QCOMPARE(socket.sendBytes(second), qint64(second.size()));
    QCOMPARE(counter.total(), 0);
    const QByteArray expected = first + second;

    QByteArray arrived;
    auto *tcp = socket.findChild<QTcpSocket *>();
    QVERIFY(tcp);
    const bool queued = tcp->bytesToWrite() > 0;
    QCOMPARE(queued, firstSize > 1024);
    if (!queued) {
        // All of it left within the calls: the peer waits without running
        // the event loop, so bytes kept for its next pass would never come.
        while (arrived.size() < expected.size() && peer->waitForReadyRead(kWait))
            arrived += peer->readAll();
    } else {
        // What the system did not take waits in order behind what it did.
        QVERIFY(QTest::qWaitFor(
            [&] {
                arrived += peer->readAll();
                return arrived.size() >= expected.size();
            },
            kWait));
    }
    QCOMPARE(arrived.size(), expected.size());
    QVERIFY(arrived == expected);
}

QTEST_GUILESS_MAIN(TestClientSocket)
#include "tst_clientsocket.moc"
