#pragma once

#include "core/params/parameterlist.h"

#include <QString>
#include <QVector>

#include <optional>

// What became of one value written to a module.
struct RowOutcome
{
    enum class Sent {
        Skipped,      // not sent: the module had stopped answering
        NotSent,      // the link refused or dropped it before it went out,
                      // or the gateway had stopped taking requests
        Acknowledged, // the module answered the write
        Refused,      // the module answered with an exception
        Unconfirmed,  // it went out, and no answer came back
    };
    enum class Verdict {
        Verified, // the module, read back, holds the value
        Failed,   // it was refused, or the module holds another value
        NoAnswer, // nothing tells what the module holds
    };

    RowWrite write;
    Sent sent = Sent::Skipped;
    int exception = 0; // the code of a refusal
    std::optional<qint32> readBack;
    Verdict verdict = Verdict::NoAnswer;
    // Why a row is not verified, in words: "module holds 5".
    QString detail;
};

// Judges a row from how its write went and what the read-back found.
void judgeRow(RowOutcome &row);

struct ModuleReport
{
    // Why a module was not written to at all.
    enum class NotReached {
        Cancelled,    // a cancel stopped the copy before it
        NoConnection, // the gateway had stopped taking requests
    };

    int module = 0;
    bool reached = false; // false: not one value was sent to it
    NotReached notReached = NotReached::Cancelled;
    bool cancelled = false; // the cancel came while this module was written
    QVector<RowOutcome> rows;

    int count(RowOutcome::Verdict verdict) const;
    int countSent(RowOutcome::Sent sent) const;
    // Every row verified, and the module reached whole.
    bool allVerified() const;
};

// The exit status of a write: 0 when every module was reached and every row
// verified, 1 otherwise.
int writeExitStatus(const QVector<ModuleReport> &reports);

// One line per module: "Velk3: 28 written, 28 verified, 0 failed, 0 no answer",
// then one indented line per row that is not verified or not confirmed.
QStringList reportLines(const QVector<ModuleReport> &reports, const ParameterList &list);

// The same as JSON text, for scripts.
QByteArray reportJson(const QVector<ModuleReport> &reports, const ParameterList &list);

QString verdictText(RowOutcome::Verdict verdict);
QString sentText(RowOutcome::Sent sent, int exception);
// "cancelled before it", "no connection to the gateway"
QString notReachedText(ModuleReport::NotReached why);
