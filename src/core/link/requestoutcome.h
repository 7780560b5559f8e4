#pragma once

#include "core/link/requesttags.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// How a request ended. Every request the link took ends in exactly one of
// these, said once (GatewayLink::requestFinished), so whoever asked can
// tell a value from a silence without guessing from the traffic.
struct RequestOutcome
{
    // What the request was for, by its tag.
    enum class Purpose {
        Poll,      // the live view's or the grid's values
        SheetRead, // a row of a parameter sheet
        Selector,  // the calibration point the banked dialog reads
        Dialog,    // a value dialog's read or write
        Write,     // a parameter row's Set, a direct button, a transfer
        Other,
    };
    enum class Kind {
        Answered,    // the answer came; it is in answer
        Exception,   // the device refused; the code is in exception
        NoAnswer,    // written, and nothing came within the answer's lifetime
        Dropped,     // never written, or read on a connection that closed; why says which
        Unconfirmed, // a write whose connection closed before its answer came
    };
    RequestId id = 0;
    Kind kind = Kind::Dropped;
    // The gateway it was queued for or written to, "host:port".
    QString gateway;
    // The request frame as it was queued or written, MBAP header and all.
    QByteArray request;
    QByteArray answer;
    int exception = 0;
    QString why;

    // The module the request went to, from its frame; -1 without one.
    int unit() const;
    Purpose purpose() const;
    // Whether the request was a write (function 6 or 16).
    bool isWrite() const;
    // What became of it, in words for a dialog or the status bar: "no
    // answer", "dropped: the gateway address changed", "not confirmed: the
    // connection closed", "server device busy (exception 6)". Empty when it
    // was answered.
    QString text() const;
};
Q_DECLARE_METATYPE(RequestOutcome)

// Whether a request frame writes (function 6 or 16).
bool isWriteFrame(const QByteArray &frame);
