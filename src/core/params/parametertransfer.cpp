#include "core/params/parametertransfer.h"

#include "core/bus/buscore.h"
#include "core/bus/modules.h"
#include "core/bus/paramlogic.h"
#include "core/layout/viewlayout.h"
#include "core/link/exceptiontext.h"

#include <QTimer>

#include <algorithm>
#include <utility>

ParameterTransfer::ParameterTransfer(BusCore *core, ParameterList list, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_list(std::move(list))
    , m_sheetStart(ParamSheetCount, 0)
{
    for (int sheet = 0, start = 0; sheet < ParamSheetCount; ++sheet) {
        m_sheetStart[sheet] = start;
        start += sheetRowCount(m_list, sheet);
    }
    connect(m_core, &BusCore::paramRowRead, this, &ParameterTransfer::onRowRead);
    connect(m_core, &BusCore::paramReadEnded, this, &ParameterTransfer::onReadEnded);
    connect(m_core, &BusCore::requestFinished, this, &ParameterTransfer::onRequestFinished);
}

ParameterTransfer::~ParameterTransfer()
{
    if (m_job == Job::Idle)
        return;
    m_job = Job::Idle;
    m_core->stopParamRead();
    m_core->setTransferActive(false);
}

void ParameterTransfer::say(const QString &text)
{
    if (m_job == Job::Reading) {
        Q_EMIT progress(text, m_rowsRead, m_rowsToRead);
        return;
    }
    const int perModule = int(m_writes.size());
    Q_EMIT progress(text, m_moduleIndex * perModule + m_writeIndex, int(m_modules.size()) * perModule);
}

void ParameterTransfer::readModule(int module)
{
    if (m_job != Job::Idle)
        return;
    m_job = Job::Reading;
    m_cancelled = false;
    QVector<int> sheets;
    for (int sheet = 0; sheet < ParamSheetCount; ++sheet) {
        if (sheetRowCount(m_list, sheet) > 0)
            sheets.append(sheet);
    }
    startReads(module, sheets);
}

void ParameterTransfer::startReads(int module, const QVector<int> &sheets)
{
    m_readModule = module;
    m_sheetsToRead = sheets;
    m_values = ModuleValues(m_list.size());
    m_readComplete = true;
    m_moduleSilent = false;
    m_rowsToRead = 0;
    for (int sheet : sheets)
        m_rowsToRead += sheetRowCount(m_list, sheet);
    m_rowsRead = 0;
    readNextSheet();
}

void ParameterTransfer::readNextSheet()
{
    // A sheet whose first row drew no answer at all within the cycle's
    // retries tells that the module is not there; the other sheets would
    // only wait out the same retries.
    if ((m_job == Job::Reading && m_cancelled) || m_sheetsToRead.isEmpty() || m_moduleSilent) {
        readsDone();
        return;
    }
    m_readingSheet = m_sheetsToRead.takeFirst();
    m_sheetAnswers = 0;
    say(QStringLiteral("%1: reading %2")
            .arg(moduleName(m_readModule), rowName(m_list.at(m_sheetStart[m_readingSheet]))));
    m_core->startParamRead(paramSheetTag(m_readingSheet), m_readModule, m_readModule == m_shownModule);
}

void ParameterTransfer::onRowRead(int sheetIndex, int entryIndex, bool hasValue, qint32 value)
{
    if (m_readingSheet < 0 || sheetIndex != m_readingSheet || entryIndex < 0
        || entryIndex >= sheetRowCount(m_list, sheetIndex))
        return;
    const int index = m_sheetStart[sheetIndex] + entryIndex;
    m_values[index] = hasValue ? std::optional<qint32>(value) : std::nullopt;
    ++m_sheetAnswers;
    ++m_rowsRead;
    if (entryIndex + 1 < sheetRowCount(m_list, sheetIndex))
        say(QStringLiteral("%1: reading %2").arg(moduleName(m_readModule), rowName(m_list.at(index + 1))));
}

void ParameterTransfer::onReadEnded(int sheetIndex, bool complete)
{
    if (m_readingSheet < 0 || sheetIndex != m_readingSheet)
        return;
    m_readingSheet = -1;
    if (!complete && m_core->paramState().paramCursor != 0) {
        // Another read took the cycle (a sheet's "Read"): it keeps it, and
        // this read ends here rather than taking the cycle back.
        m_sheetsToRead.clear();
        m_readComplete = false;
        if (m_job == Job::Reading)
            m_cancelled = true;
        readsDone();
        return;
    }
    if (!complete) {
        m_readComplete = false;
        if (m_sheetAnswers == 0)
            m_moduleSilent = true;
    }
    readNextSheet();
}

void ParameterTransfer::readsDone()
{
    m_readingSheet = -1;
    if (m_job == Job::Reading) {
        m_job = Job::Idle;
        const bool complete = m_readComplete && m_sheetsToRead.isEmpty() && !m_moduleSilent && !m_cancelled;
        Q_EMIT readFinished(m_readModule, m_values, complete, m_cancelled);
        return;
    }
    if (m_job != Job::Writing)
        return;
    for (RowOutcome &row : m_report.rows) {
        row.readBack = m_values.value(row.write.definitionIndex);
        judgeRow(row);
    }
    finishModule();
}

void ParameterTransfer::writeModules(const QVector<int> &modules, const QVector<RowWrite> &writes)
{
    if (m_job != Job::Idle)
        return;
    m_job = Job::Writing;
    m_cancelled = false;
    m_modules = modules;
    m_writes.clear();
    for (const RowWrite &write : writes) {
        if (write.definitionIndex >= 0 && write.definitionIndex < m_list.size())
            m_writes.append(write);
    }
    m_moduleIndex = 0;
    m_gatewayGone = false;
    m_reports.clear();
    m_core->setTransferActive(true);
    startModule();
}

void ParameterTransfer::startModule()
{
    if (m_moduleIndex >= m_modules.size() || m_cancelled || m_gatewayGone) {
        finishWrites();
        return;
    }
    m_report = ModuleReport();
    m_report.module = m_modules.at(m_moduleIndex);
    m_report.reached = true;
    m_writeIndex = 0;
    m_silentWrites = 0;
    m_phase = Phase::Writing;
    writeNext();
}

void ParameterTransfer::writeNext()
{
    const int module = m_report.module;
    if (m_cancelled && m_writeIndex < m_writes.size())
        m_report.cancelled = true;
    if (m_cancelled || m_writeIndex >= m_writes.size() || m_silentWrites >= SilentWritesLimit) {
        // What the module did not answer is not sent on: the rows are named
        // in the report, and the read-back tells what the module holds.
        while (!m_cancelled && m_writeIndex < m_writes.size()) {
            RowOutcome row;
            row.write = m_writes.at(m_writeIndex++);
            row.sent = m_gatewayGone ? RowOutcome::Sent::NotSent : RowOutcome::Sent::Skipped;
            m_report.rows.append(row);
        }
        // Only sheets something went out to can hold a new value; a module
        // that was sent nothing holds what it held.
        QVector<int> sheets;
        for (const RowOutcome &row : std::as_const(m_report.rows)) {
            const int sheet = m_list.at(row.write.definitionIndex).sheetIndex;
            if (row.sent != RowOutcome::Sent::NotSent && !sheets.contains(sheet))
                sheets.append(sheet);
        }
        std::sort(sheets.begin(), sheets.end());
        if (m_gatewayGone && sheets.isEmpty()) {
            m_report.reached = false;
            m_report.notReached = ModuleReport::NotReached::NoConnection;
            m_report.rows.clear();
        }
        m_phase = Phase::ReadingBack;
        if (sheets.isEmpty())
            finishModule();
        else
            startReads(module, sheets);
        return;
    }
    const RowWrite &write = m_writes.at(m_writeIndex);
    const ParameterDefinition &definition = m_list.at(write.definitionIndex);
    say(QStringLiteral("%1 (module %2 of %3): writing %4 = %5")
            .arg(moduleName(module))
            .arg(m_moduleIndex + 1)
            .arg(m_modules.size())
            .arg(rowName(definition))
            .arg(write.value));
    const RequestId id = m_core->queueRequest(ParamWriteTag, quint8(module),
                                              paramWritePdu(definition.address, write.value));
    if (id == 0) {
        writeDone(RowOutcome::Sent::NotSent, 0);
        return;
    }
    m_inFlight = id;
}

void ParameterTransfer::onRequestFinished(const RequestOutcome &outcome)
{
    if (m_inFlight == 0 || outcome.id != m_inFlight)
        return;
    switch (outcome.kind) {
    case RequestOutcome::Kind::Answered: writeDone(RowOutcome::Sent::Acknowledged, 0); return;
    case RequestOutcome::Kind::Exception: writeDone(RowOutcome::Sent::Refused, outcome.exception); return;
    case RequestOutcome::Kind::NoAnswer:
    case RequestOutcome::Kind::Unconfirmed: writeDone(RowOutcome::Sent::Unconfirmed, 0); return;
    case RequestOutcome::Kind::Dropped: {
        // Never written, so certainly not applied. Taken up from the event
        // loop: the link may be amid a restart, and the next write is queued
        // after it.
        const RequestId dropped = outcome.id;
        QTimer::singleShot(0, this, [this, dropped] {
            if (m_inFlight == dropped)
                writeDone(RowOutcome::Sent::NotSent, 0);
        });
        return;
    }
    }
}

void ParameterTransfer::writeDone(RowOutcome::Sent sent, int exception)
{
    m_inFlight = 0;
    RowOutcome row;
    row.write = m_writes.at(m_writeIndex);
    row.sent = sent;
    row.exception = exception;
    m_report.rows.append(row);
    const bool silent = sent == RowOutcome::Sent::Unconfirmed || sent == RowOutcome::Sent::NotSent
                        || (sent == RowOutcome::Sent::Refused && (exception == 10 || exception == 11));
    m_silentWrites = silent ? m_silentWrites + 1 : 0;
    // The link drops a frame unsent only when no connection stood to write
    // it on; a module that is not there is answered for by the gateway, or
    // not at all, over a connection that stands.
    if (m_silentWrites >= SilentWritesLimit && sent == RowOutcome::Sent::NotSent)
        m_gatewayGone = true;
    ++m_writeIndex;
    writeNext();
}

void ParameterTransfer::finishModule()
{
    m_reports.append(m_report);
    ++m_moduleIndex;
    startModule();
}

void ParameterTransfer::finishWrites()
{
    for (int i = m_moduleIndex; i < m_modules.size(); ++i) {
        ModuleReport report;
        report.module = m_modules.at(i);
        report.notReached = m_cancelled ? ModuleReport::NotReached::Cancelled : ModuleReport::NotReached::NoConnection;
        m_reports.append(report);
    }
    m_phase = Phase::None;
    m_job = Job::Idle;
    m_core->setTransferActive(false);
    Q_EMIT writeFinished(m_reports, m_cancelled);
}

void ParameterTransfer::cancel()
{
    if (m_job == Job::Idle)
        return;
    m_cancelled = true;
    // A read is abandoned at once; a write in flight is seen to its end, and
    // the rows written are read back before the module is left.
    if (m_job == Job::Reading)
        m_core->stopParamRead();
}
