/*
 * Keeps running counts for a link and a window of its latest response times, and turns both into a
 * summary on request. countAnswer fills the window and then overwrites the oldest time in it;
 * snapshot sorts a copy, so the ring order survives. Both percentile paths end in
 * percentileOfSorted, which needs at least one value, so its callers test for an empty list first.
 */
#include "core/bus/linkstatistics.h"

#include <algorithm>
#include <cmath>

namespace {
// The nearest-rank percentile of values sorted already.
qint64 percentileOfSorted(const QList<qint64> &sorted, double p)
{
    const qsizetype n = sorted.size();
    // Rank 1 for p = 0; a small tolerance keeps 95 % of 100 at rank 95
    // rather than 96 where the product comes out a hair above the integer.
    const double rank = std::ceil(qBound(0.0, p, 100.0) / 100.0 * double(n) - 1e-9);
    // Ranks count from 1, indexes from 0: 7 values at p = 95 give 6.65, rank 7, index 6.
    return sorted.at(qBound<qsizetype>(0, qsizetype(rank) - 1, n - 1));
}
} // namespace

void LinkStatistics::countAnswer(qint64 responseUs)
{
    ++m_answers;
    if (responseUs < 0)
        return;
    if (m_times.size() < WindowSize) {
        m_times.append(responseUs);
    } else {
        m_times[m_next] = responseUs;
    }
    // While the list grows, m_next equals its size; it wraps to 0 just as the list fills, where
    // the oldest time sits.
    m_next = (m_next + 1) % WindowSize;
}

void LinkStatistics::countConnected()
{
    if (m_connectedBefore)
        ++m_reconnects;
    m_connectedBefore = true;
}

void LinkStatistics::reset()
{
    // The assignment below clears every field, so this one is saved first.
    const bool connectedBefore = m_connectedBefore;
    *this = LinkStatistics();
    m_connectedBefore = connectedBefore;
}

LinkStatistics::Snapshot LinkStatistics::snapshot() const
{
    Snapshot s;
    s.requests = m_requests;
    s.answers = m_answers;
    s.exceptions = m_exceptions;
    s.timeouts = m_timeouts;
    s.reconnects = m_reconnects;
    s.samples = int(m_times.size());
    if (!m_times.isEmpty()) {
        QList<qint64> sorted = m_times;
        std::sort(sorted.begin(), sorted.end());
        s.minimumUs = sorted.constFirst();
        s.maximumUs = sorted.constLast();
        s.medianUs = percentileOfSorted(sorted, 50);
        s.p95Us = percentileOfSorted(sorted, 95);
    }
    return s;
}

std::optional<qint64> nearestRankPercentile(QList<qint64> values, double p)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    return percentileOfSorted(values, p);
}
