#include "support/corefixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

// What the core tells a field engineer about the link, from a real link and
// a loopback gateway: the log's entries with the connection's events, and
// the statistics of what went over the wire.
class TestLinkDiagnostics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statisticsFollowTheWire();
    void pollsReachTheLogOnlyWhenAsked_data();
    void pollsReachTheLogOnlyWhenAsked();
    void connectionEventsInOrder();
    void aGatewayThatStaysAwayIsSaidOnce();
};

namespace {
constexpr int kWait = CoreFixture::Wait;

// The answer to a live poll of module 0 for the request frame.
QByteArray liveAnswer(const QByteArray &request)
{
    QByteArray answer = QByteArray::fromHex("00010000000dff040a000003e8000003840000");
    answer[0] = request.at(0);
    return answer;
}

QStringList eventTexts(const QList<LogEntry> &entries)
{
    QStringList texts;
    for (const LogEntry &e : entries)
        if (e.kind == LogEntry::Kind::Event)
            texts.append(e.text);
    return texts;
}
} // namespace

void TestLinkDiagnostics::statisticsFollowTheWire()
{
    CoreFixture f;
    QVERIFY(f.start());
    const LinkStatistics::Snapshot atStart = f.core->statistics().snapshot();
    QCOMPARE(atStart.requests, 0);
    QCOMPARE(atStart.reconnects, 0);

    // A poll answered 40 ms after it reached the gateway.
    QVERIFY(f.poll->fire());
    const QByteArray request = f.waitForFrames(1);
    QVERIFY(!request.isEmpty());
    QElapsedTimer held;
    held.start();
    QVERIFY(QTest::qWaitFor([&held] { return held.elapsed() >= 40; }, kWait));
    QVERIFY(f.answer(liveAnswer(request)));

    // A second poll refused.
    QVERIFY(f.poll->fire());
    const QByteArray second = f.waitForFrames(2);
    QVERIFY(!second.isEmpty());
    QByteArray refusal = QByteArray::fromHex("000100000003ff8404");
    refusal[0] = second.at(0);
    QVERIFY(f.answer(refusal));
    // And a frame nobody asked for: counted, not timed.
    QVERIFY(f.answer(QByteArray::fromHex("7713000000050504020001")));

    LinkStatistics::Snapshot s = f.core->statistics().snapshot();
    QCOMPARE(s.requests, 2);
    QCOMPARE(s.answers, 3);
    QCOMPARE(s.exceptions, 1);
    QCOMPARE(s.samples, 2);
    QVERIFY2(s.maximumUs.value_or(0) >= 40000, qPrintable(QString::number(s.maximumUs.value_or(-1))));
    QVERIFY(s.minimumUs.value_or(-1) >= 0);

    // The watchdog's restart is a timeout, and the link's return a reconnect.
    QVERIFY(f.poll->fire());
    QVERIFY(!f.waitForFrames(3).isEmpty());
    for (int i = 0; i <= BusCore::SilentTickLimit; ++i)
        QVERIFY(f.poll->fire());
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.connections(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(f.core->statistics().snapshot().reconnects, 1, kWait);
    s = f.core->statistics().snapshot();
    QCOMPARE(s.timeouts, 1);

    f.core->resetStatistics();
    s = f.core->statistics().snapshot();
    QCOMPARE(s.requests + s.answers + s.exceptions + s.timeouts + s.reconnects, 0);
    QCOMPARE(s.samples, 0);
}

void TestLinkDiagnostics::pollsReachTheLogOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("logPolls");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void TestLinkDiagnostics::pollsReachTheLogOnlyWhenAsked()
{
    QFETCH(bool, logPolls);
    CoreFixture f;
    QVERIFY(f.start());
    QList<LogEntry> entries;
    QObject::connect(f.core.get(), &BusCore::logEntry, f.core.get(),
                     [&entries](const LogEntry &e) { entries.append(e); });
    f.core->setLogPolls(logPolls);
    QVERIFY(f.poll->fire());
    const QByteArray request = f.waitForFrames(1);
    QVERIFY(!request.isEmpty());
    QVERIFY(f.answer(liveAnswer(request)));
    // A write goes to the log whatever is asked, with the frame it answers.
    f.link->queueRequest(153, 3, QByteArray::fromHex("0602000001"));
    QVERIFY(f.poll->fire());
    const QByteArray write = f.waitForFrames(2);
    QVERIFY(!write.isEmpty());
    QByteArray echo = write;
    QVERIFY(f.answer(echo));

    QList<LogEntry> frames;
    for (const LogEntry &e : std::as_const(entries))
        if (e.kind == LogEntry::Kind::Sent || e.kind == LogEntry::Kind::Received)
            frames.append(e);
    QCOMPARE(frames.size(), logPolls ? 4 : 2);
    const LogEntry &writeSent = frames.at(frames.size() - 2);
    const LogEntry &echoReceived = frames.constLast();
    QCOMPARE(writeSent.frame, write);
    QVERIFY(!writeSent.poll);
    QCOMPARE(echoReceived.frame, echo);
    QCOMPARE(echoReceived.request, write);
    QCOMPARE(f.log.size(), 2); // the design's lines: never a poll
    if (logPolls) {
        QVERIFY(frames.at(0).poll && frames.at(1).poll);
        QCOMPARE(frames.at(0).kind, LogEntry::Kind::Sent);
        QCOMPARE(frames.at(0).frame, request);
        QCOMPARE(frames.at(1).request, request);
        QCOMPARE(frames.at(1).text, QStringLiteral("R<-  ") + frameHexText(liveAnswer(request)));
    }
    // Each entry has its time, in order.
    for (qsizetype i = 1; i < entries.size(); ++i)
        QVERIFY(entries.at(i).atMs >= entries.at(i - 1).atMs);
}

void TestLinkDiagnostics::connectionEventsInOrder()
{
    CoreFixture f;
    f.make();
    // The first attempt started as the core took the link: its event waited.
    QList<LogEntry> entries = f.core->takeUnheardEntries();
    QCOMPARE(eventTexts(entries),
             QStringList{QStringLiteral("Connecting to 127.0.0.1 port ") + QString::number(f.gateway.port())});
    QVERIFY(f.core->takeUnheardEntries().isEmpty());
    QObject::connect(f.core.get(), &BusCore::logEntry, f.core.get(),
                     [&entries](const LogEntry &e) { entries.append(e); });
    const QString port = QString::number(f.gateway.port());
    f.link->startConnection();
    f.core->showPage(BusCore::VelkDataPage);
    QVERIFY(f.waitConnected());
    QTRY_VERIFY_WITH_TIMEOUT(eventTexts(entries).contains(QStringLiteral("Connected to 127.0.0.1 port ") + port),
                             kWait);

    // The gateway goes: said as its doing, not ours.
    f.gateway.dropPeer();
    QTRY_VERIFY_WITH_TIMEOUT(eventTexts(entries).contains(QStringLiteral("Closed by the gateway")), kWait);
    // The next tick brings the link back.
    QVERIFY(f.poll->fire());
    QTRY_COMPARE_WITH_TIMEOUT(f.gateway.connections(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(eventTexts(entries).count(QStringLiteral("Connected to 127.0.0.1 port ") + port), 2,
                              kWait);

    // The watchdog gives up on a silent gateway: its restart closes the
    // connection itself.
    QVERIFY(f.poll->fire());
    QVERIFY(!f.gateway.frames().isEmpty());
    for (int i = 0; i <= BusCore::SilentTickLimit; ++i)
        QVERIFY(f.poll->fire());
    QTRY_COMPARE_WITH_TIMEOUT(eventTexts(entries).count(QStringLiteral("Connected to 127.0.0.1 port ") + port), 3,
                              kWait);
    const QString watchdog = QStringLiteral("No answer for 2500 ms (50 polls): restarting the link");
    const QStringList events = eventTexts(entries);
    const QString connecting = QStringLiteral("Connecting to 127.0.0.1 port ") + port;
    const QString connected = QStringLiteral("Connected to 127.0.0.1 port ") + port;
    QCOMPARE(events, (QStringList{connecting, connected, QStringLiteral("Closed by the gateway"), connecting, connected,
                                  watchdog, connecting, QStringLiteral("Closed"), connected}));
}

void TestLinkDiagnostics::aGatewayThatStaysAwayIsSaidOnce()
{
    CoreFixture f;
    const QString port = QString::number(f.gateway.port());
    // Nobody listens where the link is to connect: every attempt is refused.
    f.gateway.close();
    f.make();
    QList<LogEntry> entries = f.core->takeUnheardEntries();
    QObject::connect(f.core.get(), &BusCore::logEntry, f.core.get(),
                     [&entries](const LogEntry &e) { entries.append(e); });
    QSignalSpy status(f.link.get(), &GatewayLink::statusChanged);
    const auto refusals = [&status] {
        int n = 0;
        for (const QList<QVariant> &args : std::as_const(status))
            n += args.at(0).toString().startsWith(QLatin1String("ConnectError(10061)")) ? 1 : 0;
        return n;
    };
    f.core->showPage(BusCore::VelkDataPage);
    // The watchdog tries again after each attempt failed; a link that
    // never stood timed nothing out.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QTRY_COMPARE_WITH_TIMEOUT(refusals(), attempt, kWait);
        for (int i = 0; i <= BusCore::SilentTickLimit; ++i)
            QVERIFY(f.poll->fire());
    }
    QTRY_COMPARE_WITH_TIMEOUT(refusals(), 4, kWait);
    QCOMPARE(f.core->statistics().snapshot().timeouts, 0);

    // Another address: the series ends, and how long it was is said.
    LoopbackGateway other;
    QVERIFY(other.listen());
    f.link->changeAddress(QStringLiteral("127.0.0.1:") + QString::number(other.port()));
    QTRY_VERIFY_WITH_TIMEOUT(other.peer(), kWait);
    const QString otherPort = QString::number(other.port());
    QTRY_COMPARE_WITH_TIMEOUT(eventTexts(entries).size(), 5, kWait);
    const QStringList events = eventTexts(entries);
    QCOMPARE(events.at(0), QStringLiteral("Connecting to 127.0.0.1 port ") + port);
    QVERIFY2(events.at(1).startsWith(QLatin1String("Error: ConnectError(10061)")), qPrintable(events.at(1)));
    QCOMPARE(events.mid(2), (QStringList{QStringLiteral("The same error 3 more time(s)"),
                                         QStringLiteral("Connecting to 127.0.0.1 port ") + otherPort,
                                         QStringLiteral("Connected to 127.0.0.1 port ") + otherPort}));
}

QTEST_GUILESS_MAIN(TestLinkDiagnostics)
#include "tst_linkdiagnostics.moc"
