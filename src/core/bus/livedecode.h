#pragma once

#include "core/link/modbusframe.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// Register data of every read-input-registers answer starts after the
// header (7 bytes), the function code and the byte count.
constexpr int kRegisterDataOffset = 9;

// One module block is five registers: gross (2), net (2), qualifier (1).
constexpr int kModuleBlockSize = 10;

// An answer to the live poll holds exactly one module block.
constexpr int kLiveFrameSize = kRegisterDataOffset + kModuleBlockSize;

// The grid poll reads the blocks of modules 0 to 7 in one go.
constexpr int kGridModuleCount = 8;
constexpr int kGridFrameSize = kRegisterDataOffset + kGridModuleCount * kModuleBlockSize;

// The qualifier value a module reports when it has no weight to show.
constexpr quint16 kNoWeightStatus = 0x7FFF;

// A value not refreshed by an answer for longer than this (twenty poll ticks)
// is no longer what the scale weighs: shown as stale.
constexpr qint64 kStaleAfterMs = 1000;
constexpr bool valueIsStale(qint64 msSinceAnswer)
{
    return msSinceAnswer > kStaleAfterMs;
}

// What a weight field shows when the frame held no value for it.
QString notANumberText();

// Weights as the operator reads them: plain signed decimal, no grouping.
QString valueText(qint32 value);
// Qualifier words: always four upper-case hex digits.
QString qualifierText(quint16 qualifier);

struct LiveSample
{
    qint32 gross = 0;
    qint32 net = 0;
    quint16 qualifier = 0;
};

// The module block of a live-poll answer; nothing for a frame too short to
// hold it (an exception answer, a cut frame).
std::optional<LiveSample> decodeLiveSample(const QByteArray &frame);

// Smallest and largest value since start or the last clear. Both start at 0
// rather than at the first value, so the operator sees an extreme only once
// a value has crossed zero; equal values move neither.
struct MinMaxTracker
{
    struct Change
    {
        bool minimum = false;
        bool maximum = false;
    };

    Change add(qint32 value);
    void clear(qint32 lastValue);

    qint32 minValue = 0;
    qint32 maxValue = 0;
};

struct GridEntry
{
    int module = 0;
    qint32 net = 0;
    quint16 status = 0;
};

// Net weight and qualifier of each of the eight modules from firstModule on
// whose block the frame holds completely, in module order. A short answer
// (one meant for the live view, an exception) yields only the blocks it
// really carries.
QList<GridEntry> decodeGridFrame(const QByteArray &frame, int firstModule = 0);

// Empty while the module flags that it has no weight.
QString gridWeightText(const GridEntry &entry);
