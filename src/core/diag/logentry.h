#pragma once

#include "core/params/parameterlist.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One line of the traffic log as it happened, before it is shown: the log
// shows it with or without its time and meaning as the operator asks, and
// a recording writes it with both, so the frame and the request it answers
// are kept rather than the finished text.
struct LogEntry
{
    enum class Kind : quint8 {
        Sent,     // a frame written to the gateway
        Received, // a frame from the gateway
        Note,     // a line about a request ("Dropped: ...", "Exception: ...")
        Event,    // the connection: connecting, connected, closed, restarted
    };

    qint64 atMs = 0; // ms since the epoch
    Kind kind = Kind::Note;
    // A routine poll or its answer: the log never shows these, a recording
    // may keep them.
    bool poll = false;
    // The line as the log shows it without time or meaning.
    QString text;
    // Sent and Received, and a Note about a request: the frame concerned.
    QByteArray frame;
    // Received: the request it answers; empty when it answers none.
    QByteArray request;
};
Q_DECLARE_METATYPE(LogEntry)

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
