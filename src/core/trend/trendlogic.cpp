#include "core/trend/trendlogic.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <utility>

QByteArray csvHeader()
{
    return QByteArrayLiteral("time,module,gross,net,qualifier\n");
}

QByteArray csvRow(const TrendSample &sample)
{
    QByteArray row = isoTimeWithOffset(QDateTime::fromMSecsSinceEpoch(sample.time));
    row += ',' + QByteArray::number(sample.module) + ',';
    if (sample.hasValue) {
        row += QByteArray::number(sample.gross) + ',' + QByteArray::number(sample.net) + ','
               + QByteArray::number(sample.qualifier, 16).rightJustified(4, '0').toUpper();
    } else {
        row += ",,";
    }
    return row + '\n';
}

namespace {
// m times ten to the exponent. A negative power divides by an exact power of
// ten, so that a step of 0.1 and limits such as 0.3 are the doubles nearest
// those decimals and print as such.
double scaled(double m, int exponent)
{
    return exponent >= 0 ? m * std::pow(10.0, exponent) : m / std::pow(10.0, -exponent);
}
} // namespace

AxisTicks niceAxis(double low, double high, int maxTicks, double minStep)
{
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(minStep))
        return niceAxis(0, 1, maxTicks, 0);
    if (low > high)
        std::swap(low, high);
    maxTicks = std::max(maxTicks, 3);
    minStep = std::max(minStep, 0.0);
    if (low == high) {
        // Beside a huge value minStep is lost in rounding, and a tenth of
        // zero is nothing.
        double half = minStep > 0 ? minStep : std::abs(low) / 10;
        if (!(low - half < low))
            half = std::abs(low) / 10;
        if (!(low - half < low))
            half = 1;
        low -= half;
        high += half;
    }
    // Divided before subtracted: the distance between limits near the ends
    // of the doubles would overflow.
    const double plain = std::max(high / (maxTicks - 1) - low / (maxTicks - 1), minStep);
    // A quotient within a billionth of a whole number is that number: 0.3 /
    // 0.1 is 2.9999999999999996 in doubles, and 0.3 is a tick of 0.1.
    constexpr double kSlack = 1e-9;
    constexpr double kMantissas[] = {1, 2, 5};
    // Steps finer than 1e-300 would underflow to nothing.
    const int finest = plain > 0 ? std::max(int(std::floor(std::log10(plain))), -300) : -300;
    // Rounding out to whole ticks adds up to two ticks to the plain division,
    // so the first fitting step is at most a few above it.
    for (int exponent = finest; exponent < 400; ++exponent) {
        for (const double m : kMantissas) {
            const double step = scaled(m, exponent);
            if (step < plain * (1 - kSlack))
                continue;
            const double first = std::floor(low / step + kSlack);
            const double last = std::ceil(high / step - kSlack);
            // Adding 0 turns the -0 that ceil gives just below zero into 0,
            // which prints without a sign.
            if (last - first + 1 <= maxTicks)
                return {scaled(m * first, exponent) + 0.0, scaled(m * last, exponent) + 0.0, step,
                        int(last - first) + 1};
        }
    }
    return {low, high, high - low, 2};
}

AxisTicks TrendBuffer::weightAxis(const Range &range, int maxTicks)
{
    if (!range.valid)
        return niceAxis(0, 100, maxTicks, 1);
    const double low = std::min(range.minGross, range.minNet);
    const double high = std::max(range.maxGross, range.maxNet);
    // Off the edges, where a line would hide under the plot's frame.
    const double margin = (high - low) / 20;
    return niceAxis(low - margin, high + margin, maxTicks, 1);
}

void TrendBuffer::add(const TrendSample &sample)
{
    if (!m_samples.empty() && m_samples.back().module != sample.module)
        m_samples.clear();
    m_samples.push_back(sample);
    while (int(m_samples.size()) > m_capacity)
        m_samples.pop_front();
}

std::deque<TrendSample>::const_iterator TrendBuffer::firstInSpan(qint64 now, qint64 span) const
{
    const qint64 from = now - span;
    return std::upper_bound(m_samples.cbegin(), m_samples.cend(), from,
                            [](qint64 t, const TrendSample &s) { return t < s.time; });
}

QList<QList<TrendBuffer::Point>> TrendBuffer::segments(qint64 now, qint64 span) const
{
    QList<QList<Point>> runs;
    const TrendSample *previous = nullptr;
    for (auto it = firstInSpan(now, span); it != m_samples.cend() && it->time <= now; ++it) {
        const TrendSample &s = *it;
        const bool broken = !previous || !previous->hasValue || s.time - previous->time > GapMs;
        previous = &s;
        if (!s.hasValue)
            continue;
        if (broken || runs.isEmpty())
            runs.append(QList<Point>());
        runs.last().append({s.time, s.gross, s.net});
    }
    return runs;
}

TrendBuffer::Range TrendBuffer::range(qint64 now, qint64 span) const
{
    Range r;
    for (auto it = firstInSpan(now, span); it != m_samples.cend() && it->time <= now; ++it) {
        if (!it->hasValue)
            continue;
        if (!r.valid) {
            r = {true, it->gross, it->gross, it->net, it->net};
            continue;
        }
        r.minGross = std::min(r.minGross, it->gross);
        r.maxGross = std::max(r.maxGross, it->gross);
        r.minNet = std::min(r.minNet, it->net);
        r.maxNet = std::max(r.maxNet, it->net);
    }
    return r;
}
