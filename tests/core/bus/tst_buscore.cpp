/*
 * Drives BusCore with hand-made frames and compares its log, status and state afterwards. The
 * second byte of a frame is the tag that decides its treatment, such as 01 for polls, 02 for
 * parameter reads and hex 99 (153) for direct writes. The routing and exception tests use
 * CoreFixture with a link behind it, while the sending test gets by with a bare BusCore. Frames in
 * the rows are whole; PDUs begin at the function code.
 */
#include "core/link/modbusframe.h"
#include "support/corefixture.h"

// Routing of what the link receives and sends, without a window: which view
// a frame reaches, what the log shows, and that any frame ends the wait.
class TestBusCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void receiveRoutesByTag_data();
    void receiveRoutesByTag();
    void sendLogsAllButPolls_data();
    void sendLogsAllButPolls();
    void hexDump_data();
    void hexDump();
    void exceptionsAreSaidInWords_data();
    void exceptionsAreSaidInWords();
};

// live and grid count what reached the two views. They are 0 in each row: an unasked answer must
// not put values on a page, whichever page is open.
void TestBusCore::receiveRoutesByTag_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("logged"); // empty: no line
    QTest::addColumn<bool>("routed");    // handed on to the dialogs
    QTest::addColumn<int>("live");
    QTest::addColumn<int>("grid");

    const QByteArray poll = QByteArray::fromHex("00010000000dff040a000003e8000003840000");
    // A poll answer that answers no poll written: whose values it carries
    // is anybody's guess, so no view shows them.
    QTest::newRow("poll answer, Velk Data") << poll << 2 << QString() << true << 0 << 0;
    QTest::newRow("poll answer, Modbus Data") << poll << 1 << QString() << true << 0 << 0;
    QTest::newRow("poll answer, Communication") << poll << 0 << QString() << true << 0 << 0;
    QTest::newRow("direct write echo") << QByteArray::fromHex("009900000006000601000001") << 2
                                       << QStringLiteral("R<-  00 99 00 00 00 06 00 06 01 00 00 01") << true << 0 << 0;
    QTest::newRow("parameter answer, no read running")
        << QByteArray::fromHex("00020000000705040400000100") << 2
        << QStringLiteral("R<-  00 02 00 00 00 07 05 04 04 00 00 01 00") << true << 0 << 0;
    QTest::newRow("dialog answer") << QByteArray::fromHex("0013000000050504020001") << 2
                                   << QStringLiteral("R<-  00 13 00 00 00 05 05 04 02 00 01") << true << 0 << 0;
    // No tag byte: nobody asked for it, but it is seen and it ends the wait.
    QTest::newRow("empty block") << QByteArray() << 2 << QStringLiteral("R<-  ") << false << 0 << 0;
    QTest::newRow("one byte") << QByteArray::fromHex("0a") << 2 << QStringLiteral("R<-  0A") << false << 0 << 0;
}

void TestBusCore::receiveRoutesByTag()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, page);
    QFETCH(QString, logged);
    QFETCH(bool, routed);
    QFETCH(int, live);
    QFETCH(int, grid);
    CoreFixture f;
    f.sheetRows = {2, 2, 2, 2};
    QVERIFY(f.start(page));
    // A poll out (a queued write where nothing is polled) and three ticks
    // without an answer.
    if (page == 0)
        f.link->queueRequest(153, 0, QByteArray::fromHex("0603000001"));
    // The first tick sends and clears pollReady; the other three find it still false and count one
    // silent tick each, which gives the 3 below.
    for (int i = 0; i < 4; ++i)
        f.core->onPollTick();
    QVERIFY(!f.state().pollReady);
    QCOMPARE(f.state().silentTicks, 3);
    // Drops the lines logged while sending and waiting, so that only the received frame's own line
    // is compared.
    f.log.clear();

    f.core->onFrameReceived(frame);
    QCOMPARE(f.state().rxCount, 1);
    // The test is for null, not for empty: QString() in a row means no line, while the empty block
    // still expects a line holding the bare prefix.
    QCOMPARE(f.log, logged.isNull() ? QStringList() : QStringList{logged});
    QCOMPARE(f.routed, routed ? QList<QByteArray>{frame} : QList<QByteArray>());
    QCOMPARE(f.live.size(), live);
    QCOMPARE(f.grid.size(), grid);
    // Holds for the empty block and the single byte too: if a broken frame left pollReady false,
    // the wait would go on after it.
    QVERIFY(f.state().pollReady);
    QCOMPARE(f.state().silentTicks, 0);
    // No read was started or shown by an unasked answer.
    QCOMPARE(f.paramState().paramCursor, 0u);
    QVERIFY(f.rows.isEmpty());
}

// The first byte plays no part in telling a poll: 0A 01 is kept out of the log, 0A 99 is not.
void TestBusCore::sendLogsAllButPolls_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("logged");
    QTest::newRow("poll") << QByteArray::fromHex("0a0100000006ff0433000005") << QString();
    QTest::newRow("write") << QByteArray::fromHex("0a99000000060006010000") << "Tx= 0A 99 00 00 00 06 00 06 01 00 00";
    QTest::newRow("parameter read") << QByteArray::fromHex("0b02000000060504210000")
                                    << "Tx= 0B 02 00 00 00 06 05 04 21 00 00";
    QTest::newRow("no tag") << QByteArray::fromHex("0a") << "Tx= 0A";
}

void TestBusCore::sendLogsAllButPolls()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, logged);
    BusCore core(nullptr);
    QStringList log;
    connect(&core, &BusCore::logLine, this, [&log](const QString &line) { log.append(line); });
    core.onFrameSent(frame);
    QCOMPARE(log, logged.isNull() ? QStringList() : QStringList{logged});
}

// Two upper-case digits per byte with one blank between and none at either end; the leading zero
// of 00 and 01 must stay.
void TestBusCore::hexDump_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("one byte") << QByteArray::fromHex("0a") << QStringLiteral("0A");
    QTest::newRow("0 1 255") << QByteArray::fromHex("0001ff") << QStringLiteral("00 01 FF");
    QTest::newRow("seven bytes") << QByteArray::fromHex("000300000001ff") << QStringLiteral("00 03 00 00 00 01 FF");
}

void TestBusCore::hexDump()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, text);
    QCOMPARE(frameHexText(frame), text);
}

// A refusal carries the request's function code with hex 80 added (06 becomes 86, 10 becomes 90)
// and then the exception code, but no register. The register in the message therefore has to come
// from the request: 06 03 00 00 01 gives 0x0300.
void TestBusCore::exceptionsAreSaidInWords_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QByteArray>("answerPdu");
    QTest::addColumn<QString>("said"); // empty: nothing said
    QTest::newRow("direct write, gateway busy")
        << 153 << QByteArray::fromHex("0603000001") << QByteArray::fromHex("8606")
        << "Velk4 0x0300: server device busy (exception 6)";
    QTest::newRow("dialog read, no such register")
        << 19 << QByteArray::fromHex("042A0C0001") << QByteArray::fromHex("8402")
        << "Velk4 0x2A0C: illegal data address (exception 2)";
    QTest::newRow("parameter write, device failure")
        << 153 << QByteArray::fromHex("10210200020400000001") << QByteArray::fromHex("9004")
        << "Velk4 0x2102: server device failure (exception 4)";
    // Code 9 has no words to go with it, so the number stands alone without brackets.
    QTest::newRow("selector write, a code without a name")
        << 18 << QByteArray::fromHex("0620670007") << QByteArray::fromHex("8609") << "Velk4 0x2067: exception 9";
    // An answer, not a refusal: nothing to say.
    QTest::newRow("direct write echoed") << 153 << QByteArray::fromHex("0603000001")
                                         << QByteArray::fromHex("0603000001") << QString();
}

void TestBusCore::exceptionsAreSaidInWords()
{
    QFETCH(int, tag);
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, answerPdu);
    QFETCH(QString, said);
    CoreFixture f;
    QVERIFY(f.start(0));
    // Queued only; the request goes out when the poll timer is fired. The answer is then built
    // from the frame as sent, so that its header fits the request.
    f.link->queueRequest(quint8(tag), 4, pdu);
    QVERIFY(f.poll->fire());
    const QByteArray request = f.waitForFrames(1);
    QVERIFY(!request.isEmpty());
    f.log.clear();
    f.status.clear();
    QVERIFY(f.answer(LoopbackGateway::answer(request, answerPdu)));
    if (said.isEmpty()) {
        QCOMPARE(f.status, QString());
        // The echo may well be logged as a received frame, so the check looks for exception lines
        // and not for an empty log.
        QCOMPARE(f.log.filter(QStringLiteral("Exception")), QStringList());
    } else {
        QCOMPARE(f.status, said);
        QVERIFY2(f.log.contains(QStringLiteral("Exception: ") + said), qPrintable(f.log.join(QLatin1Char('\n'))));
    }
}

QTEST_GUILESS_MAIN(TestBusCore)
#include "tst_buscore.moc"
