#pragma once

#include "core/link/requestoutcome.h"
#include "core/link/requesttags.h"
#include "core/params/parameterlist.h"
#include "core/params/transferreport.h"

#include <QObject>
#include <QVector>

class BusCore;

// Reads a module's parameters, or writes values to modules and reads them
// back, through the core's own read cycle and send queue: the same frames,
// pacing and retries as the sheets' "Read" and "Set". One job at a time.
class ParameterTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParameterTransfer)
public:
    // Writes in a row that go unanswered before a module is taken to be gone:
    // each waits out the link's answer time, and a copy to a missing module
    // must not take minutes.
    // When the last of them was dropped unsent, it is the gateway that is
    // gone, not the module: every module after would only wait out the same,
    // so the writes end there.
    static constexpr int SilentWritesLimit = 3;

    ParameterTransfer(BusCore *core, ParameterList list, QObject *parent = nullptr);
    ~ParameterTransfer() override;

    const ParameterList &parameters() const { return m_list; }
    // The module whose reads the sheets on screen show, -1 for none.
    void setShownModule(int module) { m_shownModule = module; }
    bool isBusy() const { return m_job != Job::Idle; }

    // Reads every row, sheet after sheet; readFinished follows.
    void readModule(int module);
    // Writes to each module in turn, one value after the other, each only
    // when the one before is answered or given up, then reads back the
    // sheets written to; writeFinished follows with one report per module.
    void writeModules(const QVector<int> &modules, const QVector<RowWrite> &writes);
    // Stops after the write or read in flight: a write is never left half
    // done, nor another sent.
    void cancel();

Q_SIGNALS:
    // "Velk2: reading Filling row 3 (0x2304)", step of steps.
    void progress(const QString &text, int step, int steps);
    // values is parallel to parameters(); complete when every row answered
    // (with a value or an exception).
    void readFinished(int module, const ModuleValues &values, bool complete, bool cancelled);
    void writeFinished(const QVector<ModuleReport> &reports, bool cancelled);

private:
    enum class Job { Idle, Reading, Writing };
    enum class Phase { None, Writing, ReadingBack };

    void startReads(int module, const QVector<int> &sheets);
    void readNextSheet();
    void onRowRead(int sheetIndex, int entryIndex, bool hasValue, qint32 value);
    void onReadEnded(int sheetIndex, bool complete);
    void readsDone();

    void startModule();
    void writeNext();
    void onRequestFinished(const RequestOutcome &outcome);
    void writeDone(RowOutcome::Sent sent, int exception);
    void finishModule();
    void finishWrites();
    void say(const QString &text);

    BusCore *m_core;
    ParameterList m_list;
    QVector<int> m_sheetStart; // index into m_list of each sheet's first row
    int m_shownModule = -1;
    Job m_job = Job::Idle;
    bool m_cancelled = false;

    // The reads of one module.
    int m_readModule = -1;
    QVector<int> m_sheetsToRead;
    int m_readingSheet = -1;
    int m_sheetAnswers = 0;
    ModuleValues m_values;
    bool m_readComplete = true;
    bool m_moduleSilent = false;
    int m_rowsToRead = 0;
    int m_rowsRead = 0;

    // The writes.
    Phase m_phase = Phase::None;
    QVector<int> m_modules;
    QVector<RowWrite> m_writes;
    int m_moduleIndex = 0;
    int m_writeIndex = 0;
    RequestId m_inFlight = 0;
    int m_silentWrites = 0;
    bool m_gatewayGone = false;
    ModuleReport m_report;
    QVector<ModuleReport> m_reports;
};
