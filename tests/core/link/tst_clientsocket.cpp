/*
 * Runs the client socket against real loopback servers in the same thread, mostly to pin when its
 * notifications arrive. Counter tallies the signals, and Seen keeps what a timer tick found, so
 * the order of the two can be checked afterwards. Because client, server and timer share one event
 * loop, nothing queued is delivered until a test lets that loop run. The later tests cover the
 * bytes on the wire, the wording of error numbers and which address texts are looked up as names.
 */
#include "core/link/clientsocket.h"
#include "core/platform/pause.h"

#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using platform::ClientSocket;

namespace {
// Milliseconds, an upper limit only: the waits end as soon as their condition holds, so a generous
// value costs time only in a failing run.
constexpr int kWait = 10000;

// What a timer tick saw of the socket when it ran.
struct Seen
{
    // Tells a tick that found nothing from one that has not run yet, as the other fields are zero
    // in both cases.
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
    // The lambdas are bound to context, so they are disconnected when the counter goes. The tests
    // declare the counter after the socket; it is destroyed first, and a late signal from the
    // dying socket cannot reach it.
    explicit Counter(ClientSocket &socket)
    {
        QObject::connect(&socket, &ClientSocket::connected, &context, [this] { ++connects; });
        // The bytes are taken and dropped, as only the number of notifications matters here.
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
    // Port 0 lets the system choose a free one, so tests running side by side do not collide.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return false;
    socket.setAddress(QStringLiteral("127.0.0.1"));
    socket.setPort(server.serverPort());
    // True speaks for the client side only. The server may not have picked the connection up yet,
    // so a test that needs the peer must still wait for it.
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
    // QTest runs this before each test function and each of its rows, so a pause handler left set
    // elsewhere cannot replace the blocking pause.
    void init() { setPauseHandler(nullptr); }

    void notificationsDueInAPauseComeBeforeTheTick_data();
    void notificationsDueInAPauseComeBeforeTheTick();
    void nothingArrivesFromInsideTheCall_data();
    void nothingArrivesFromInsideTheCall();
    void closingAConnectionSaysSoLater();
    void lowDelayIsSetOnTheEstablishedConnection();
    void sentBytesArriveWholeAndInOrder_data();
    void sentBytesArriveWholeAndInOrder();
    void errorNumbersInWords_data();
    void errorNumbersInWords();
    void hostNames_data();
    void hostNames();
    void connectsToWhatTheAddressNames_data();
    void connectsToWhatTheAddressNames();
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

    // These two events need a connection that already stands. It is made before the tick starts,
    // so that only the event itself competes with the tick.
    if (event == QLatin1String("read") || event == QLatin1String("close")) {
        QVERIFY(socket.setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(socket.active() && server.hasPendingConnections(), kWait);
        peer = server.nextPendingConnection();
        QVERIFY(peer);
        QCOMPARE(counter.connects, 1);
    }

    // The tick is due after 10 ms and the thread stays blocked for 100, so both the tick and the
    // notification are waiting when the loop runs again. The precise timer type keeps coarse
    // rounding out of that margin.
    Seen seen;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    // The values are copied inside the tick, in the field order of Seen. Counters read after the
    // wait would also include whatever arrived behind the tick.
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
        // The length is given because the data contains zero bytes, at which a plain C string
        // would end.
        peer->write("\x00\x01\x00\x00\x00\x03\xFF\x04\x00", 9);
        QVERIFY(peer->waitForBytesWritten(kWait));
    } else {
        // How the loss is reported is left open: below, a close and an error are both accepted,
        // but together they must be exactly one.
        peer->abort();
    }
    pauseFor(100);

    // The first run of the event loop since the tick was started; here the order of delivery is
    // decided.
    QTRY_VERIFY_WITH_TIMEOUT(seen.ran, kWait);
    if (event == QLatin1String("connect")) {
        QVERIFY(seen.active);
        QCOMPARE(seen.connects, 1);
    } else if (event == QLatin1String("read")) {
        QCOMPARE(seen.reads, 1);
    } else {
        QCOMPARE(seen.closes + seen.errors, 1);
        // The state has to change along with the notification, so that a handler of the tick does
        // not take the lost connection for a live one.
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
    // The port was free a moment ago and nobody listens on it now, so connecting to it is refused.
    if (target == QLatin1String("closed"))
        server.close();

    // Several rounds: a loopback connect can succeed or fail inside the call.
    for (int round = 0; round < 20; ++round) {
        ClientSocket socket;
        socket.setAddress(target == QLatin1String("1.2.3") ? target : QStringLiteral("127.0.0.1"));
        socket.setPort(port);
        Counter counter(socket);
        // True even for the targets that cannot work: setActive only starts the attempt, and the
        // failure follows as an error signal.
        QVERIFY(socket.setActive(true));
        // The loop has not run since the call, so a count here could only come from inside
        // setActive.
        QCOMPARE(counter.total(), 0);
        // Waits for the single outcome; the next lines tell which one it was. A second signal
        // already delivered would make the total 2 and fail the comparison.
        QTRY_COMPARE_WITH_TIMEOUT(counter.total(), 1, kWait);
        QCOMPARE(counter.connects, reachable ? 1 : 0);
        QCOMPARE(counter.errors, reachable ? 0 : 1);
        QCOMPARE(socket.active(), reachable);
        // Accepted connections are removed so that they do not pile up in the server over the
        // rounds.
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
    // The state changes at once while the signal waits for the event loop; a caller may rely on
    // active() right after closing.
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
    // Reaches the inner socket through the QObject tree, so this test needs it to stay a child of
    // ClientSocket. The option is read back from the open connection; with it on, small requests
    // are not held back to be joined with later ones.
    auto *tcp = socket.findChild<QTcpSocket *>();
    QVERIFY(tcp);
    QCOMPARE(tcp->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

void TestClientSocket::sentBytesArriveWholeAndInOrder_data()
{
    QTest::addColumn<int>("firstSize");
    QTest::newRow("a request leaves within the call") << 12;
    // 16 MiB is far beyond what the send buffer takes in one go, so part of it has to wait in the
    // socket.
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
    // Made after the connection is up, so the connect is not counted and the total must stay 0
    // across both sends.
    Counter counter(socket);

    QByteArray first(firstSize, Qt::Uninitialized);
    // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern along. Byte 0 is 0 but byte
    // 256 is 1, so a lost, doubled or swapped block shows in the comparison.
    for (int i = 0; i < first.size(); ++i)
        first[i] = char(i * 7 + i / 251);
    const QByteArray second = QByteArray::fromHex("000101000006ff0433000005");
    // The full size is returned even when the system takes only a part, as the rest is queued. The
    // caller needs no loop for partial writes.
    QCOMPARE(socket.sendBytes(first), qint64(first.size()));
    QCOMPARE(socket.sendBytes(second), qint64(second.size()));
    QCOMPARE(counter.total(), 0);
    const QByteArray expected = first + second;

    QByteArray arrived;
    auto *tcp = socket.findChild<QTcpSocket *>();
    QVERIFY(tcp);
    const bool queued = tcp->bytesToWrite() > 0;
    // Proves that each row takes the path it is meant for. The 1024 only separates the two row
    // sizes, 12 and 16 MiB, and is not a limit of the socket.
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
                // Both ends live in this thread, so the waiting has to run the event loop: it
                // sends the queued rest as well as receiving it.
                arrived += peer->readAll();
                return arrived.size() >= expected.size();
            },
            kWait));
    }
    // The size is compared first, so missing bytes are reported apart from wrong ones.
    QCOMPARE(arrived.size(), expected.size());
    QVERIFY(arrived == expected);
}

void TestClientSocket::errorNumbersInWords_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");
    QTest::newRow("address not available")
        << ClientSocket::ErrAddressNotAvailable << QStringLiteral("address not available");
    QTest::newRow("aborted") << ClientSocket::ErrConnectionAborted << QStringLiteral("connection aborted");
    QTest::newRow("reset") << ClientSocket::ErrConnectionReset << QStringLiteral("connection reset");
    QTest::newRow("timed out") << ClientSocket::ErrTimedOut << QStringLiteral("timed out");
    QTest::newRow("refused") << ClientSocket::ErrConnectionRefused << QStringLiteral("connection refused");
    QTest::newRow("unreachable") << ClientSocket::ErrHostUnreachable << QStringLiteral("host unreachable");
    QTest::newRow("not found") << ClientSocket::ErrHostNotFound << QStringLiteral("host not found");
    // The numbers operators know from other tools, whatever the names above say.
    QTest::newRow("10061 by number") << 10061 << QStringLiteral("connection refused");
    // The raw number is pinned on its own: a row written with the constant would still pass if the
    // constant changed together with its wording.
    QTest::newRow("11001 by number") << 11001 << QStringLiteral("host not found");
    // A number without wording gives an empty string rather than a general phrase.
    QTest::newRow("unknown") << 10050 << QString();
    QTest::newRow("zero") << 0 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void TestClientSocket::errorNumbersInWords()
{
    QFETCH(int, code);
    QFETCH(QString, words);
    QCOMPARE(ClientSocket::errorWords(code), words);
}

void TestClientSocket::hostNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("name");
    QTest::newRow("one word") << QStringLiteral("gateway") << true;
    QTest::newRow("with domain") << QStringLiteral("gw-2.plant.example") << true;
    // One dot at the end is allowed, as in a fully qualified name, while a dot alone or two in a
    // row leave an empty part.
    QTest::newRow("root's dot") << QStringLiteral("gw.example.") << true;
    // A digit in front does not make a number: only texts that read as numeric addresses are
    // turned away, as in the last four rows.
    QTest::newRow("digits and letters") << QStringLiteral("1e100.example") << true;
    // DNS allows at most 63 characters between dots, so this row and the next stand on either side
    // of the limit.
    QTest::newRow("63 characters") << QString(63, QLatin1Char('a')) << true;
    QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot alone") << QStringLiteral(".") << false;
    QTest::newRow("empty part") << QStringLiteral("gw..example") << false;
    QTest::newRow("begins with '-'") << QStringLiteral("-gw") << false;
    QTest::newRow("ends with '-'") << QStringLiteral("gw-") << false;
    QTest::newRow("blank") << QStringLiteral("gate way") << false;
    QTest::newRow("underscore") << QStringLiteral("gw_1") << false;
    QTest::newRow("port") << QStringLiteral("gw:502") << false;
    QTest::newRow("dotted quad") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("short number") << QStringLiteral("127.1") << false;
    QTest::newRow("hexadecimal number") << QStringLiteral("0x7f.1") << false;
    QTest::newRow("hexadecimal zero") << QStringLiteral("0x0") << false;
}

void TestClientSocket::hostNames()
{
    QFETCH(QString, text);
    QFETCH(bool, name);
    QCOMPARE(ClientSocket::isHostName(text), name);
}

void TestClientSocket::connectsToWhatTheAddressNames_data()
{
    QTest::addColumn<QString>("listenOn");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("error"); // 0: connects
    QTest::newRow("name") << QStringLiteral("127.0.0.1") << QStringLiteral("localhost") << 0;
    // Read as decimal; the system's octal reading would be 127.0.0.8.
    QTest::newRow("zero-padded numbers") << QStringLiteral("127.0.0.10") << QStringLiteral("127.000.000.010") << 0;
    // The ending .invalid is reserved and never resolves in public DNS, so the lookup has to fail.
    QTest::newRow("name not found") << QStringLiteral("127.0.0.1") << QStringLiteral("gateway.invalid")
                                    << ClientSocket::ErrHostNotFound;
    QTest::newRow("short number is no name")
        << QStringLiteral("127.0.0.1") << QStringLiteral("127.1") << ClientSocket::ErrAddressNotAvailable;
}

void TestClientSocket::connectsToWhatTheAddressNames()
{
    QFETCH(QString, listenOn);
    QFETCH(QString, address);
    QFETCH(int, error);
    QTcpServer server;
    if (!server.listen(QHostAddress(listenOn), 0))
        QSKIP(qPrintable(QStringLiteral("cannot listen on %1 here").arg(listenOn)));
    ClientSocket socket;
    QSignalSpy errors(&socket, &ClientSocket::errorOccurred);
    socket.setAddress(address);
    socket.setPort(server.serverPort());
    QVERIFY(socket.setActive(true));
    // Either outcome ends the wait, so a wrong one fails in the checks below instead of running
    // into the time limit.
    QTRY_VERIFY_WITH_TIMEOUT(socket.active() || !errors.isEmpty(), kWait);
    if (error == 0) {
        QVERIFY(errors.isEmpty());
        // The server listens on listenOn alone, so a pending connection shows that the address
        // text led to exactly that address.
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kWait);
    } else {
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).value<ClientSocket::ErrorKind>(), ClientSocket::ErrorKind::Connect);
        QCOMPARE(errors.first().at(1).toInt(), error);
        QVERIFY(!socket.active());
        QVERIFY(!server.hasPendingConnections());
    }
}

QTEST_GUILESS_MAIN(TestClientSocket)
#include "tst_clientsocket.moc"
