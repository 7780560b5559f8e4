/*
 * Checks the dialog's rules as plain functions, without a dialog on screen. Typed text goes
 * through valueBitsFromText or dialogValueFromText to 32 raw bits or a refusal, the write builders
 * turn register and value into a PDU, and dialogAnswer turns a received frame back into text. The
 * data kind decides how many registers are used and how bits are read. The locale is handed in to
 * each text conversion, so a row means the same on any machine. For finite values floatText and
 * valueBitsFromText must undo each other, which floatRoundTrip checks.
 */
#include "core/bus/dialoglogic.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The C locale is the fixed one with a decimal point and de_DE the one with a decimal comma;
// neither follows the settings of the user who runs the tests.
QLocale localeNamed(const QString &name)
{
    return name == QLatin1String("C") ? QLocale::c() : QLocale(name);
}

// An answer with tag 19 as the gateway sends it back: header, then the PDU.
QByteArray answer(const char *pdu)
{
    const QByteArray body = hex(pdu);
    QByteArray frame = hex("00 13 00 00");
    // The high length byte is fixed at zero, so the PDU given must stay below 255 bytes.
    frame.append(char(0));
    // The length counts the unit byte as well as the PDU: "04 02 FF FE" has four bytes and gives
    // 5.
    frame.append(char(body.size() + 1));
    frame.append(char(3)); // unit
    return frame + body;
}

} // namespace

class TestDialogLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readRequest_data();
    void readRequest();
    void directWrite_data();
    void directWrite();
    void dialogWrites_data();
    void dialogWrites();
    void selectorWrite_data();
    void selectorWrite();

    void refusalSaysWhy_data();
    void refusalSaysWhy();
    void textToValue_data();
    void textToValue();

    void floatFormat_data();
    void floatRoundTrip_data();
    void floatRoundTrip();
    void floatFormat();

    void answerText_data();
    void answerText();

    void layoutNumbers();
    void placedNextToThePointer_data();
    void placedNextToThePointer();
};

// registerWord packs two things: the low 16 bits are the register, the high 16 bits a value. A
// read PDU is function 04, the register and the count, so 0x00050010 with INTEGER16 becomes 04, 00
// 10, 00 01. Only the two 32-bit kinds ask for two registers.
void TestDialogLogic::readRequest_data()
{
    QTest::addColumn<qint32>("registerWord");
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<QByteArray>("pdu");
    // The high word is a direct button's value; a read never looks at it.
    QTest::newRow("INTEGER16, high word ignored")
        << qint32(0x00050010) << int(DataKindCode::Integer16) << hex("04 00 10 00 01");
    QTest::newRow("FLOAT32, two registers")
        << qint32(0x00050010) << int(DataKindCode::Float32) << hex("04 00 10 00 02");
    QTest::newRow("INTEGER32, two registers")
        << qint32(0x0210) << int(DataKindCode::Integer32) << hex("04 02 10 00 02");
    QTest::newRow("NULL, one register") << qint32(0x0280) << int(DataKindCode::Null) << hex("04 02 80 00 01");
    QTest::newRow("unknown kind, one register")
        << qint32(0x0280) << int(DataKindCode::Unknown) << hex("04 02 80 00 01");
    QTest::newRow("negative register word")
        << qint32(0xFFFFFFFE) << int(DataKindCode::Integer32) << hex("04 FF FE 00 02");
}

void TestDialogLogic::readRequest()
{
    QFETCH(qint32, registerWord);
    QFETCH(int, dataKind);
    QFETCH(QByteArray, pdu);
    QCOMPARE(dialogReadPdu(buttonRegister(registerWord), quint8(dataKind)).toHex(' '), pdu.toHex(' '));
}

// The high half of registerWord is the value and the low half the register: 0x00010100 writes 1 to
// 0100. One-register kinds use function 06; the 32-bit kinds use function 10 with a count of 2, a
// byte count of 4 and the high register first.
void TestDialogLogic::directWrite_data()
{
    QTest::addColumn<qint32>("registerWord");
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<QByteArray>("pdu");
    QTest::newRow("INTEGER16: one register")
        << qint32(0x00010100) << int(DataKindCode::Integer16) << hex("06 01 00 00 01");
    QTest::newRow("INTEGER32: zero high register")
        << qint32(0x00010100) << int(DataKindCode::Integer32) << hex("10 01 00 00 02 04 00 00 00 01");
    // The same integer bits, no conversion to a float.
    QTest::newRow("FLOAT32: same bits") << qint32(0x00010100) << int(DataKindCode::Float32)
                                        << hex("10 01 00 00 02 04 00 00 00 01");
    // Unlike typed text, a button's value is written even for a kind without a format, as one
    // register.
    QTest::newRow("NULL: one register") << qint32(0x00020300) << int(DataKindCode::Null) << hex("06 03 00 00 02");
    QTest::newRow("unknown kind: one register")
        << qint32(0x00030300) << int(DataKindCode::Unknown) << hex("06 03 00 00 03");
    QTest::newRow("high word FFFF, INTEGER16")
        << qint32(0xFFFF0001) << int(DataKindCode::Integer16) << hex("06 00 01 FF FF");
    // Zero-extended: the sign of the 16-bit value does not spread upwards.
    QTest::newRow("high word FFFF, INTEGER32")
        << qint32(0xFFFF0001) << int(DataKindCode::Integer32) << hex("10 00 01 00 02 04 00 00 FF FF");
}

void TestDialogLogic::directWrite()
{
    QFETCH(qint32, registerWord);
    QFETCH(int, dataKind);
    QFETCH(QByteArray, pdu);
    QCOMPARE(directWritePdu(registerWord, quint8(dataKind)).toHex(' '), pdu.toHex(' '));
}

void TestDialogLogic::dialogWrites_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("pdu");
    QTest::newRow("INTEGER16 -2") << writeInteger16Pdu(0x1234, quint16(-2)) << hex("06 12 34 FF FE");
    QTest::newRow("INTEGER16 0x0010") << writeInteger16Pdu(0x1234, 0x0010) << hex("06 12 34 00 10");
    // 100000 is 0x000186A0, so 0001 goes into the first register and 86A0 into the second.
    QTest::newRow("INTEGER32 100000") << writeInteger32Pdu(0x1234, 100000) << hex("10 12 34 00 02 04 00 01 86 A0");
    QTest::newRow("INTEGER32 -2") << writeInteger32Pdu(0x1234, -2) << hex("10 12 34 00 02 04 FF FF FF FE");
    // A float is handed over as its bits, not as a number: 0x3FC00000 is 1.5 in IEEE single
    // precision, and the builder must not convert it.
    QTest::newRow("FLOAT32 1.5") << writeFloat32Pdu(0x1234, 0x3FC00000u) << hex("10 12 34 00 02 04 3F C0 00 00");
    QTest::newRow("FLOAT32 sign first") << writeFloat32Pdu(0xFFFF, 0xC0200000u) << hex("10 FF FF 00 02 04 C0 20 00 00");
}

void TestDialogLogic::dialogWrites()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, pdu);
    QCOMPARE(built.toHex(' '), pdu.toHex(' '));
}

// The index counts from 0 while the row names count from 1, so item 3 writes 2. The register is
// the same in each row, 0x2067.
void TestDialogLogic::selectorWrite_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("pdu");
    QTest::newRow("item 1") << 0 << hex("06 20 67 00 00");
    QTest::newRow("item 3") << 2 << hex("06 20 67 00 02");
    QTest::newRow("item 4") << 3 << hex("06 20 67 00 03");
}

void TestDialogLogic::selectorWrite()
{
    QFETCH(int, index);
    QFETCH(QByteArray, pdu);
    QCOMPARE(selectorWritePdu(index).toHex(' '), pdu.toHex(' '));
}

// bits is what the text should yield, as 32 raw bits whatever the kind. In refused rows it is a
// filler that the test does not compare.
void TestDialogLogic::textToValue_data()
{
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint32>("bits");

    const int i16 = DataKindCode::Integer16;
    const int i32 = DataKindCode::Integer32;
    const int f32 = DataKindCode::Float32;
    const QString c = QStringLiteral("C");
    const QString de = QStringLiteral("de_DE");

    QTest::newRow("i16 decimal") << i16 << "1234" << c << true << 1234u;
    QTest::newRow("i16 $10") << i16 << "$10" << c << true << 0x10u;
    QTest::newRow("i16 minus before $") << i16 << "-$10" << c << false << 0u;
    // No range check: the write takes the low half.
    // Beyond what one register holds: refused, never cut down to its low half.
    QTest::newRow("i16 70000") << i16 << "70000" << c << false << 0u;
    // One register may be typed signed or unsigned, so the accepted range is the union of both:
    // -32768 to 65535.
    QTest::newRow("i16 65535") << i16 << "65535" << c << true << 65535u;
    QTest::newRow("i16 65536") << i16 << "65536" << c << false << 0u;
    // Negative values come back sign-extended to 32 bits; the low half, 8000 here, is what fits
    // the register.
    QTest::newRow("i16 -32768") << i16 << "-32768" << c << true << 0xFFFF8000u;
    QTest::newRow("i16 -32769") << i16 << "-32769" << c << false << 0u;
    QTest::newRow("i16 $FFFF") << i16 << "$FFFF" << c << true << 65535u;
    QTest::newRow("i16 $10000") << i16 << "$10000" << c << false << 0u;
    QTest::newRow("i16 -1") << i16 << "-1" << c << true << 0xFFFFFFFFu;
    QTest::newRow("i16 leading blanks") << i16 << "  12" << c << true << 12u;
    QTest::newRow("i16 trailing blank") << i16 << "12 " << c << true << 12u;
    QTest::newRow("i32 blanks around") << i32 << " -2 " << c << true << 0xFFFFFFFEu;
    // Nothing left after trimming is a refusal, not a 0 that would then be written.
    QTest::newRow("i16 blanks only") << i16 << "   " << c << false << 0u;
    QTest::newRow("i16 letters") << i16 << "abc" << c << false << 0u;
    QTest::newRow("i16 empty") << i16 << "" << c << false << 0u;
    QTest::newRow("i32 100000") << i32 << "100000" << c << true << 100000u;
    QTest::newRow("i32 lowest") << i32 << "-2147483648" << c << true << 0x80000000u;
    QTest::newRow("i32 beyond") << i32 << "2147483648" << c << false << 0u;
    // Hex is read as a bit pattern, so all 32 bits may be set, which is -1 when signed. Decimal
    // input is held to the signed range, which ends at 2147483647.
    QTest::newRow("i32 eight F") << i32 << "0xFFFFFFFF" << c << true << 0xFFFFFFFFu;
    QTest::newRow("i32 nine digits hex") << i32 << "$1FFFFFFFF" << c << false << 0u;
    QTest::newRow("i32 float text") << i32 << "1.5" << c << false << 0u;

    QTest::newRow("f32 1.5") << f32 << "1.5" << c << true << 0x3FC00000u;
    QTest::newRow("f32 rounded to single") << f32 << "0.1" << c << true << 0x3DCCCCCDu;
    QTest::newRow("f32 exponent") << f32 << "-2.5E3" << c << true << 0xC51C4000u;
    QTest::newRow("f32 blanks around") << f32 << " 1.5 " << c << true << 0x3FC00000u;
    QTest::newRow("f32 largest single") << f32 << "3.40282346638528859811704183484516925440e38" << c << true
                                        << 0x7F7FFFFFu;
    // As a double 1E39 is fine, but a single would turn it into infinity, so the limit has to be
    // checked against the narrow type.
    QTest::newRow("f32 1E39 beyond single") << f32 << "1E39" << c << false << 0u;
    QTest::newRow("f32 -1E39 beyond single") << f32 << "-1E39" << c << false << 0u;
    QTest::newRow("f32 beyond double") << f32 << "1E400" << c << false << 0u;
    // Too small is not an error as too large is: the value becomes zero, and in the next row the
    // sign survives as the top bit.
    QTest::newRow("f32 1E-50 rounds to zero") << f32 << "1E-50" << c << true << 0u;
    QTest::newRow("f32 -1E-50 keeps its sign") << f32 << "-1E-50" << c << true << 0x80000000u;
    QTest::newRow("f32 nan") << f32 << "nan" << c << false << 0u;
    QTest::newRow("f32 inf") << f32 << "inf" << c << false << 0u;
    QTest::newRow("f32 empty") << f32 << "" << c << false << 0u;
    QTest::newRow("f32 letters") << f32 << "1.5kg" << c << false << 0u;
    // The comma must not be skipped as a thousands separator, which would make 15 of a meant 1.5.
    QTest::newRow("f32 comma where the point is the separator") << f32 << "1,5" << c << false << 0u;
    QTest::newRow("f32 de comma") << f32 << "1,5" << de << true << 0x3FC00000u;
    QTest::newRow("f32 de exponent") << f32 << "-2,5E3" << de << true << 0xC51C4000u;
    // A point is a thousands separator there, never part of a typed value.
    QTest::newRow("f32 de point") << f32 << "1.5" << de << false << 0u;
    QTest::newRow("f32 de grouped") << f32 << "1.000,5" << de << false << 0u;

    QTest::newRow("NULL writes nothing") << int(DataKindCode::Null) << "5" << c << false << 0u;
    QTest::newRow("unknown kind writes nothing") << int(DataKindCode::Unknown) << "5" << c << false << 0u;
}

void TestDialogLogic::textToValue()
{
    QFETCH(int, dataKind);
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(bool, accepted);
    QFETCH(quint32, bits);
    const std::optional<quint32> value = valueBitsFromText(quint8(dataKind), text, localeNamed(locale));
    // Compared before the bits are read, because QCOMPARE leaves the function on failure and
    // *value needs a value to be there.
    QCOMPARE(value.has_value(), accepted);
    if (accepted)
        QCOMPARE(QString::number(*value, 16), QString::number(bits, 16));
}

void TestDialogLogic::refusalSaysWhy_data()
{
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("problem"); // empty: accepted, or nothing to write
    const int i16 = DataKindCode::Integer16;
    const int i32 = DataKindCode::Integer32;
    const int f32 = DataKindCode::Float32;
    const QString c = QStringLiteral("C");
    const QString de = QStringLiteral("de_DE");
    QTest::newRow("i16 accepted") << i16 << " 12 " << c << QString();
    QTest::newRow("i16 empty") << i16 << "" << c << "No value typed";
    QTest::newRow("i32 blanks only") << i32 << "  " << c << "No value typed";
    QTest::newRow("i16 letters") << i16 << "abc" << c << "Not a valid integer";
    QTest::newRow("i32 beyond 32 bits") << i32 << "2147483648" << c << "Not a valid integer";
    QTest::newRow("f32 accepted") << f32 << "1.5" << c << QString();
    QTest::newRow("f32 comma where a point is meant") << f32 << "1,5" << c << "Decimal separator is \".\"";
    QTest::newRow("f32 point where a comma is meant") << f32 << "1.5" << de << "Decimal separator is \",\"";
    QTest::newRow("f32 letters") << f32 << "abc" << c << "Not a number";
    QTest::newRow("f32 beyond single") << f32 << "1E39" << c << "Too large for a float";
    QTest::newRow("f32 nan typed") << f32 << "nan" << c << "Not a number";
    // An empty problem does not prove that there is a value: valueBitsFromText yields none for
    // this kind, so a caller has to look at bits before writing.
    QTest::newRow("NULL: nothing to write, nothing to say") << int(DataKindCode::Null) << "5" << c << QString();
}

void TestDialogLogic::refusalSaysWhy()
{
    QFETCH(int, dataKind);
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(QString, problem);
    const DialogValue value = dialogValueFromText(quint8(dataKind), text, localeNamed(locale));
    QCOMPARE(value.problem, problem);
    // A reason and a value never come together.
    QVERIFY(!(value.bits && !value.problem.isEmpty()));
}

// floatText shows the shortest digits that still give the same single back, with the locale's
// separator, no grouping and an upper-case E.
void TestDialogLogic::floatFormat_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    const QString c = QStringLiteral("C");
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    QTest::newRow("10") << 10.0f << c << "10";
    // The nearest single to 1234.5678 is about 1234.567749. Eight digits are needed to single it
    // out, and of those 1234.5677 lies closer than 1234.5678.
    QTest::newRow("1234.5678") << 1234.5678f << c << "1234.5677";
    QTest::newRow("calibrated, all its digits") << 1.23456789f << c << "1.2345679";
    QTest::newRow("0.1, not its binary tail") << 0.1f << c << "0.1";
    QTest::newRow("0.0004") << 0.0004f << c << "0.0004";
    QTest::newRow("-2.5") << -2.5f << c << "-2.5";
    QTest::newRow("1234567") << 1234567.0f << c << "1234567";
    QTest::newRow("ten million") << 1e7f << c << "10000000";
    QTest::newRow("a billion billion, exponent form") << 1e18f << c << "1E+18";
    QTest::newRow("small, still plain") << 0.00001f << c << "0.00001";
    QTest::newRow("zero") << 0.0f << c << "0";
    // Dropping the sign would change the bits from 80000000 to 0 when the text is written back.
    QTest::newRow("negative zero keeps its sign") << -0.0f << c << "-0";
    QTest::newRow("largest single") << FLT_MAX << c << "3.4028235E+38";
    QTest::newRow("tiny") << 1e-30f << c << "1E-30";
    QTest::newRow("INF") << inf << c << "INF";
    QTest::newRow("-INF") << -inf << c << "-INF";
    QTest::newRow("NAN") << nan << c << "NAN";
    // NaN compares false with every number, so its sign can only be read from the sign bit, which
    // copysign sets here.
    QTest::newRow("-NAN") << std::copysign(nan, -1.0f) << c << "-NAN";
    QTest::newRow("de 10.5") << 10.5f << "de_DE"
                             << "10,5";
    // Grouping, as in 1.234,5677, would be refused when typed back in.
    QTest::newRow("de 1234.5678, no grouping") << 1234.5678f << "de_DE"
                                               << "1234,5677";
    QTest::newRow("de exponent form") << 1e-30f << "de_DE"
                                      << "1E-30";
}

// Values at the edges: a third, which has no end in binary; 16777217, which is 2^24 + 1 and rounds
// to 16777216 as a single; the largest and the smallest normal numbers; and both zeros. INF and
// NAN are left out, as typed text cannot set them.
void TestDialogLogic::floatRoundTrip_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("locale");
    const float values[] = {1.23456789f, 0.1f,     1.0f / 3.0f, -2.5f,  16777217.0f,    123456.7f, 999999.6f,
                            FLT_MAX,     -FLT_MAX, FLT_MIN,     1e-30f, 6.02214076e23f, 0.0f,      -0.0f};
    for (const char *locale : {"C", "de_DE"}) {
        for (float value : values)
            QTest::addRow("%s %.9g", locale, double(value)) << value << QString::fromLatin1(locale);
    }
}

void TestDialogLogic::floatRoundTrip()
{
    // Shown, and written again unchanged: the very same bits.
    QFETCH(float, value);
    QFETCH(QString, locale);
    const QLocale l = localeNamed(locale);
    const QString shown = floatText(value, l);
    const std::optional<quint32> written = valueBitsFromText(DataKindCode::Float32, shown, l);
    QVERIFY2(written.has_value(), qPrintable(shown));
    // Copies the bits out without a conversion; comparing as floats would let 0 pass for -0.
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QCOMPARE(QString::number(*written, 16), QString::number(bits, 16));
}

void TestDialogLogic::floatFormat()
{
    QFETCH(float, value);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(floatText(value, localeNamed(locale)), text);
}

// kind tells four outcomes apart: a value for the edit, an exception in words, an answer that
// cannot be shown together with the reason, and nothing at all. An exception is recognised before
// the data kind matters, so it is reported for NULL too.
void TestDialogLogic::answerText_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("dataKind");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("kind"); // DialogAnswer::Kind
    QTest::addColumn<QString>("text");

    const int i16 = DataKindCode::Integer16;
    const int i32 = DataKindCode::Integer32;
    const int f32 = DataKindCode::Float32;
    const QString c = QStringLiteral("C");
    const int value = int(DialogAnswer::Kind::Value);
    const int exception = int(DialogAnswer::Kind::Exception);
    const int unshown = int(DialogAnswer::Kind::Unshown);
    const int nothing = int(DialogAnswer::Kind::Nothing);

    // A 16-bit answer is shown unsigned, 65534, whereas the four bytes in the next row are shown
    // signed as -2.
    QTest::newRow("i16 FF FE unsigned") << answer("04 02 FF FE") << i16 << c << value << "65534";
    QTest::newRow("i32 FF FF FF FE signed") << answer("04 04 FF FF FF FE") << i32 << c << value << "-2";
    QTest::newRow("f32 41 20 00 00") << answer("04 04 41 20 00 00") << f32 << c << value << "10";
    QTest::newRow("f32 in the user's separator") << answer("04 04 3F C0 00 00") << f32 << "de_DE" << value << "1,5";
    QTest::newRow("f32 infinity") << answer("04 04 FF 80 00 00") << f32 << c << value << "-INF";
    // Whatever was read: holding registers as well, and a longer answer.
    QTest::newRow("i16 from function 3") << answer("03 02 00 2A") << i16 << c << value << "42";
    QTest::newRow("i16 from two registers") << answer("04 04 12 34 56 78") << i16 << c << value << "4660";

    // These outcomes come from function code and frame length alone, so they must be the same for
    // each kind with a format.
    for (int kind : {i16, i32, f32}) {
        // Said in words beside the edit, never as a value in it.
        QTest::addRow("kind %d, exception 4", kind)
            << answer("84 04") << kind << c << exception << "server device failure (exception 4)";
        QTest::addRow("kind %d, exception 2", kind)
            << answer("84 02") << kind << c << exception << "illegal data address (exception 2)";
        // The missing code counts as 0; nothing past the end of the frame may be read for it.
        QTest::addRow("kind %d, exception without its code", kind)
            << answer("84") << kind << c << exception << "exception 0";
        // The echo of a write the dialog made is no value of the register.
        QTest::addRow("kind %d, echo of a two-register write", kind)
            << answer("10 02 10 00 02") << kind << c << nothing << QString();
        QTest::addRow("kind %d, echo of a one-register write", kind)
            << answer("06 02 00 04 D2") << kind << c << nothing << QString();
        // No function code: nothing is read beyond the frame.
        QTest::addRow("kind %d, header only", kind) << hex("00 13 00 00 00 01 03") << kind << c << nothing << QString();
        QTest::addRow("kind %d, two bytes", kind) << hex("00 13") << kind << c << nothing << QString();
        QTest::addRow("kind %d, empty", kind) << QByteArray() << kind << c << nothing << QString();
        // With the function code present this is a read answer that lacks its data, hence Unshown,
        // while a frame without a function code gives Nothing.
        QTest::addRow("kind %d, function code only", kind)
            << answer("04") << kind << c << unshown << "Answer too short for the value";
    }

    QTest::newRow("i32 one-register answer")
        << answer("04 02 00 07") << i32 << c << unshown << "Answer too short for the value";
    // The byte count says 4 but two bytes follow; the bytes present decide.
    QTest::newRow("f32 cut answer") << answer("04 04 41 20") << f32 << c << unshown << "Answer too short for the value";
    QTest::newRow("i16 cut answer") << answer("04 02 00") << i16 << c << unshown << "Answer too short for the value";
    QTest::newRow("NULL says why nothing shows")
        << answer("04 02 00 07") << int(DataKindCode::Null) << c << unshown << "No data kind: nothing to show";
    QTest::newRow("NULL, exception") << answer("84 02") << int(DataKindCode::Null) << c << exception
                                     << "illegal data address (exception 2)";
    QTest::newRow("unknown kind says why nothing shows")
        << answer("04 04 00 00 00 07") << int(DataKindCode::Unknown) << c << unshown << "No data kind: nothing to show";
}

void TestDialogLogic::answerText()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, dataKind);
    QFETCH(QString, locale);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const DialogAnswer result = dialogAnswer(frame, quint8(dataKind), localeNamed(locale));
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.text, text);
}

// The arguments are the dialog's size, one button's size and two heights. The two buttons together
// are 150 wide, so the pair starts at (249 - 150) / 2 = 49, and the edit takes the pair's full
// width. Its top is 42 above the buttons, twice the edit height of 21.
void TestDialogLogic::layoutNumbers()
{
    const DialogLayout layout = dialogLayout(QSize(249, 185), QSize(75, 25), 21, 21);
    QCOMPARE(layout.setButton, QRect(49, 122, 75, 25));
    QCOMPARE(layout.cancelButton, QRect(124, 122, 75, 25));
    QCOMPARE(layout.valueEdit, QRect(49, 80, 150, 21));
    QCOMPARE(layout.infoLabel, QPoint(16, 16));
    QCOMPARE(layout.selectorValueEdit, QRect(97, 80, 118, 21));
    QCOMPARE(layout.selectorCombo, QRect(25, 80, 65, 21));
    QCOMPARE(layout.closeButton, QRect(87, 122, 75, 25));

    // Odd sizes: every division truncates.
    const DialogLayout odd = dialogLayout(QSize(251, 190), QSize(76, 24), 20, 22);
    // (251 - 152) / 2 is 49.5 and becomes 49; the close button, at (251 - 76) / 2 = 87.5, becomes
    // 87. The edit follows its own height of 20: 127 - 40 = 87.
    QCOMPARE(odd.setButton, QRect(49, 127, 76, 24));
    QCOMPARE(odd.cancelButton.topLeft(), QPoint(125, 127));
    QCOMPARE(odd.valueEdit, QRect(49, 87, 152, 20));
    QCOMPARE(odd.closeButton.topLeft(), QPoint(87, 127));
}

// The dialog goes 20 to the right of the pointer, and its bottom edge ends 16 above it: with a
// height of 185 and the pointer at 400 the top is 400 - 16 - 185 = 199.
void TestDialogLogic::placedNextToThePointer_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("middle of the screen") << QPoint(300, 400) << QPoint(320, 199);
    // Not kept on the screen: near the top the dialog starts above it.
    QTest::newRow("near the top") << QPoint(10, 50) << QPoint(30, -151);
}

void TestDialogLogic::placedNextToThePointer()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, topLeft);
    // The height is the only size handed in; the width has no say in the position.
    QCOMPARE(dialogPosition(pointer, 185), topLeft);
}

QTEST_GUILESS_MAIN(TestDialogLogic)
#include "tst_dialoglogic.moc"
