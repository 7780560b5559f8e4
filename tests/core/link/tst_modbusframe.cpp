/*
 * Checks both directions of Modbus TCP framing: request bytes built from a counter, a tag, a unit
 * and a PDU, and a received byte stream cut back into frames. Qt Test runs each function ending in
 * _data first, then calls its partner once per row, so column names and types must match the
 * QFETCH lines. The stream tests make a new MbapFramer each time, because it holds unfinished
 * bytes between feed calls.
 */
#include "core/link/modbusframe.h"

#include <QTest>

class TestModbusFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsHeader_data();
    void buildsHeader();
    void framesStream_data();
    void framesStream();
    void keepsPartialFrameAcrossReads();
    void resetDropsPartialFrame();
};

// Expected bytes are counter, tag, two zero bytes, a big-endian length, the unit and then the PDU.
// The length counts the unit byte as well as the PDU: a 5-byte PDU gives 0006.
void TestModbusFrame::buildsHeader_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("poll of module 3") << 0 << 1 << 255 << QByteArray::fromHex("04330f0005")
                                      << QByteArray::fromHex("000100000006ff04330f0005");
    // The length is still 1 here, since the unit byte counts even without a PDU.
    QTest::newRow("empty pdu") << 7 << 19 << 5 << QByteArray() << QByteArray::fromHex("07130000000105");
    QTest::newRow("counter and tag 255, NUL bytes kept")
        << 255 << 153 << 0 << QByteArray::fromHex("10240200020400000000")
        << QByteArray::fromHex("ff990000000b0010240200020400000000");
    // 300 PDU bytes plus the unit make 301, which is 0x012d, so both length bytes are in use.
    QTest::newRow("long pdu sets the high length byte")
        << 1 << 2 << 3 << QByteArray(300, 'x') << (QByteArray::fromHex("01020000012d03") + QByteArray(300, 'x'));
}

void TestModbusFrame::buildsHeader()
{
    QFETCH(int, counter);
    QFETCH(int, tag);
    QFETCH(int, unit);
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, expected);
    // The columns are int and are narrowed here, so rows must stay within 0 to 255. Comparing as
    // hex keeps a failure readable.
    QCOMPARE(buildRequestFrame(quint8(counter), quint8(tag), quint8(unit), pdu).toHex(), expected.toHex());
}

void TestModbusFrame::framesStream_data()
{
    // Length 0x0d covers the 13 bytes after the 6-byte prefix, so the whole frame is 19 bytes.
    // Changing the data means changing the length too.
    const QByteArray a = QByteArray::fromHex("00010000000dff040a000003e8000003840000");
    const QByteArray b = QByteArray::fromHex("0102000000070504040000000a");
    const QByteArray exception = QByteArray::fromHex("000400000003058402");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::newRow("one whole frame") << QList<QByteArray>{a} << QList<QByteArray>{a};
    QTest::newRow("two frames in one read") << QList<QByteArray>{a + b} << QList<QByteArray>{a, b};
    // Three bytes end before the length field, so the framer has to wait without knowing the frame
    // size.
    QTest::newRow("split inside the header") << QList<QByteArray>{a.left(3), a.mid(3)} << QList<QByteArray>{a};
    QTest::newRow("split inside the data, then a second frame rides along")
        << QList<QByteArray>{a.left(12), a.mid(12) + exception} << QList<QByteArray>{a, exception};
    QTest::newRow("frame and a half, then the rest")
        << QList<QByteArray>{a + b.left(5), b.mid(5)} << QList<QByteArray>{a, b};
    // Only five bytes arrive, fewer than a full header, yet they come out at once: bytes 2 and 3
    // are beef, which already rules out a frame.
    QTest::newRow("protocol id not 0 is handed on as it came")
        << QList<QByteArray>{QByteArray::fromHex("deadbeef01")} << QList<QByteArray>{QByteArray::fromHex("deadbeef01")};
    QTest::newRow("length 0 is handed on as one block") << QList<QByteArray>{QByteArray::fromHex("000100000000ff")}
                                                        << QList<QByteArray>{QByteArray::fromHex("000100000000ff")};
    QTest::newRow("length above 254 is handed on, framing starts afresh")
        << QList<QByteArray>{QByteArray::fromHex("000100000100ff04"), a}
        << QList<QByteArray>{QByteArray::fromHex("000100000100ff04"), a};
    // The edge of the length limit: 254 is the longest a gateway may send and
    // comes through whole, even in pieces; 255 is not followed.
    const QByteArray longest = QByteArray::fromHex("0007000000feff04fc") + QByteArray(251, char(0x5A));
    // 254 bytes follow the 6-byte prefix, 260 in total: 9 written out and 251 of filler.
    QTest::newRow("length 254, whole") << QList<QByteArray>{longest + a} << QList<QByteArray>{longest, a};
    QTest::newRow("length 254, in three pieces")
        << QList<QByteArray>{longest.left(5), longest.mid(5, 200), longest.mid(205)} << QList<QByteArray>{longest};
    QTest::newRow("length 255 is handed on, framing starts afresh")
        << QList<QByteArray>{QByteArray::fromHex("0007000000ffff04") + QByteArray(20, 'x'), a}
        << QList<QByteArray>{QByteArray::fromHex("0007000000ffff04") + QByteArray(20, 'x'), a};
    // The four trailing bytes are enough to show a protocol id of ffff, so they are released in
    // the same call, after the good frame.
    QTest::newRow("good frame before garbage survives") << QList<QByteArray>{a + QByteArray::fromHex("0000ffff")}
                                                        << QList<QByteArray>{a, QByteArray::fromHex("0000ffff")};
}

void TestModbusFrame::framesStream()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, expected);
    MbapFramer framer;
    QList<QByteArray> got;
    for (const QByteArray &read : reads)
        got += framer.feed(read);
    QCOMPARE(got, expected);
    // Nothing may stay buffered, including after a block that was handed on unframed; a leftover
    // would be glued to the next read.
    QCOMPARE(framer.pendingSize(), 0);
}

void TestModbusFrame::keepsPartialFrameAcrossReads()
{
    const QByteArray a = QByteArray::fromHex("00010000000dff040a000003e8000003840000");
    MbapFramer framer;
    for (int i = 0; i < a.size() - 1; ++i)
        QVERIFY(framer.feed(a.mid(i, 1)).isEmpty());
    // 18 of the 19 bytes are held at this point. The cast gives both sides of QCOMPARE the same
    // type.
    QCOMPARE(framer.pendingSize(), int(a.size()) - 1);
    QCOMPARE(framer.feed(a.right(1)), QList<QByteArray>{a});
}

void TestModbusFrame::resetDropsPartialFrame()
{
    const QByteArray a = QByteArray::fromHex("0102000000070504040000000a");
    MbapFramer framer;
    // Eight bytes include the length 7, so the framer is now waiting for 13 in total. Without the
    // reset, the next feed would complete that frame with the first five bytes of the new one.
    QVERIFY(framer.feed(a.left(8)).isEmpty());
    framer.reset();
    QCOMPARE(framer.feed(a), QList<QByteArray>{a});
}

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestModbusFrame)
#include "tst_modbusframe.moc"
