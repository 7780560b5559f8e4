#pragma once

#include <QString>

namespace platform {

// One line for any text: backslash, line feed and carriage return written as
// \\, \n and \r. The address store keeps values so, and the automation
// socket answers so.
inline QString escapeLineEnds(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace platform
