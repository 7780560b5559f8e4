#include "core/platform/isotime.h"

#include <QDateTime>
#include <QString>

#include <cstdlib>

QByteArray isoTimeWithOffset(const QDateTime &at)
{
    int offset = at.offsetFromUtc();
    if (offset % 60 != 0)
        offset = 0;
    // The wall clock as a UTC time shifted by the offset: Qt writes a zone's
    // or an offset's time with its own suffix ("Z" for UTC, nothing for
    // local time), and the suffix here is always the offset.
    const QDateTime wall = at.toUTC().addSecs(offset);
    const int minutes = std::abs(offset) / 60;
    QByteArray text = wall.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toLatin1();
    text += offset < 0 ? '-' : '+';
    text += QByteArray::number(minutes / 60).rightJustified(2, '0') + ':'
            + QByteArray::number(minutes % 60).rightJustified(2, '0');
    return text;
}
