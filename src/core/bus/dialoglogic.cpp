#include "core/bus/dialoglogic.h"

#include "core/config/intconv.h"
#include "core/link/exceptiontext.h"
#include "core/link/modbusframe.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {
// Where rounding to single precision would give infinity: 2^128 - 2^103.
const double kFloatOverflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);

constexpr char kWriteSingleRegister = 0x06;
constexpr char kWriteMultipleRegisters = 0x10;

// Offsets of an answer as the gateway sends it back.
constexpr int kFunctionCodeOffset = 7;
constexpr int kDataOffset = 9;

void appendWord(QByteArray &pdu, quint16 value)
{
    pdu.append(char(value >> 8));
    pdu.append(char(value & 0xFF));
}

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

} // namespace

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
        // A register holds 16 bits; cutting 70000 down to 4464 would write a
        // value nobody typed.
        if (dataKind == DataKindCode::Integer16 && (converted.value < -32768 || converted.value > 65535))
            return refuse(QStringLiteral("Out of range (-32768 to 65535)"));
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
        if (!ok || std::isnan(value)) {
            // The commonest slip: the other decimal separator.
            const QString separator = locale.decimalPoint();
            const QString other = separator == QStringLiteral(",") ? QStringLiteral(".") : QStringLiteral(",");
            if (number.contains(other))
                return refuse(QStringLiteral("Decimal separator is \"%1\"").arg(separator));
            return refuse(QStringLiteral("Not a number"));
        }
        // Up to half a step beyond the largest single still rounds to it, as
        // the largest single shown with its fewest digits does.
        if (!std::isfinite(value) || std::fabs(value) >= kFloatOverflow)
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

QString floatText(float value, const QLocale &locale)
{
    const bool negative = std::signbit(value);
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (std::isnan(value))
        return sign + QStringLiteral("NAN");
    if (std::isinf(value))
        return sign + QStringLiteral("INF");

    // The fewest digits that read back as the very same single: a value shown
    // and written again unchanged is the same bits, and a calibrated factor
    // does not lose its last digits on the way through the dialog.
    QString scientific;
    for (int digits = 1; digits <= 9; ++digits) {
        scientific = QString::number(std::fabs(double(value)), 'e', digits - 1);
        // Read back as the dialog reads what is typed: a double, then rounded.
        bool ok = false;
        const double back = scientific.toDouble(&ok);
        if (ok && float(back) == std::fabs(value))
            break;
    }
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    const int exponent = scientific.mid(e + 1).toInt();
    QString digits = scientific.left(e);
    digits.remove(QLatin1Char('.'));

    QString text;
    if (exponent < -5 || exponent > 15) {
        // Too many zeros to read at a glance: d.ddddE+XX.
        text = digits.left(1);
        if (digits.size() > 1)
            text += QLatin1Char('.') + digits.mid(1);
        text += QStringLiteral("E%1%2")
                    .arg(exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(qAbs(exponent), 2, 10, QLatin1Char('0'));
    } else if (exponent < 0) {
        text = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        text = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    } else {
        text = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    }
    if (negative)
        text.prepend(QLatin1Char('-')); // -0 keeps its sign
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

DialogAnswer dialogAnswer(const QByteArray &frame, quint8 dataKind, const QLocale &locale)
{
    DialogAnswer answer;
    const int length = int(frame.size());
    // Without a function code there is neither a value nor an exception to tell.
    if (length <= kFunctionCodeOffset)
        return answer;
    const int code = quint8(frame.at(kFunctionCodeOffset));
    // The device echoes address and value of a write it accepted; that is no
    // value of the register, and the dialog that wrote has nothing to show.
    if (code == kWriteSingleRegister || code == kWriteMultipleRegisters)
        return answer;
    int exception = 0;
    if (isExceptionAnswer(frame, &exception)) {
        answer.kind = DialogAnswer::Kind::Exception;
        answer.text = modbusExceptionText(exception);
        return answer;
    }
    const int needed = registerCount(dataKind) * 2;
    switch (dataKind) {
    case DataKindCode::Integer16:
    case DataKindCode::Integer32:
    case DataKindCode::Float32: break;
    default:
        // A button without a data kind reads all the same; say why nothing
        // shows rather than leave an empty field that looks like a value.
        answer.kind = DialogAnswer::Kind::Unshown;
        answer.text = QStringLiteral("No data kind: nothing to show");
        return answer;
    }
    if (length < kDataOffset + needed) {
        answer.kind = DialogAnswer::Kind::Unshown;
        answer.text = QStringLiteral("Answer too short for the value");
        return answer;
    }
    answer.kind = DialogAnswer::Kind::Value;
    switch (dataKind) {
    case DataKindCode::Integer16: answer.text = QString::number(word16At(frame, kDataOffset)); break;
    case DataKindCode::Integer32: answer.text = QString::number(int32At(frame, kDataOffset)); break;
    default: answer.text = floatText(floatFromBits(quint32(int32At(frame, kDataOffset))), locale); break;
    }
    return answer;
}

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

QPoint dialogPosition(QPoint pointer, int outerHeight)
{
    return QPoint(pointer.x() + 20, pointer.y() - outerHeight - 16);
}
