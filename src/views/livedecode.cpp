/*
 * Turns raw live frames into numbers and the texts that show them. The two word readers join bytes
 * with the highest first, and the decoders use them once a length check has shown that the bytes
 * are there. MinMaxTracker stands apart from the decoding: it keeps running extremes and tells its
 * caller which of them moved.
 */
#include "views/livedecode.h"

namespace {

// Going through quint8 keeps a byte of 0x80 or more from being sign-extended: 0xFF gives 255, not
// 0xFFFFFFFF, which would spoil the bytes joined to it.
quint32 byteAt(const QByteArray &frame, int offset)
{
    return quint32(quint8(frame.at(offset)));
}

} // namespace

QString notANumberText()
{
    return QStringLiteral("NAN");
}

qint32 int32At(const QByteArray &frame, int offset)
{
    const quint32 bits = byteAt(frame, offset) << 24 | byteAt(frame, offset + 1) << 16
        | byteAt(frame, offset + 2) << 8 | byteAt(frame, offset + 3);
    // The pattern is the value: C++20 guarantees the wrap, and the compilers
    // we build with already do it for C++17.
    return qint32(bits);
}

quint16 word16At(const QByteArray &frame, int offset)
{
    return quint16(byteAt(frame, offset) << 8 | byteAt(frame, offset + 1));
}

QString valueText(qint32 value)
{
    return QString::number(value);
}

QString qualifierText(quint16 qualifier)
{
    return QStringLiteral("%1").arg(qualifier, 4, 16, QLatin1Char('0')).toUpper();
}

std::optional<LiveSample> decodeLiveSample(const QByteArray &frame)
{
    if (frame.size() < kLiveFrameSize)
        return std::nullopt;
    LiveSample sample;
    sample.gross = int32At(frame, kRegisterDataOffset);
    sample.net = int32At(frame, kRegisterDataOffset + 4);
    sample.qualifier = word16At(frame, kRegisterDataOffset + 8);
    return sample;
}

MinMaxTracker::Change MinMaxTracker::add(qint32 value)
{
    Change change;
    // Strict comparisons: a value equal to an extreme reports no change.
    if (value < MinValue) {
        MinValue = value;
        change.minimum = true;
    }
    if (value > MaxValue) {
        MaxValue = value;
        change.maximum = true;
    }
    return change;
}

void MinMaxTracker::clear(qint32 lastValue)
{
    MinValue = lastValue;
    MaxValue = lastValue;
}

QList<GridEntry> decodeGridFrame(const QByteArray &frame)
{
    QList<GridEntry> entries;
    for (int k = 0; k < kGridModuleCount; ++k) {
        const int block = kRegisterDataOffset + k * kModuleBlockSize;
        // A short frame yields the modules that fit whole, and the first incomplete block ends the
        // list.
        if (frame.size() < block + kModuleBlockSize)
            break;
        GridEntry entry;
        entry.module = k;
        entry.net = int32At(frame, block + 4);
        entry.status = word16At(frame, block + 8);
        entries.append(entry);
    }
    return entries;
}

QString gridWeightText(const GridEntry &entry)
{
    // The status decides, not the weight: a net of 0 under another status reads "0".
    if (entry.status == kNoWeightStatus)
        return QString();
    return valueText(entry.net);
}
