#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <deque>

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
// with milliseconds, module, gross, net, qualifier in hexadecimal; the value
// fields empty for an answer without weights.
QByteArray csvHeader();
QByteArray csvRow(const TrendSample &sample);

// The samples of the last minutes, and what a plot of a span of them shows.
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
    // answer without values, every gap and every change of module.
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

    // Times within the span at which the module differs from the one before.
    QList<qint64> moduleChanges(qint64 now, qint64 span) const;
    // The module of the newest sample, -1 when there is none.
    int currentModule() const { return m_samples.empty() ? -1 : m_samples.back().module; }

private:
    std::deque<TrendSample>::const_iterator firstInSpan(qint64 now, qint64 span) const;

    int m_capacity;
    std::deque<TrendSample> m_samples;
};
