/*
 * Turns Modbus exception codes into text for the operator and recognises exception answers in raw
 * frames; the empty name returned for an unlisted code, such as 7, makes the text fall back to the
 * bare number.
 */
#include "core/link/exceptiontext.h"

namespace {
constexpr int kFunctionCodeOffset = 7;
constexpr int kExceptionCodeOffset = 8;
} // namespace

QString modbusExceptionName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("illegal function");
    case 2: return QStringLiteral("illegal data address");
    case 3: return QStringLiteral("illegal data value");
    case 4: return QStringLiteral("server device failure");
    case 5: return QStringLiteral("acknowledge");
    case 6: return QStringLiteral("server device busy");
    case 8: return QStringLiteral("memory parity error");
    case 10: return QStringLiteral("gateway path unavailable");
    case 11: return QStringLiteral("gateway target failed to respond");
    default: return QString();
    }
}

QString modbusExceptionText(int code)
{
    const QString name = modbusExceptionName(code);
    if (name.isEmpty())
        return QStringLiteral("exception %1").arg(code);
    return QStringLiteral("%1 (exception %2)").arg(name).arg(code);
}

bool isExceptionAnswer(const QByteArray &frame, int *code)
{
    // The size is tested first so that at() is not reached on a short frame. A function byte of
    // 0x83 has the top bit set and passes; 0x03 does not, and *code then stays untouched.
    if (frame.size() <= kFunctionCodeOffset || (quint8(frame.at(kFunctionCodeOffset)) & 0x80) == 0)
        return false;
    if (code)
        *code = frame.size() > kExceptionCodeOffset ? quint8(frame.at(kExceptionCodeOffset)) : 0;
    return true;
}
