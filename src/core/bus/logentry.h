#pragma once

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
