#pragma once

#include "core/bus/logentry.h"
#include "core/params/parameterlist.h"

#include <QString>
#include <QtGlobal>

struct LogFormat
{
    bool time = false;   // "21:07:06.123 " before each line
    bool date = false;   // with time: "2026-12-17 21:07:06.123 "
    bool decode = false; // a frame's meaning on a line of its own below it
};

// Local time to the millisecond, "21:07:06.123"; with date,
// "2026-12-17 21:07:06.123".
QString logTimeText(qint64 atMs, bool date = false);

// The entry as the log or a file shows it: one line, or two when its
// meaning follows. Events carry their time always: a connection event
// without it tells nothing about when the scale froze.
QString formatLogEntry(const LogEntry &entry, const LogFormat &format, const ParameterList &parameters);
