#include "core/diag/logformat.h"

#include "core/diag/framedescription.h"

#include <QDate>
#include <QDateTime>

namespace {
// The offset from UTC of the minute last formatted: a recording with polls
// formats forty times a second, and asking the time zone each time costs
// more than the rest of the line.
struct OffsetCache
{
    qint64 minuteStartMs = -1;
    qint64 offsetMs = 0;
};

qint64 localOffsetMs(qint64 atMs)
{
    static OffsetCache cache;
    const qint64 minuteStart = atMs - (atMs % 60000 + 60000) % 60000;
    if (minuteStart != cache.minuteStartMs) {
        cache.minuteStartMs = minuteStart;
        cache.offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(minuteStart).offsetFromUtc()) * 1000;
    }
    return cache.offsetMs;
}

void appendPadded(QString &text, qint64 value, int width)
{
    text += QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// Below the hex of a frame, past "Tx= " and "R<-  ".
constexpr int kMeaningIndent = 5;
} // namespace

QString logTimeText(qint64 atMs, bool date)
{
    const qint64 local = atMs + localOffsetMs(atMs);
    const qint64 msOfDay = (local % 86400000 + 86400000) % 86400000;
    QString text;
    text.reserve(24);
    if (date) {
        const QDate day = QDate(1970, 1, 1).addDays((local - msOfDay) / 86400000);
        text += day.toString(Qt::ISODate);
        text += QLatin1Char(' ');
    }
    appendPadded(text, msOfDay / 3600000, 2);
    text += QLatin1Char(':');
    appendPadded(text, msOfDay / 60000 % 60, 2);
    text += QLatin1Char(':');
    appendPadded(text, msOfDay / 1000 % 60, 2);
    text += QLatin1Char('.');
    appendPadded(text, msOfDay % 1000, 3);
    return text;
}

QString formatLogEntry(const LogEntry &entry, const LogFormat &format, const ParameterList &parameters)
{
    QString prefix;
    if (format.time || entry.kind == LogEntry::Kind::Event)
        prefix = logTimeText(entry.atMs, format.date) + QLatin1Char(' ');
    QString line = prefix + entry.text;
    if (!format.decode || entry.frame.isEmpty() || entry.kind == LogEntry::Kind::Event)
        return line;
    const QString meaning = entry.kind == LogEntry::Kind::Received
                                ? describeAnswer(entry.frame, entry.request, parameters)
                                : describeRequest(entry.frame, parameters);
    line += QLatin1Char('\n');
    line += QString(prefix.size() + kMeaningIndent, QLatin1Char(' '));
    line += meaning;
    return line;
}
