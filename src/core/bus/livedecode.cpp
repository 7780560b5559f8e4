/*
 * Turns answer frames into weights and qualifier words, formats those as text and tracks the
 * extremes of a value. The decoders check only the length of a frame, so the caller must know
 * which poll it answers.
 */
#include "core/bus/livedecode.h"

QString notANumberText()
{
    return QStringLiteral("NAN");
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
    // Two separate tests, since after a clear to 5 a 3 moves only the minimum and a later 9 only
    // the maximum.
    if (value < minValue) {
        minValue = value;
        change.minimum = true;
    }
    if (value > maxValue) {
        maxValue = value;
        change.maximum = true;
    }
    return change;
}

void MinMaxTracker::clear(qint32 lastValue)
{
    // Both extremes meet at lastValue, not at 0, so the next different value moves exactly one of
    // them.
    minValue = lastValue;
    maxValue = lastValue;
}

QList<GridEntry> decodeGridFrame(const QByteArray &frame, int firstModule)
{
    QList<GridEntry> entries;
    for (int k = 0; k < kGridModuleCount; ++k) {
        const int block = kRegisterDataOffset + k * kModuleBlockSize;
        // Blocks lie back to back, so the first incomplete one ends the loop: a 19-byte frame
        // holds block 0, while block 1 needs 29 bytes.
        if (frame.size() < block + kModuleBlockSize)
            break;
        GridEntry entry;
        entry.module = firstModule + k;
        entry.net = int32At(frame, block + 4);
        entry.status = word16At(frame, block + 8);
        entries.append(entry);
    }
    return entries;
}

QString gridWeightText(const GridEntry &entry)
{
    if (entry.status == kNoWeightStatus)
        return QString();
    return valueText(entry.net);
}
