#include "core/config/intconv.h"

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// QChar::isDigit would also take digits of other scripts; the file and the
// operator only ever mean 0-9.
bool isDecimalDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

IntConversion failure(const QString &text)
{
    IntConversion result;
    result.error = invalidIntegerMessage(text);
    return result;
}

IntConversion success(qint32 value)
{
    IntConversion result;
    result.ok = true;
    result.value = value;
    return result;
}

} // namespace

QString invalidIntegerMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

IntConversion convertInteger(const QString &text)
{
    const int length = int(text.size());
    int p = 0;
    while (p < length && text.at(p) == QLatin1Char(' '))
        ++p;
    if (p == length)
        return failure(text);

    // Hexadecimal: "$", "x", "X", "0x" or "0X", never with a sign in front.
    int hexStart = -1;
    if (text.at(p) == QLatin1Char('$') || text.at(p) == QLatin1Char('x') || text.at(p) == QLatin1Char('X')) {
        hexStart = p + 1;
    } else if (text.at(p) == QLatin1Char('0') && p + 1 < length
               && (text.at(p + 1) == QLatin1Char('x') || text.at(p + 1) == QLatin1Char('X'))) {
        hexStart = p + 2;
    }

    if (hexStart >= 0) {
        if (hexStart == length)
            return failure(text);
        quint32 pattern = 0;
        int significant = 0;
        for (int i = hexStart; i < length; ++i) {
            const int digit = hexDigitValue(text.at(i));
            if (digit < 0)
                return failure(text);
            if (significant > 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return failure(text);
            pattern = (pattern << 4) | quint32(digit);
        }
        // The eight digits are the bit pattern, so "$FFFFFFFF" is -1.
        return success(qint32(pattern));
    }

    bool negative = false;
    if (text.at(p) == QLatin1Char('-') || text.at(p) == QLatin1Char('+')) {
        negative = text.at(p) == QLatin1Char('-');
        ++p;
    }
    if (p == length)
        return failure(text);

    // 64 bits and an early stop: a long digit run must not wrap around into
    // a value that looks valid.
    const qint64 limit = negative ? qint64(2147483648LL) : qint64(2147483647LL);
    qint64 magnitude = 0;
    for (int i = p; i < length; ++i) {
        if (!isDecimalDigit(text.at(i)))
            return failure(text);
        magnitude = magnitude * 10 + (text.at(i).unicode() - u'0');
        if (magnitude > limit)
            return failure(text);
    }
    return success(qint32(negative ? -magnitude : magnitude));
}
