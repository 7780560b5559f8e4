/*
 * Judges the outcome of parameter writes and presents it as text lines, JSON and an exit status.
 * judgeRow combines how a write went with what was read back into a verdict and a detail text; the
 * counts and both reports then rely on those stored results, so it has to run on a row before the
 * row is reported. How a write was sent and what the verdict is are separate facts throughout: an
 * unconfirmed write can still be verified. The exit status and the JSON "ok" field both come from
 * ModuleReport::allVerified.
 */
#include "core/params/transferreport.h"

#include "core/bus/modules.h"
#include "core/bus/paramlogic.h"
#include "core/layout/viewlayout.h"
#include "core/link/exceptiontext.h"
#include "core/link/modbusframe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// What a gateway answers for a module behind it that it cannot reach: the
// module said nothing, so nothing was refused.
bool gatewayCouldNotReach(int exception)
{
    // These are the Modbus exception codes 0x0A, gateway path unavailable, and 0x0B, gateway
    // target device failed to respond.
    return exception == 10 || exception == 11;
}

// "the write was not sent", or "the write was answered, the read-back was
// not (7); the write was not sent (9)" when the reasons differ.
QString silentRowsText(const QVector<RowOutcome> &rows)
{
    // details and counts run in parallel: counts[i] is the number of rows whose detail is
    // details[i]. Reasons keep the order in which they first appear.
    QStringList details;
    QVector<int> counts;
    for (const RowOutcome &row : rows) {
        const qsizetype at = details.indexOf(row.detail);
        if (at >= 0) {
            ++counts[at];
        } else {
            details.append(row.detail);
            counts.append(1);
        }
    }
    // A single shared reason needs no count, since it applies to every row passed in.
    if (details.size() == 1)
        return details.constFirst();
    for (qsizetype i = 0; i < details.size(); ++i)
        details[i] += QStringLiteral(" (%1)").arg(counts.at(i));
    return details.join(QStringLiteral("; "));
}
} // namespace

QString verdictText(RowOutcome::Verdict verdict)
{
    switch (verdict) {
    case RowOutcome::Verdict::Verified: return QStringLiteral("verified");
    case RowOutcome::Verdict::Failed: return QStringLiteral("failed");
    case RowOutcome::Verdict::NoAnswer: return QStringLiteral("no answer");
    }
    return {};
}

// exception is used for Refused only and ignored for the other states. The result serves both as a
// row's detail in judgeRow and as the "sent" field of the JSON.
QString sentText(RowOutcome::Sent sent, int exception)
{
    switch (sent) {
    case RowOutcome::Sent::Skipped: return QStringLiteral("skipped");
    case RowOutcome::Sent::NotSent: return QStringLiteral("not sent");
    case RowOutcome::Sent::Acknowledged: return QStringLiteral("written");
    case RowOutcome::Sent::Refused: return QStringLiteral("refused: ") + modbusExceptionText(exception);
    case RowOutcome::Sent::Unconfirmed: return QStringLiteral("unconfirmed");
    }
    return {};
}

QString notReachedText(ModuleReport::NotReached why)
{
    switch (why) {
    case ModuleReport::NotReached::Cancelled: return QStringLiteral("cancelled before it");
    case ModuleReport::NotReached::NoConnection: return QStringLiteral("no connection to the gateway");
    }
    return {};
}

// Needs sent, exception, readBack and write.value to be final, and sets verdict and detail from
// them. The order of the tests matters: a refusal by the module itself comes first, then the value
// read back, and only without one does the row count as unanswered.
void judgeRow(RowOutcome &row)
{
    using Sent = RowOutcome::Sent;
    using Verdict = RowOutcome::Verdict;
    // A refusal by the module fails the row even if the read-back happens to equal the value
    // wanted. The two gateway codes go on to the read-back instead.
    if (row.sent == Sent::Refused && !gatewayCouldNotReach(row.exception)) {
        row.verdict = Verdict::Failed;
        row.detail = sentText(row.sent, row.exception);
        return;
    }
    // What the module holds decides; how the write went is said beside it,
    // for a write that went out unanswered may still have landed.
    QString how;
    // how stays empty for an acknowledged write, so a plain success ends up with no detail.
    // Refused arrives here only with a gateway code, as other exceptions have returned above.
    switch (row.sent) {
    case Sent::Skipped: how = QStringLiteral("not sent, the module had stopped answering"); break;
    case Sent::NotSent: how = QStringLiteral("the write was not sent"); break;
    case Sent::Acknowledged: break;
    case Sent::Refused: how = modbusExceptionText(row.exception); break;
    case Sent::Unconfirmed: how = QStringLiteral("the write was not confirmed"); break;
    }
    if (row.readBack) {
        // With 500 to write and 500 read back the row is verified even if the write went
        // unconfirmed, and the detail then says so. With 480 read back after an acknowledged write
        // it fails with "module holds 480".
        if (*row.readBack == row.write.value) {
            row.verdict = Verdict::Verified;
            row.detail = how;
        } else {
            row.verdict = Verdict::Failed;
            row.detail = QStringLiteral("module holds %1").arg(*row.readBack);
            if (!how.isEmpty())
                row.detail += QStringLiteral("; ") + how;
        }
        return;
    }
    row.verdict = Verdict::NoAnswer;
    // Acknowledged and Unconfirmed need their own wording here, because the text in how speaks of
    // the write alone and the missing read-back has to be mentioned too.
    switch (row.sent) {
    case Sent::Acknowledged: row.detail = QStringLiteral("the write was answered, the read-back was not"); break;
    case Sent::Unconfirmed: row.detail = QStringLiteral("neither the write nor the read-back was answered"); break;
    // Nothing went out, so the module holds what it held, whether or not
    // a read-back could tell.
    case Sent::NotSent: row.detail = QStringLiteral("the write was not sent"); break;
    case Sent::Skipped:
    case Sent::Refused: row.detail = how; break;
    }
}

int ModuleReport::count(RowOutcome::Verdict verdict) const
{
    int n = 0;
    for (const RowOutcome &row : rows)
        n += row.verdict == verdict ? 1 : 0;
    return n;
}

int ModuleReport::countSent(RowOutcome::Sent sent) const
{
    int n = 0;
    for (const RowOutcome &row : rows)
        n += row.sent == sent ? 1 : 0;
    return n;
}

// Every recorded row must be verified, and a cancelled module never qualifies, even if the rows it
// got to are all fine. A reached, uncancelled module without rows does qualify, as 0 equals 0.
bool ModuleReport::allVerified() const
{
    return reached && !cancelled && count(RowOutcome::Verdict::Verified) == rows.size();
}

// One module that falls short is enough for 1; an empty list gives 0.
int writeExitStatus(const QVector<ModuleReport> &reports)
{
    for (const ModuleReport &report : reports) {
        if (!report.allVerified())
            return 1;
    }
    return 0;
}

// Gives one summary line per module, followed by indented lines for rows that need attention.
// Details come from judgeRow as stored; nothing is judged again here.
QStringList reportLines(const QVector<ModuleReport> &reports, const ParameterList &list)
{
    QStringList lines;
    for (const ModuleReport &report : reports) {
        if (!report.reached) {
            lines.append(moduleName(report.module)
                         + QStringLiteral(": not written (%1)").arg(notReachedText(report.notReached)));
            continue;
        }
        // Written and unconfirmed count how the writes went, the other three count verdicts, so
        // the numbers need not add up to the rows. A single unconfirmed write that read back
        // correctly shows as 1 verified and 1 unconfirmed.
        QString line = QStringLiteral("%1: %2 written, %3 verified, %4 failed, %5 no answer, %6 unconfirmed")
                           .arg(moduleName(report.module))
                           .arg(report.countSent(RowOutcome::Sent::Acknowledged))
                           .arg(report.count(RowOutcome::Verdict::Verified))
                           .arg(report.count(RowOutcome::Verdict::Failed))
                           .arg(report.count(RowOutcome::Verdict::NoAnswer))
                           .arg(report.countSent(RowOutcome::Sent::Unconfirmed));
        // Counts the rows present in the report, whatever their verdict, not just those written.
        if (report.cancelled)
            line += QStringLiteral(" (cancelled after %1 row(s))").arg(report.rows.size());
        lines.append(line);
        // A module that answered nothing at all is one fact, not a row each;
        // where the rows went silent for different reasons (some written
        // before the gateway went, the rest never sent), each is counted.
        if (!report.rows.isEmpty() && report.count(RowOutcome::Verdict::NoAnswer) == report.rows.size()) {
            lines.append(QStringLiteral("  no row answered: ") + silentRowsText(report.rows));
            continue;
        }
        for (const RowOutcome &row : report.rows) {
            // Only a row that was both acknowledged and verified goes unmentioned. One verified
            // after an unconfirmed or unsent write is still listed, with its detail telling how
            // the write went.
            if (row.verdict == RowOutcome::Verdict::Verified && row.sent == RowOutcome::Sent::Acknowledged)
                continue;
            const int index = row.write.definitionIndex;
            // An index outside list is printed as a bare number, so the row is not lost from the
            // report.
            const QString name = index >= 0 && index < list.size() ? rowName(list.at(index)) : QString::number(index);
            lines.append(QStringLiteral("  %1 = %2: %3").arg(name).arg(row.write.value).arg(verdictText(row.verdict))
                         + (row.detail.isEmpty() ? QString() : QStringLiteral(", ") + row.detail));
        }
    }
    return lines;
}

// Lists every row, including the unremarkable ones reportLines leaves out, so a reader of the JSON
// sees the complete outcome.
QByteArray reportJson(const QVector<ModuleReport> &reports, const ParameterList &list)
{
    QJsonArray modules;
    for (const ModuleReport &report : reports) {
        QJsonArray rows;
        for (const RowOutcome &row : report.rows) {
            QJsonObject item;
            const int index = row.write.definitionIndex;
            // With an index outside list the four descriptive fields are missing from the object,
            // while the value and outcome fields below are still present.
            if (index >= 0 && index < list.size()) {
                const ParameterDefinition &def = list.at(index);
                item.insert(QStringLiteral("sheet"), paramSheetCaption(def.sheetIndex));
                // entryIndex counts from 0; the report counts rows from 1.
                item.insert(QStringLiteral("row"), def.entryIndex + 1);
                item.insert(QStringLiteral("address"), registerText(def.address));
                item.insert(QStringLiteral("caption"), def.caption);
            }
            item.insert(QStringLiteral("value"), row.write.value);
            item.insert(QStringLiteral("sent"), sentText(row.sent, row.exception));
            // A default QJsonValue is null, so the key is present even when nothing was read back,
            // and null stays distinct from a value of 0.
            item.insert(QStringLiteral("readBack"), row.readBack ? QJsonValue(*row.readBack) : QJsonValue());
            item.insert(QStringLiteral("verdict"), verdictText(row.verdict));
            item.insert(QStringLiteral("detail"), row.detail);
            rows.append(item);
        }
        QJsonObject object;
        object.insert(QStringLiteral("module"), report.module);
        object.insert(QStringLiteral("reached"), report.reached);
        // The key exists only for modules that were not reached; for those the counts below come
        // from whatever rows the report holds.
        if (!report.reached)
            object.insert(QStringLiteral("notReached"), notReachedText(report.notReached));
        object.insert(QStringLiteral("cancelled"), report.cancelled);
        object.insert(QStringLiteral("written"), report.countSent(RowOutcome::Sent::Acknowledged));
        object.insert(QStringLiteral("verified"), report.count(RowOutcome::Verdict::Verified));
        object.insert(QStringLiteral("failed"), report.count(RowOutcome::Verdict::Failed));
        object.insert(QStringLiteral("noAnswer"), report.count(RowOutcome::Verdict::NoAnswer));
        object.insert(QStringLiteral("unconfirmed"), report.countSent(RowOutcome::Sent::Unconfirmed));
        object.insert(QStringLiteral("rows"), rows);
        modules.append(object);
    }
    QJsonObject top;
    // Derived from the exit status rather than worked out anew, so the two cannot disagree.
    top.insert(QStringLiteral("ok"), writeExitStatus(reports) == 0);
    top.insert(QStringLiteral("modules"), modules);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}
