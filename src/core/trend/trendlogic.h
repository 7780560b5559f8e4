#pragma once

#include "core/platform/isotime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <deque>

class QDateTime;

// One decoded answer of the live view, as the trend and the recorder see it.
struct TrendSample
{
    qint64 time = 0; // milliseconds since the epoch
    int module = 0;
    bool hasValue = false; // false: the answer held no weights ("NAN")
    qint32 gross = 0;
    qint32 net = 0;
    quint16 qualifier = 0;
};

// The recording's first line and one line per sample: local time in ISO 8601
// with milliseconds and its offset from UTC, module, gross, net, qualifier in
// hexadecimal; the value fields empty for an answer without weights.
QByteArray csvHeader();
QByteArray csvRow(const TrendSample &sample);

// The limits and ticks of a value axis.
struct AxisTicks
{
    double min = 0;
    double max = 1;
    double step = 1;
    int tickCount = 2;
};

// Ticks that read at a glance: every tick a multiple of step, step 1, 2 or 5
// times a power of ten, the limits widened from low and high to the next
// ticks out, and no more than maxTicks ticks (at least 3, since a range
// across zero needs three). minStep, if positive and itself such a number,
// keeps ticks from coming closer than that: 1 where only whole numbers mean
// something. A flat range (a still scale) is widened by minStep, else by a
// tenth of its value, or by 1 at zero, so that it still spans a height.
AxisTicks niceAxis(double low, double high, int maxTicks, double minStep = 0);

// The samples of the last minutes of one module, and what a plot of a span
// of them shows.
class TrendBuffer
{
public:
    // Ten minutes at twenty answers a second, with room to spare.
    static constexpr int DefaultCapacity = 15000;
    // A pause longer than this between answers (polling stopped, a page
    // change, a silent gateway) breaks the line.
    static constexpr qint64 GapMs = 500;

    explicit TrendBuffer(int capacity = DefaultCapacity)
        : m_capacity(capacity)
    {
    }

    // A sample of another module than the newest starts the buffer anew:
    // lines and extremes are one module's.
    void add(const TrendSample &sample);
    void clear() { m_samples.clear(); }
    int size() const { return int(m_samples.size()); }

    struct Point
    {
        qint64 time;
        qint32 gross;
        qint32 net;
    };
    // Runs of samples with values within (now - span, now], broken at every
    // answer without values and every gap.
    QList<QList<Point>> segments(qint64 now, qint64 span) const;

    struct Range
    {
        bool valid = false;
        qint32 minGross = 0;
        qint32 maxGross = 0;
        qint32 minNet = 0;
        qint32 maxNet = 0;
    };
    Range range(qint64 now, qint64 span) const;
    // The weight axis for a range: gross and net a twentieth of their
    // distance clear of the plot's edges, on ticks of whole numbers; 0 to 100
    // when there are no weights.
    static AxisTicks weightAxis(const Range &range, int maxTicks);

    // The module of the newest sample, -1 when there is none.
    int currentModule() const { return m_samples.empty() ? -1 : m_samples.back().module; }

private:
    std::deque<TrendSample>::const_iterator firstInSpan(qint64 now, qint64 span) const;

    int m_capacity;
    std::deque<TrendSample> m_samples;
};
