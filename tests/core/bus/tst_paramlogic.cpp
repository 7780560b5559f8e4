/*
 * Checks the arithmetic and byte layouts behind the parameter sheets by calling free functions
 * with plain values, without a link, timer or window. A sheet index leads to a tag and a base
 * address, the two are packed into one 32-bit cursor, and the cursor unpacks again to tag, address
 * and row. Addresses then become read and write PDUs, and an answer frame becomes a signed value
 * and its text. The last tests cover the pixel geometry of an entry row. No test leaves state for
 * another, so their order is free.
 */
#include "core/bus/paramlogic.h"

#include <QTest>

#include <limits>

// Qt Test pairs a slot with its table by name: X_data runs first, then X once for each row it
// added. Renaming one without the other cuts the test off from its rows.
class TestParamLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sheets_data();
    void sheets();
    void sheetOutOfRange();
    void entryAddress_data();
    void entryAddress();
    void cursor_data();
    void cursor();
    void readPdu_data();
    void readPdu();
    void writePdu_data();
    void writePdu();
    void responseValue_data();
    void responseValue();
    void entryLayout_data();
    void entryLayout();
    void rows();
};

// A cursor holds the tag in its top byte and the register address in the low 16 bits: tag 4 with
// base 0x2300 gives 0x04002300. Tags are the index plus 2, but bases do not rise with the index,
// since Trigger has 0x2400 and Filling 0x2300.
void TestParamLogic::sheets_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("base");
    QTest::addColumn<quint32>("cursorStart");

    // The quint32 cast is needed because a table cell must have exactly its column's type; a bare
    // literal would be an int and stop the test at run time.
    QTest::newRow("Standard") << 0 << "Standard" << 2 << 0x2100 << quint32(0x02002100);
    QTest::newRow("Trigger") << 1 << "Trigger" << 3 << 0x2400 << quint32(0x03002400);
    QTest::newRow("Filling") << 2 << "Filling" << 4 << 0x2300 << quint32(0x04002300);
    QTest::newRow("Mass Flow") << 3 << "Mass Flow" << 5 << 0x2500 << quint32(0x05002500);
}

void TestParamLogic::sheets()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(int, tag);
    QFETCH(int, base);
    QFETCH(quint32, cursorStart);

    QCOMPARE(paramSheetCaption(index), caption);
    QCOMPARE(paramSheetTag(index), tag);
    QCOMPARE(int(paramSheetBase(index)), base);
    // Packs the tag, then takes the result apart again, so a change to only one side of the cursor
    // format fails here.
    QCOMPARE(paramCursorStart(tag), cursorStart);
    QCOMPARE(paramCursorTag(cursorStart), tag);
    QCOMPARE(int(paramCursorAddress(cursorStart)), base);
    QCOMPARE(paramCursorEntryIndex(cursorStart), 0);
}

// An index without a sheet gives an empty caption and base 0, on both sides of the valid range 0
// to 3.
void TestParamLogic::sheetOutOfRange()
{
    for (int index : {-1, 4, 100}) {
        QVERIFY2(paramSheetCaption(index).isEmpty(), qPrintable(QString::number(index)));
        QCOMPARE(paramSheetBase(index), quint16(0));
    }
    // Tags that belong to polls, dialogs and writes never start a read cycle.
    for (int tag : {0, 1, 6, 18, 19, 153, 255})
        QCOMPARE(paramCursorStart(tag), quint32(0));
}

// Entries count from 1 and take two registers each, so the address is base + 2 * (n - 1): the
// 127th of Standard is 0x2100 + 252 = 0x21FC. The sum keeps 16 bits, so 0xFFFC + 8 becomes 0x0004.
void TestParamLogic::entryAddress_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("address");

    QTest::newRow("first of Filling") << 0x2300 << 1 << 0x2300;
    QTest::newRow("second of Trigger") << 0x2400 << 2 << 0x2402;
    QTest::newRow("fifth of Trigger") << 0x2400 << 5 << 0x2408;
    QTest::newRow("127th of Standard") << 0x2100 << 127 << 0x21FC;
    QTest::newRow("wraps in 16 bits") << 0xFFFE << 2 << 0x0000;
    QTest::newRow("wraps further") << 0xFFFC << 5 << 0x0004;
}

void TestParamLogic::entryAddress()
{
    QFETCH(int, base);
    QFETCH(int, n);
    QFETCH(int, address);
    QCOMPARE(int(paramEntryAddress(quint16(base), n)), address);
}

// The entry index counts from 0, unlike the entry number in entryAddress: 0x25FC lies 252 above
// its base, and half of that is 126, the 127th entry.
void TestParamLogic::cursor_data()
{
    QTest::addColumn<quint32>("cursor");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("entryIndex");

    QTest::newRow("start of Standard") << quint32(0x02002100) << 2 << 0x2100 << 0;
    QTest::newRow("second of Filling") << quint32(0x04002302) << 4 << 0x2302 << 1;
    QTest::newRow("fifth of Trigger") << quint32(0x03002408) << 3 << 0x2408 << 4;
    QTest::newRow("last servable") << quint32(0x050025FC) << 5 << 0x25FC << 126;
    // Decoding sets no limit at the last servable row; it gives 254 / 2 = 127 and leaves stopping
    // to the caller.
    QTest::newRow("past the 127th") << quint32(0x050025FE) << 5 << 0x25FE << 127;
    // Bit 0 is never set by the cycle; it must not change the row either.
    QTest::newRow("odd address") << quint32(0x02002103) << 2 << 0x2103 << 1;
    QTest::newRow("idle") << quint32(0) << 0 << 0 << 0;
}

void TestParamLogic::cursor()
{
    QFETCH(quint32, cursor);
    QFETCH(int, tag);
    QFETCH(int, address);
    QFETCH(int, entryIndex);
    QCOMPARE(paramCursorTag(cursor), tag);
    QCOMPARE(int(paramCursorAddress(cursor)), address);
    QCOMPARE(paramCursorEntryIndex(cursor), entryIndex);
}

// A read is function 04, the address with its high byte first, and a count of two registers, which
// together hold one 32-bit value.
void TestParamLogic::readPdu_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("pdu");

    QTest::newRow("Filling 1") << 0x2300 << QByteArray::fromHex("0423000002");
    QTest::newRow("Filling 2") << 0x2302 << QByteArray::fromHex("0423020002");
    QTest::newRow("Mass Flow 128") << 0x25FE << QByteArray::fromHex("0425FE0002");
    QTest::newRow("zero") << 0x0000 << QByteArray::fromHex("0400000002");
}

void TestParamLogic::readPdu()
{
    QFETCH(int, address);
    QFETCH(QByteArray, pdu);
    QCOMPARE(paramReadPdu(quint16(address)), pdu);
}

// A write is function 0x10, the address, two registers, a byte count of 4, and the value in two's
// complement, high byte first.
void TestParamLogic::writePdu_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("pdu");

    QTest::newRow("-2 on Trigger 2") << 0x2402 << qint32(-2)
                                     << QByteArray::fromHex("1024020002"
                                                            "04"
                                                            "FFFFFFFE");
    QTest::newRow("16") << 0x2100 << qint32(16)
                        << QByteArray::fromHex("1021000002"
                                               "04"
                                               "00000010");
    // Four different bytes, so that swapped bytes or swapped registers would show; a value such as
    // -2 could hide part of that.
    QTest::newRow("byte order") << 0x2504 << qint32(0x01020304)
                                << QByteArray::fromHex("1025040002"
                                                       "04"
                                                       "01020304");
    QTest::newRow("smallest") << 0x2300 << std::numeric_limits<qint32>::min()
                              << QByteArray::fromHex("1023000002"
                                                     "04"
                                                     "80000000");
    QTest::newRow("largest") << 0x2300 << std::numeric_limits<qint32>::max()
                             << QByteArray::fromHex("1023000002"
                                                    "04"
                                                    "7FFFFFFF");
}

void TestParamLogic::writePdu()
{
    QFETCH(int, address);
    QFETCH(qint32, value);
    QFETCH(QByteArray, pdu);
    QCOMPARE(paramWritePdu(quint16(address), value), pdu);
}

void TestParamLogic::responseValue_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("text");

    // Nine bytes stand before the value: counter, tag, two zero bytes, a two-byte length, unit,
    // function and byte count. The length 7 counts the unit, function, byte count and four value
    // bytes.
    const QByteArray header = QByteArray::fromHex("07040000000705"
                                                  "04"
                                                  "04");
    QTest::newRow("256") << header + QByteArray::fromHex("00000100") << true << qint32(256) << "256";
    QTest::newRow("-2") << header + QByteArray::fromHex("FFFFFFFE") << true << qint32(-2) << "-2";
    QTest::newRow("smallest") << header + QByteArray::fromHex("80000000") << true << std::numeric_limits<qint32>::min()
                              << "-2147483648";
    QTest::newRow("largest") << header + QByteArray::fromHex("7FFFFFFF") << true << std::numeric_limits<qint32>::max()
                             << "2147483647";
    QTest::newRow("500") << header + QByteArray::fromHex("000001F4") << true << qint32(500) << "500";
    QTest::newRow("trailing bytes ignored") << header
                                                   + QByteArray::fromHex("00000100"
                                                                         "FFFF")
                                            << true << qint32(256) << "256";
    // Nine header bytes and three of the value: one short of the 13 that a whole value needs.
    QTest::newRow("12 bytes") << header + QByteArray::fromHex("000001") << false << qint32(0) << QString();
    QTest::newRow("exception") << QByteArray::fromHex("070400000003058402") << false << qint32(0) << QString();
    QTest::newRow("empty") << QByteArray() << false << qint32(0) << QString();
}

void TestParamLogic::responseValue()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, hasValue);
    QFETCH(qint32, value);
    QFETCH(QString, text);

    const std::optional<qint32> got = paramResponseValue(frame);
    QCOMPARE(got.has_value(), hasValue);
    // Rows without a value fill the last two columns only to complete the row, and an empty
    // optional must not be dereferenced.
    if (hasValue) {
        QCOMPARE(*got, value);
        QCOMPARE(paramValueText(*got), text);
    }
}

void TestParamLogic::entryLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QRect>("edit");
    QTest::addColumn<QRect>("button");

    // 305 is the page of a 313 x 513 page control: edit 152..228, button 228..285.
    QTest::newRow("305") << 305 << QRect(0, 0, 305, 20) << QRect(152, 0, 76, 20) << QRect(228, 0, 57, 20);
    // Sixteenths truncate: 300 / 16 = 18.
    QTest::newRow("300") << 300 << QRect(0, 0, 300, 20) << QRect(150, 0, 72, 20) << QRect(216, 0, 54, 20);
    // Below 16 pixels a sixteenth is 0, so the edit and button have no width, while the edit still
    // starts at 15 / 2 = 7.
    QTest::newRow("15") << 15 << QRect(0, 0, 15, 20) << QRect(7, 0, 0, 20) << QRect(0, 0, 0, 20);
}

void TestParamLogic::entryLayout()
{
    QFETCH(int, width);
    QFETCH(QRect, panel);
    QFETCH(QRect, edit);
    QFETCH(QRect, button);

    const ParamEntryLayout layout = paramEntryLayout(width);
    QCOMPARE(layout.panel, panel);
    QCOMPARE(layout.label, QPoint(2, 3));
    QCOMPARE(layout.edit, edit);
    QCOMPARE(layout.button, button);
}

// Rows count from 1 and are 20 high from y = 40, so row 127 is at 40 + 126 * 20 = 2560. Their
// width is the page's less 16: 305 gives 289.
void TestParamLogic::rows()
{
    QCOMPARE(paramReadButtonRect(), QRect(8, 6, 75, 25));
    QCOMPARE(paramEntryRow(305, 1), QRect(8, 40, 289, 20));
    QCOMPARE(paramEntryRow(305, 2), QRect(8, 60, 289, 20));
    QCOMPARE(paramEntryRow(305, 127), QRect(8, 2560, 289, 20));
    // The narrowed row still holds the whole button.
    const ParamEntryLayout layout = paramEntryLayout(305);
    // The layout is computed for the full 305 but placed in a row of 289; the button ends at 228 +
    // 57 = 285.
    QVERIFY(layout.button.x() + layout.button.width() <= paramEntryRow(305, 1).width());
}

// No GUI application is needed, as QRect and QPoint belong to Qt Core.
QTEST_GUILESS_MAIN(TestParamLogic)
#include "tst_paramlogic.moc"
