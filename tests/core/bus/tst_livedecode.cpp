/*
 * Checks how gateway answers become weights and status words, how these turn into text, when a
 * value counts as stale and how extremes are tracked. Frames are built from hex: a 9-byte prefix,
 * then 10-byte blocks of two signed big-endian 32-bit weights and a 16-bit qualifier. The live
 * decoder takes one block and yields nothing if it is incomplete, while the grid decoder yields as
 * many modules as arrived whole. The grid rows cut or extend one eight-block answer, so a single
 * pair of expected text lists serves them by position.
 */
#include "core/bus/livedecode.h"

#include <QtTest>

#include <limits>

namespace {

// Header (counter 0, tag 1, protocol 0, length 13, unit 255), function 4 and
// a byte count of 10: what the gateway puts before one module block.
QByteArray liveFrame(const char *blockHex)
{
    // Seven header bytes, the function and the byte count make 9, and the block adds 10: 19 bytes
    // in all. The length 13 counts from the unit on, 3 + 10. fromHex skips the spaces.
    return QByteArray::fromHex("0001 0000 000D FF 04 0A") + QByteArray::fromHex(blockHex);
}

// One 10-byte block per module: gross, net, qualifier.
QByteArray gridAnswer(const QList<QByteArray> &blocksHex)
{
    // The length 0x53 is 83 = 3 + 80, and the byte count 0x50 is 80, for eight blocks. The prefix
    // is fixed, so it fits only a list of eight.
    QByteArray frame = QByteArray::fromHex("0001 0000 0053 FF 04 50");
    for (const QByteArray &block : blocksHex)
        frame += QByteArray::fromHex(block);
    return frame;
}

// The gross weights are filled with a pattern the grid must never show.
const QList<QByteArray> kGridBlocks = {
    "11111111 80000000 0001", // Velk0: most negative net weight
    "22222222 00000064 7FFE", // Velk1: the status next to "no weight" still shows it
    "33333333 FFFFFFFF 0000", // Velk2: -1
    "44444444 00000123 7FFF", // Velk3: no weight
    "55555555 00000005 8000", // Velk4: only 7FFF hides the weight
    "66666666 7FFFFFFF FFFF", // Velk5: largest net weight
    "77777777 00000000 00AB", // Velk6: zero, lower-case hex would be wrong
    "88888888 01020304 1234", // Velk7: byte order
};

// Entry k belongs to block k. The empty text is for the block with qualifier 7FFF, whose net
// weight 0x123 must stay hidden.
const QStringList kGridWeights = {QStringLiteral("-2147483648"), QStringLiteral("100"),
                                  QStringLiteral("-1"),          QString(),
                                  QStringLiteral("5"),           QStringLiteral("2147483647"),
                                  QStringLiteral("0"),           QStringLiteral("16909060")};

// Entry 3 shows that the status remains visible where the weight is blank.
const QStringList kGridStatuses = {QStringLiteral("0001"), QStringLiteral("7FFE"), QStringLiteral("0000"),
                                   QStringLiteral("7FFF"), QStringLiteral("8000"), QStringLiteral("FFFF"),
                                   QStringLiteral("00AB"), QStringLiteral("1234")};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so the names
// must stay paired.
class TestLiveDecode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void staleRule_data();
    void staleRule();
    void texts_data();
    void texts();
    void liveSample_data();
    void liveSample();
    void shortLiveFrame_data();
    void shortLiveFrame();
    void minMax_data();
    void minMax();
    void gridFrame_data();
    void gridFrame();
};

void TestLiveDecode::staleRule_data()
{
    QTest::addColumn<qint64>("msSinceAnswer");
    QTest::addColumn<bool>("stale");
    QTest::newRow("just answered") << qint64(0) << false;
    QTest::newRow("a missed poll or two") << qint64(150) << false;
    // The limit itself still counts as fresh: 1000 ms passes, 1001 ms is stale.
    QTest::newRow("twenty ticks") << qint64(1000) << false;
    QTest::newRow("just beyond") << qint64(1001) << true;
    QTest::newRow("a watchdog round") << qint64(2550) << true;
}

void TestLiveDecode::staleRule()
{
    QFETCH(qint64, msSinceAnswer);
    QFETCH(bool, stale);
    QCOMPARE(valueIsStale(msSinceAnswer), stale);
}

void TestLiveDecode::texts_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<quint16>("qualifier");
    QTest::addColumn<QString>("qualifierText");

    // A row's values must have exactly the column types, hence the quint16 casts; plain string
    // literals are stored as QString.
    QTest::newRow("zero") << 0 << "0" << quint16(0) << "0000";
    QTest::newRow("small") << 1000 << "1000" << quint16(0x000A) << "000A";
    QTest::newRow("no grouping") << 1234567 << "1234567" << quint16(0x0100) << "0100";
    QTest::newRow("negative") << -2 << "-2" << quint16(0x7FFF) << "7FFF";
    QTest::newRow("upper case") << -1 << "-1" << quint16(0xabcd) << "ABCD";
    QTest::newRow("extremes") << std::numeric_limits<qint32>::min() << "-2147483648" << quint16(0xFFFF) << "FFFF";
    QTest::newRow("largest") << std::numeric_limits<qint32>::max() << "2147483647" << quint16(0x8000) << "8000";
}

void TestLiveDecode::texts()
{
    QFETCH(qint32, value);
    QFETCH(quint16, qualifier);
    // QTEST compares with the named column of the current row. Fetching these two columns into
    // locals would hide the functions of the same names.
    QTEST(valueText(value), "valueText");
    QTEST(qualifierText(qualifier), "qualifierText");
}

void TestLiveDecode::liveSample_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<qint32>("gross");
    QTest::addColumn<qint32>("net");
    QTest::addColumn<quint16>("qualifier");

    QTest::newRow("positive") << liveFrame("000003E8 00000064 000A") << 1000 << 100 << quint16(0x000A);
    QTest::newRow("minus two") << liveFrame("FFFFFFFE FFFFFFFF 0000") << -2 << -1 << quint16(0);
    QTest::newRow("most negative") << liveFrame("80000000 7FFFFFFF 7FFF") << std::numeric_limits<qint32>::min()
                                   << std::numeric_limits<qint32>::max() << quint16(0x7FFF);
    // All bytes of the weights differ, so a wrong byte order or swapped fields would show.
    // A0B0C0D0 has its top bit set and must come out negative.
    QTest::newRow("big endian") << liveFrame("01020304 A0B0C0D0 8001") << 0x01020304 << qint32(0xA0B0C0D0u)
                                << quint16(0x8001);
    QTest::newRow("trailing bytes ignored") << liveFrame("00000001 00000002 0003 FFFF") << 1 << 2 << quint16(3);
}

void TestLiveDecode::liveSample()
{
    QFETCH(QByteArray, frame);
    const std::optional<LiveSample> sample = decodeLiveSample(frame);
    // Leaves the test on failure, so the sample is dereferenced only when there is one.
    QVERIFY(sample.has_value());
    QTEST(sample->gross, "gross");
    QTEST(sample->net, "net");
    QTEST(sample->qualifier, "qualifier");
}

void TestLiveDecode::shortLiveFrame_data()
{
    QTest::addColumn<int>("size");

    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("exception answer") << 9;
    // A complete answer has 9 + 10 = 19 bytes, so 18 is the longest that must fail.
    QTest::newRow("one byte short") << 18;
}

void TestLiveDecode::shortLiveFrame()
{
    QFETCH(int, size);
    // Cut from a real answer, so only the length can make it fail; reading
    // past the end would trip QByteArray's bounds assertion.
    const QByteArray frame = liveFrame("000003E8 00000064 000A").left(size);
    QCOMPARE(frame.size(), size);
    QVERIFY(!decodeLiveSample(frame).has_value());
}

void TestLiveDecode::minMax_data()
{
    QTest::addColumn<QList<qint32>>("values");
    // Clear after this many values, with the last of them; -1 for no clear.
    QTest::addColumn<int>("clearAfter");
    QTest::addColumn<qint32>("minimum");
    QTest::addColumn<qint32>("maximum");
    QTest::addColumn<bool>("lastMovedMinimum");
    QTest::addColumn<bool>("lastMovedMaximum");

    using L = QList<qint32>;
    // Both extremes start at 0, so -2 moves only the minimum and the maximum stays 0.
    QTest::newRow("first below zero") << L{-2} << -1 << -2 << 0 << true << false;
    QTest::newRow("first above zero") << L{1000} << -1 << 0 << 1000 << false << true;
    QTest::newRow("zero moves neither") << L{0} << -1 << 0 << 0 << false << false;
    // The flags describe the last value alone: the first -5 moved the minimum, the equal second
    // one did not.
    QTest::newRow("equal to minimum") << L{-5, -5} << -1 << -5 << 0 << false << false;
    QTest::newRow("equal to maximum") << L{7, 7} << -1 << 0 << 7 << false << false;
    QTest::newRow("both sides") << L{5, -3, 10, 2} << -1 << -3 << 10 << false << false;
    QTest::newRow("extremes") << L{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()} << -1
                              << std::numeric_limits<qint32>::min() << std::numeric_limits<qint32>::max() << false
                              << true;
    QTest::newRow("clear before any value") << L{} << 0 << 0 << 0 << false << false;
    // The clear sets both extremes to 250; 240 then lowers the minimum and leaves the maximum.
    QTest::newRow("clear at 250, then 240") << L{250, 240} << 1 << 240 << 250 << true << false;
    QTest::newRow("clear at 250, then 260") << L{250, 260} << 1 << 250 << 260 << false << true;
    QTest::newRow("clear at 250, then 250") << L{250, 250} << 1 << 250 << 250 << false << false;
    // The clear after three values restarts both extremes at 20, the last one; 30 then makes the
    // range 20 to 30.
    QTest::newRow("clear forgets older extremes") << L{-100, 100, 20, 30} << 3 << 20 << 30 << false << true;
    QTest::newRow("clear below zero") << L{-7} << 1 << -7 << -7 << false << false;
}

void TestLiveDecode::minMax()
{
    QFETCH(QList<qint32>, values);
    QFETCH(int, clearAfter);

    MinMaxTracker tracker;
    QCOMPARE(tracker.minValue, 0);
    QCOMPARE(tracker.maxValue, 0);
    MinMaxTracker::Change last;
    qint32 lastValue = 0;
    // Runs one pass beyond the last value, so that a clear can also follow the whole list, as in
    // "clear below zero". A clearAfter of -1 matches no index.
    for (int i = 0; i <= values.size(); ++i) {
        // Must come before the add: at index i exactly i values have gone in, so the clear falls
        // between value i and the next.
        if (i == clearAfter) {
            tracker.clear(lastValue);
            // Drops the flags of the value before the clear; otherwise -7 in "clear below zero"
            // would still report a moved minimum.
            last = MinMaxTracker::Change();
        }
        if (i == values.size())
            break;
        lastValue = values.at(i);
        last = tracker.add(lastValue);
    }
    QTEST(tracker.minValue, "minimum");
    QTEST(tracker.maxValue, "maximum");
    QTEST(last.minimum, "lastMovedMinimum");
    QTEST(last.maximum, "lastMovedMaximum");
}

void TestLiveDecode::gridFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("firstModule");
    QTest::addColumn<int>("decoded");

    const QByteArray full = gridAnswer(kGridBlocks);
    // Ties the hand-written frame to the decoder's constant: 9 + 8 * 10 = 89 bytes. On a mismatch
    // no rows are added.
    QCOMPARE(full.size(), kGridFrameSize);

    QTest::newRow("full answer") << full << 0 << 8;
    QTest::newRow("trailing bytes ignored") << full + QByteArray(5, '\x7F') << 0 << 8;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    QTest::newRow("exception answer, 9 bytes") << full.left(9) << 0 << 0;
    QTest::newRow("one byte short of Velk0") << full.left(18) << 0 << 0;
    QTest::newRow("live answer, 19 bytes") << full.left(19) << 0 << 1;
    QTest::newRow("28 bytes") << full.left(28) << 0 << 1;
    // The second block ends at 9 + 2 * 10 = 29. One byte less leaves it incomplete, and only the
    // first module is decoded.
    QTest::newRow("29 bytes") << full.left(29) << 0 << 2;
    QTest::newRow("88 bytes") << full.left(88) << 0 << 7;
    // The answer to block k fills modules 8k to 8k + 7.
    QTest::newRow("block 1: Velk8 to Velk15") << full << 8 << 8;
    QTest::newRow("block 7: Velk56 to Velk63") << full << 56 << 8;
    // The module offset and the number of whole blocks are independent: this gives modules 56 and
    // 57.
    QTest::newRow("block 7, cut short") << full.left(29) << 56 << 2;
}

void TestLiveDecode::gridFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, firstModule);
    QFETCH(int, decoded);

    const QList<GridEntry> entries = decodeGridFrame(frame, firstModule);
    // Checked before the loop, because the expected lists hold eight texts and a longer result
    // would index past their end.
    QCOMPARE(entries.size(), decoded);
    for (int k = 0; k < entries.size(); ++k) {
        const GridEntry &entry = entries.at(k);
        // The module number is shifted by firstModule, while the expected texts go by position in
        // the frame.
        QCOMPARE(entry.module, firstModule + k);
        QCOMPARE(gridWeightText(entry), kGridWeights.at(k));
        QCOMPARE(qualifierText(entry.status), kGridStatuses.at(k));
    }
}

// QCoreApplication is enough, as nothing here needs a GUI. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLiveDecode)
#include "tst_livedecode.moc"
