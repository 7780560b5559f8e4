/*
 * Checks the conversion of decimal and hexadecimal text to a signed 32-bit integer. One table
 * lists texts that must convert, with their values, and the other lists texts that must be
 * refused. Both go through convertInteger, whose result carries a success flag, a value and an
 * error text. A last test fixes the exact wording of that error.
 */
#include "core/config/intconv.h"

#include <QtTest>

class TestIntConv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accepts_data();
    void accepts();
    void rejects_data();
    void rejects();
    void messageQuotesTextExactly();
};

void TestIntConv::accepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");

    // Decimal
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("leading blanks") << "  12" << 12;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("minus sign") << "-15" << -15;
    QTest::newRow("blanks then sign") << "   -3" << -3;
    QTest::newRow("minus zero") << "-0" << 0;
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
    // have a wider type than the qint32 column.
    QTest::newRow("lowest") << "-2147483648" << qint32(-2147483647 - 1);
    QTest::newRow("highest") << "2147483647" << 2147483647;
    // Length alone is no reason to refuse: twenty digits pass because the value is still 1.
    QTest::newRow("many leading zeros") << "00000000000000000001" << 1;
    QTest::newRow("leading zeros at the limit") << "-000000000002147483648" << qint32(-2147483647 - 1);

    // Hexadecimal, every prefix and both letter cases
    QTest::newRow("dollar") << "$10" << 16;
    QTest::newRow("x lower") << "x1f" << 31;
    QTest::newRow("X upper") << "X1F" << 31;
    QTest::newRow("0x") << "0xff" << 255;
    QTest::newRow("0X") << "0XFF" << 255;
    QTest::newRow("mixed case digits") << "$aBcD" << 0xABCD;
    QTest::newRow("blanks then hex") << "  $7" << 7;
    // Hex digits give the 32-bit pattern, not a magnitude, so values from $80000000 up turn
    // negative: 4294967295 - 4294967296 = -1.
    QTest::newRow("all ones is -1") << "$FFFFFFFF" << -1;
    QTest::newRow("top bit only") << "$80000000" << qint32(-2147483647 - 1);
    QTest::newRow("pattern with top bit") << "$ffff0001" << -65535;
    QTest::newRow("eight digits positive") << "$7FFFFFFF" << 2147483647;
    // The limit of eight hex digits counts from the first non-zero one. This text has nine digits
    // but only two that count, 1 and 0, giving 16.
    QTest::newRow("leading zeros do not count") << "$000000010" << 16;
    QTest::newRow("many leading zeros then eight digits") << "0x0000FFFFFFFF" << -1;
    QTest::newRow("hex zero") << "$0" << 0;
}

void TestIntConv::accepts()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);

    const IntConversion result = convertInteger(text);
    // The error text is printed if the conversion fails, which shows why a row was refused.
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.value, expected);
    QVERIFY(result.error.isEmpty());
}

void TestIntConv::rejects_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("blank only") << " ";
    QTest::newRow("blanks only") << "    ";
    QTest::newRow("one above highest") << "2147483648";
    QTest::newRow("one below lowest") << "-2147483649";
    // This is 2^32 + 1, which 32-bit arithmetic would wrap to 1. The next row does the same with
    // 2^64 + 1, so a wider accumulator alone is not enough.
    QTest::newRow("wraps to a small value in 32 bits") << "4294967297";
    QTest::newRow("wraps to a small value in 64 bits") << "18446744073709551617";
    // Blanks are allowed in front of the number but not behind it.
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("trailing letter") << "1a";
    QTest::newRow("double minus") << "--1";
    QTest::newRow("plus minus") << "+-1";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("blank after sign") << "- 1";
    QTest::newRow("tab is not a blank") << "\t1";
    QTest::newRow("inner blank") << "1 2";
    // Signs belong to decimal text only; a negative hex value is written through its bit pattern.
    QTest::newRow("sign before dollar") << "-$10";
    QTest::newRow("plus before 0x") << "+0x10";
    QTest::newRow("dollar alone") << "$";
    QTest::newRow("0x alone") << "0x";
    QTest::newRow("x alone") << "x";
    QTest::newRow("nine significant hex digits") << "$1FFFFFFFF";
    QTest::newRow("non-hex letter") << "$12G4";
    QTest::newRow("blank after prefix") << "$ 10";
    QTest::newRow("trailing blank after hex") << "$10 ";
    QTest::newRow("double prefix") << "$0x10";
    QTest::newRow("decimal point") << "1.0";
    // Unicode classes these as digits, so a check such as QChar::isDigit would let them through.
    QTest::newRow("digits of another script") << QString::fromUtf8("\xd9\xa1\xd9\xa2"); // Arabic-Indic 1 2
}

void TestIntConv::rejects()
{
    QFETCH(QString, text);

    const IntConversion result = convertInteger(text);
    QVERIFY(!result.ok);
    // This shows only that both functions agree; the literal wording is fixed in
    // messageQuotesTextExactly.
    QCOMPARE(result.error, invalidIntegerMessage(text));
}

void TestIntConv::messageQuotesTextExactly()
{
    // The trailing blank causes the refusal, yet the message must keep the leading one as well, so
    // the text is quoted untrimmed.
    QCOMPARE(convertInteger(QStringLiteral(" 12 ")).error, QStringLiteral("' 12 ' is not a valid integer value"));
    QCOMPARE(convertInteger(QString()).error, QStringLiteral("'' is not a valid integer value"));
    QCOMPARE(invalidIntegerMessage(QStringLiteral("$zz")), QStringLiteral("'$zz' is not a valid integer value"));
}

QTEST_GUILESS_MAIN(TestIntConv)
#include "tst_intconv.moc"
