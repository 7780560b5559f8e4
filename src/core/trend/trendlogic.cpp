#include "core/trend/trendlogic.h"

#include <QDateTime>

#include <algorithm>

QByteArray csvHeader()
{
    return QByteArrayLiteral("time,module,gross,net,qualifier\n");
}

QByteArray csvRow(const TrendSample &sample)
{
    QByteArray row = QDateTime::fromMSecsSinceEpoch(sample.time).toString(Qt::ISODateWithMs).toLatin1();
    row += ',' + QByteArray::number(sample.module) + ',';
    if (sample.hasValue) {
        row += QByteArray::number(sample.gross) + ',' + QByteArray::number(sample.net) + ','
               + QByteArray::number(sample.qualifier, 16).rightJustified(4, '0').toUpper();
    } else {
        row += ",,";
    }
    return row + '\n';
}

void TrendBuffer::add(const TrendSample &sample)
{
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
        const bool broken = !previous || !previous->hasValue || s.time - previous->time > GapMs
                            || s.module != previous->module;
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

QList<qint64> TrendBuffer::moduleChanges(qint64 now, qint64 span) const
{
    QList<qint64> changes;
    auto it = firstInSpan(now, span);
    if (it == m_samples.cend())
        return changes;
    int module = it == m_samples.cbegin() ? it->module : std::prev(it)->module;
    for (; it != m_samples.cend() && it->time <= now; ++it) {
        if (it->module != module)
            changes.append(it->time);
        module = it->module;
    }
    return changes;
}
