#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

// What a field engineer asks first when a site says "the scale freezes now
// and then": how many requests went out, how many were answered, refused or
// never answered, how often the link came back, and how long answers took.
class LinkStatistics
{
public:
    // Response times kept: the last this many answers that matched a request.
    static constexpr int WindowSize = 100;

    struct Snapshot
    {
        qint64 requests = 0;
        qint64 answers = 0;
        qint64 exceptions = 0;
        qint64 timeouts = 0;
        qint64 reconnects = 0;
        // Response times of the last answers, in microseconds; nothing when
        // no answer has been timed since the start or the last reset.
        int samples = 0;
        std::optional<qint64> minimumUs;
        std::optional<qint64> medianUs;
        std::optional<qint64> p95Us;
        std::optional<qint64> maximumUs;
    };

    void countRequest() { ++m_requests; }
    // responseUs: from the request's write to this answer; negative for an
    // answer that matched no request, which is counted but not timed.
    void countAnswer(qint64 responseUs);
    void countException() { ++m_exceptions; }
    // The watchdog gave up waiting and restarted the link.
    void countTimeout() { ++m_timeouts; }
    // The link stands; every time after the first is a reconnect, and a
    // reset does not make the next one the first again.
    void countConnected();
    // Counts and times from zero; what the link did before is not forgotten.
    void reset();

    Snapshot snapshot() const;

private:
    qint64 m_requests = 0;
    qint64 m_answers = 0;
    qint64 m_exceptions = 0;
    qint64 m_timeouts = 0;
    qint64 m_reconnects = 0;
    bool m_connectedBefore = false;
    // A ring of the last WindowSize times; m_next is where the next goes.
    QList<qint64> m_times;
    int m_next = 0;
};

// The nearest-rank percentile (p in 0..100) of values: the smallest value
// that at least p % of them do not exceed. Nothing for no values.
std::optional<qint64> nearestRankPercentile(QList<qint64> values, double p);
