/*
 * Turns what the dialogs exchange with the device into bytes and back, keeping no state between
 * calls. Typed text goes through dialogValueFromText to raw register bits, which the write
 * functions pack into a PDU; a received frame goes through dialogValueText to the text on display.
 * A read and the decoding of its answer must use the same data kind, since it sets both the
 * registers asked for and the bytes expected. The last functions place widgets and windows from
 * sizes alone.
 */
#include "dialogs/dialoglogic.h"

#include "config/intconv.h"
#include "link/modbusframe.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr char kWriteSingleRegister = 0x06;
constexpr char kWriteMultipleRegisters = 0x10;

// Offsets of an answer as the gateway sends it back.
constexpr int kFunctionCodeOffset = 7;
// Offset 8 holds the byte count of a read answer or the exception code of a refusal, so register
// data starts one byte later.
constexpr int kDataOffset = 9;
constexpr int kExceptionBit = 0x80;

void appendWord(QByteArray &pdu, quint16 value)
{
    pdu.append(char(value >> 8));
    pdu.append(char(value & 0xFF));
}

// Both 32-bit kinds share this layout: function, address, register count 2, byte count 4, then the
// high word before the low one. Bits 0x3F800000 for address 16 give 10 00 10 00 02 04 3F 80 00 00.
QByteArray twoRegisterWrite(quint16 address, quint32 bits)
{
    QByteArray pdu;
    pdu.append(kWriteMultipleRegisters);
    appendWord(pdu, address);
    appendWord(pdu, 2);
    pdu.append(char(4));
    appendWord(pdu, quint16(bits >> 16));
    appendWord(pdu, quint16(bits & 0xFFFFu));
    return pdu;
}

// Copies the representation, not the number: 1.0 gives 0x3F800000, where a cast would give 1.
// Reading the float through an integer pointer instead would be undefined behaviour.
quint32 floatBits(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatFromBits(quint32 bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString notImplementedText(int functionCode)
{
    return QStringLiteral("Not Implemented(%1)").arg(functionCode);
}

} // namespace

// A kind that is neither of the 32-bit ones counts as one register.
int registerCount(quint8 dataKind)
{
    return dataKind == DataKindCode::Integer32 || dataKind == DataKindCode::Float32 ? 2 : 1;
}

QByteArray dialogReadPdu(quint16 address, quint8 dataKind)
{
    return readInputRegistersPdu(address, quint16(registerCount(dataKind)));
}

QByteArray writeInteger16Pdu(quint16 address, quint16 value)
{
    QByteArray pdu;
    pdu.append(kWriteSingleRegister);
    appendWord(pdu, address);
    appendWord(pdu, value);
    return pdu;
}

QByteArray writeInteger32Pdu(quint16 address, qint32 value)
{
    return twoRegisterWrite(address, quint32(value));
}

QByteArray writeFloat32Pdu(quint16 address, quint32 bits)
{
    return twoRegisterWrite(address, bits);
}

QByteArray selectorWritePdu(int index)
{
    return writeInteger16Pdu(kSelectorRegister, quint16(index));
}

// The upper 16 bits of the register word are the value to write, so 0x00050010 writes 5. For a
// two-register kind they become the low word, and the first register gets zero.
QByteArray directWritePdu(qint32 registerWord, quint8 dataKind)
{
    const quint16 address = buttonRegister(registerWord);
    const quint16 value = quint16(quint32(registerWord) >> 16);
    if (registerCount(dataKind) == 2)
        return twoRegisterWrite(address, value);
    return writeInteger16Pdu(address, value);
}

DialogValue dialogValueFromText(quint8 dataKind, const QString &text, const QLocale &locale)
{
    // Blanks around a number are no part of it, as anywhere a number is typed.
    const QString number = text.trimmed();
    DialogValue result;
    // Shown in one line under the edit, so short; the text is in sight above.
    const auto refuse = [&result](const QString &why) {
        result.problem = why;
        return result;
    };
    switch (dataKind) {
    case DataKindCode::Integer16:
    case DataKindCode::Integer32: {
        if (number.isEmpty())
            return refuse(QStringLiteral("No value typed"));
        const IntConversion converted = convertInteger(number);
        if (!converted.ok)
            return refuse(QStringLiteral("Not a valid integer"));
        // A -1 becomes 0xFFFFFFFF here; the 16-bit write in SetClick keeps the low half, 0xFFFF.
        result.bits = quint32(converted.value);
        return result;
    }
    case DataKindCode::Float32: {
        if (number.isEmpty())
            return refuse(QStringLiteral("No value typed"));
        // Thousands separators would make "1.5" a valid 15 where the decimal
        // separator is a comma; the operator types plain numbers.
        QLocale strict = locale;
        strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
        bool ok = false;
        const double value = strict.toDouble(number, &ok);
        // The locale can parse "nan" successfully, so ok alone does not prove a usable number.
        if (!ok || std::isnan(value)) {
            // The commonest slip: the other decimal separator.
            const QString separator = locale.decimalPoint();
            const QString other = separator == QStringLiteral(",") ? QStringLiteral(".") : QStringLiteral(",");
            if (number.contains(other))
                return refuse(QStringLiteral("Decimal separator is \"%1\"").arg(separator));
            return refuse(QStringLiteral("Not a number"));
        }
        // Checked while still a double, because narrowing a value beyond the float range is
        // undefined; 1e39 stops here.
        if (!std::isfinite(value) || std::fabs(value) > double(FLT_MAX))
            return refuse(QStringLiteral("Too large for a float"));
        result.bits = floatBits(float(value));
        return result;
    }
    default: return result;
    }
}

std::optional<quint32> valueBitsFromText(quint8 dataKind, const QString &text, const QLocale &locale)
{
    return dialogValueFromText(dataKind, text, locale).bits;
}

// Values whose rounded exponent is 6 or more take the E form, the rest a fixed form padded to
// three decimals. Digits past the sixth significant one are rounded off first: 12345.67 is shown
// as 12345.700.
QString floatText(float value, const QLocale &locale)
{
    // The sign bit also tells for NaN and negative zero, where comparing with zero would not.
    const bool negative = std::signbit(value);
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (std::isnan(value))
        return sign + QStringLiteral("NAN");
    if (std::isinf(value))
        return sign + QStringLiteral("INF");

    const QString separator = locale.decimalPoint();
    const double magnitude = std::fabs(double(value));
    // Six significant digits decide between the two forms: the exponent of
    // the rounded value, not of the value itself (999999.6 needs seven).
    const QString scientific = QString::number(magnitude, 'e', 5);
    const int e = int(scientific.indexOf(QLatin1Char('e')));
    const int exponent = scientific.mid(e + 1).toInt();

    if (exponent >= 6) {
        // 1234567 arrives as 1.23457e+06 and leaves as 1.23457E6; trailing zeros are dropped, so
        // 1000000 becomes 1E6.
        QString digits = scientific.left(e);
        digits.remove(QLatin1Char('.'));
        while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        QString text = sign + digits.at(0);
        if (digits.size() > 1)
            text += separator + digits.mid(1);
        return text + QStringLiteral("E") + QString::number(exponent);
    }

    // Exponent 4 leaves one decimal and exponent 5 none, which keeps six significant digits;
    // smaller exponents stop at three decimals.
    const int decimals = qMin(3, 5 - exponent);
    QString fixed = QString::number(magnitude, 'f', decimals);
    // The padding loop counts from the point, so a whole number such as 123456 needs one before it
    // can become 123456.000.
    if (decimals == 0)
        fixed += QLatin1Char('.');
    while (fixed.size() - fixed.indexOf(QLatin1Char('.')) - 1 < 3)
        fixed += QLatin1Char('0');
    // A value that rounds away to nothing is zero, not a negative number.
    const bool zero = fixed.count(QLatin1Char('0')) == fixed.size() - 1;
    // Replaced only after the padding and the zero test, which both rely on a single '.' in the
    // text.
    fixed.replace(QLatin1Char('.'), separator);
    return zero ? fixed : sign + fixed;
}

std::optional<QString> dialogValueText(const QByteArray &frame, quint8 dataKind, const QLocale &locale)
{
    const int length = int(frame.size());
    // Without a function code there is neither a value nor an exception to tell.
    if (length <= kFunctionCodeOffset)
        return std::nullopt;
    const int code = quint8(frame.at(kFunctionCodeOffset));
    // The device echoes address and value of a write it accepted; that is no
    // value of the register, and the dialog that wrote has nothing to show.
    if (code == kWriteSingleRegister || code == kWriteMultipleRegisters)
        return std::nullopt;
    // A refused read of input registers comes back as 0x84 and yields 4; zero means the exception
    // bit was not set.
    const int exceptionFunction = (code & kExceptionBit) ? (code & 0x7F) : 0;

    switch (dataKind) {
    case DataKindCode::Integer16:
        if (length >= kDataOffset + 2)
            return QString::number(word16At(frame, kDataOffset));
        if (exceptionFunction != 0)
            return notImplementedText(exceptionFunction);
        return std::nullopt;
    case DataKindCode::Integer32:
        if (length >= kDataOffset + 4)
            return QString::number(int32At(frame, kDataOffset));
        // An answer too short for two registers gives this text even without an exception, then
        // with 0 as the function code.
        return notImplementedText(exceptionFunction);
    case DataKindCode::Float32:
        if (length >= kDataOffset + 4)
            return floatText(floatFromBits(quint32(int32At(frame, kDataOffset))), locale);
        return notImplementedText(exceptionFunction);
    default: return std::nullopt;
    }
}

// The two buttons meet at half the outer width, and the plain edit spans both, one edit height
// above them. In the selector variant the combo ends at setLeft + 41, leaving 7 pixels before the
// edit at setLeft + 48.
DialogLayout dialogLayout(QSize outer, QSize button, int editHeight, int comboHeight)
{
    DialogLayout layout;
    const int buttonTop = outer.height() - 63;
    const int setLeft = outer.width() / 2 - button.width();
    layout.setButton = QRect(QPoint(setLeft, buttonTop), button);
    layout.cancelButton = QRect(QPoint(outer.width() / 2, buttonTop), button);
    const int editTop = buttonTop - 2 * editHeight;
    layout.valueEdit = QRect(setLeft, editTop, 2 * button.width(), editHeight);
    layout.infoLabel = QPoint(16, 16);
    layout.selectorValueEdit = QRect(setLeft + 48, editTop, 2 * button.width() - 32, editHeight);
    layout.selectorCombo = QRect(setLeft - 24, editTop, 65, comboHeight);
    layout.closeButton = QRect(QPoint((outer.width() - button.width()) / 2, buttonTop), button);
    return layout;
}

// Puts the window's lower edge 16 pixels above the pointer: pointer (500, 400) with an outer
// height of 200 gives (520, 184).
QPoint dialogPosition(QPoint pointer, int outerHeight)
{
    return QPoint(pointer.x() + 20, pointer.y() - outerHeight - 16);
}
