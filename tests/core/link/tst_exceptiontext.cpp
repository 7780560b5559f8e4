/*
 * Checks the two helpers that put Modbus exceptions into words: modbusExceptionText, which turns a
 * code into text, and isExceptionAnswer, which tells whether a frame reports an exception and with
 * which code. Each _data function fills a table, and the function of the same name runs once per
 * row. The rows share no state, so they can be added or reordered freely.
 */
#include "core/link/exceptiontext.h"

#include <QTest>

class TestExceptionText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void words_data();
    void words();
    void recognised_data();
    void recognised();
};

void TestExceptionText::words_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "illegal function (exception 1)";
    QTest::newRow("2") << 2 << "illegal data address (exception 2)";
    QTest::newRow("3") << 3 << "illegal data value (exception 3)";
    QTest::newRow("4, a device failure, not 'not implemented'") << 4 << "server device failure (exception 4)";
    QTest::newRow("5") << 5 << "acknowledge (exception 5)";
    QTest::newRow("6") << 6 << "server device busy (exception 6)";
    QTest::newRow("8") << 8 << "memory parity error (exception 8)";
    QTest::newRow("10") << 10 << "gateway path unavailable (exception 10)";
    QTest::newRow("11") << 11 << "gateway target failed to respond (exception 11)";
    // Codes without a standard name keep their number and nothing made up.
    QTest::newRow("7") << 7 << "exception 7";
    QTest::newRow("9") << 9 << "exception 9";
    QTest::newRow("0") << 0 << "exception 0";
    QTest::newRow("255") << 255 << "exception 255";
}

void TestExceptionText::words()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(modbusExceptionText(code), text);
}

void TestExceptionText::recognised_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("exception");
    QTest::addColumn<int>("code");
    QTest::newRow("exception 6 to a write") << QByteArray::fromHex("0099000000030586 06") << true << 6;
    // The function byte 84 has its high bit set, which marks an exception, but the frame ends
    // there. It still counts as an exception and the code is given as 0, not read from beyond the
    // end.
    QTest::newRow("exception without its code") << QByteArray::fromHex("00990000000205 84") << true << 0;
    QTest::newRow("a read answer") << QByteArray::fromHex("0013000000050504020001") << false << -1;
    QTest::newRow("header only") << QByteArray::fromHex("00990000000205") << false << -1;
    QTest::newRow("empty") << QByteArray() << false << -1;
}

void TestExceptionText::recognised()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, exception);
    QFETCH(int, code);
    // Starts at a value that is no code, so the rows expecting -1 prove that the out parameter is
    // left alone when the frame is not an exception.
    int found = -1;
    QCOMPARE(isExceptionAnswer(frame, &found), exception);
    QCOMPARE(found, code);
}

QTEST_GUILESS_MAIN(TestExceptionText)
#include "tst_exceptiontext.moc"
