#pragma once

#include "core/bus/linkstatistics.h"
#include "core/bus/logentry.h"
#include "core/bus/moduleselection.h"
#include "core/bus/paramreader.h"
#include "core/bus/requestchannel.h"
#include "core/link/gatewaylink.h"
#include "core/platform/tickclock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// What happens between the link and the views, without a widget: routing of
// every received frame by its tag and the poll scheduler with its watchdog;
// the parameter read cycle is its ParamReader's. It emits what the views
// show; the window only connects those signals to its controls.
class BusCore final : public QObject, public RequestChannel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusCore)
public:
    static constexpr int PollIntervalMs = 50;
    // The pace while the queue is emptied with scanning off.
    static constexpr int QueuedSendIntervalMs = 2000;
    // Ticks without an answer that the link is given before it is restarted.
    static constexpr int SilentTickLimit = 50;
    // Ticks without an answer after which the status says so: a second,
    // when the values on screen are marked stale too.
    static constexpr int NoAnswerTicks = 20;

    // Pages of the data page control; the poll clock keeps the one it polls for.
    enum Page { CommunicationPage = 0, ModbusDataPage = 1, VelkDataPage = 2 };

    // The scheduler's state: what it counts, waits for and reads next.
    struct State
    {
        qint32 txCount = 0;
        qint32 rxCount = 0;
        bool pollReady = true;
        qint32 silentTicks = 0;
        bool pollEnabled = false;
        int pollPage = CommunicationPage;
        // The request went nowhere for want of a connection: the wait ends
        // as soon as the link stands rather than at the watchdog.
        bool awaitingLink = false;
        // "All modules": the grid polls its eight blocks in turn; the next
        // grid poll reads gridBlock.
        bool allModules = false;
        int gridBlock = 0;
    };

    // Takes the link's receive and send handlers, and gives them back when
    // it goes: the link outlives it. Without clocks of its own
    // choosing it runs on timers: 50 ms (precise) for polls, 2 s for the cycle.
    explicit BusCore(GatewayLink *link, QObject *parent = nullptr, std::unique_ptr<TickClock> pollClock = {},
                     std::unique_ptr<TickClock> paramClock = {});
    ~BusCore() override;

    // "Scan Modules": polls go out; off, the queue alone, at its own pace.
    void setScanning(bool on) { m_scanning = on; }
    // The rows of each sheet, in sheet order: where a read cycle ends.
    void setSheetRows(QList<int> rows) { m_reader.setSheetRows(std::move(rows)); }
    // The module the live view, the sheets, the dialogs and the direct
    // buttons act on.
    ModuleSelection *moduleSelection() { return &m_selection; }
    const State &state() const { return m_state; }
    TickClock *pollClock() const { return m_pollClock.get(); }
    TickClock *paramClock() const { return m_reader.clock(); }
    ParamReader *paramReader() { return &m_reader; }
    const ParamReader::State &paramState() const { return m_reader.state(); }

    // Every frame the link received, whole or as it stood.
    void onFrameReceived(const QByteArray &frame);
    // Every frame the link wrote.
    void onFrameSent(const QByteArray &frame);
    void onPollTick();
    // The data page shown changed: polls follow it, and stop on the
    // communication page.
    void showPage(int page);
    // The window is closing: no more polls, nor queued frames.
    void stopPolling();
    // Polls nothing and sends what is queued, at the poll's pace: for a
    // part without pages, such as the command-line tool.
    void sendQueueOnly() { showPage(CommunicationPage); }

    // "Set" of a row: one write, queued to go before the next poll.
    void queueParamWrite(quint8 unitId, quint16 address, qint32 value);
    // "Read" of the sheet with tag: reads its rows one at a time, each only
    // once the one before is answered. A cycle already running is abandoned:
    // its late answers carry a counter that no longer matches.
    // unit names the module to read, -1 for the selected one: such a read
    // belongs to that module and stops, said, when another is selected.
    // shown says whether the sheets on screen show the values (a read of
    // another module than the one on screen must not).
    void startParamRead(int sheetTag, int unit = -1, bool shown = true);
    // Abandons the cycle in progress without a word: its owner stopped it.
    void stopParamRead();
    // While a parameter transfer runs, the scheduler sends the queue alone,
    // at the poll's pace: live polls would only slow the writes down, and
    // with scanning off the queue would go at one frame in two seconds.
    void setTransferActive(bool active);
    // "All modules" on the overview: its polls go round the eight blocks of
    // eight modules, one block a tick; off, they read modules 0 to 7 alone.
    void setAllModules(bool on);
    bool transferActive() const { return m_transferActive; }
    // Polls and their answers go to logEntry too (never to logLine): for a
    // recording of the log that keeps them. Off, they cost nothing.
    void setLogPolls(bool on) { m_logPolls = on; }
    bool logPolls() const { return m_logPolls; }

    // Entries said while nobody listened to logEntry, oldest first, at most
    // MaxUnheardEntries; handed over once.
    static constexpr int MaxUnheardEntries = 100;
    QList<LogEntry> takeUnheardEntries();

    const LinkStatistics &statistics() const { return m_statistics; }
    void resetStatistics() { m_statistics.reset(); }

    // The dialogs' way to the link.
    RequestId queueRequest(quint8 tag, quint8 unit, const QByteArray &pdu) override;
    int selectedModule() const override;
    bool isPending(RequestId request) const override;

Q_SIGNALS:
    // An answer to a poll of the live view, with the module it polled.
    void liveAnswer(const QByteArray &frame, int module);
    // firstModule: the first of the eight modules whose blocks the request
    // read, as the request itself says.
    void gridAnswer(const QByteArray &frame, int firstModule);
    // The value of a parameter row, or the row emptied by an answer without one.
    void paramValue(int sheetIndex, int entryIndex, const QString &text);
    void paramEmptied(int sheetIndex, int entryIndex);
    // Every answer of the cycle, shown or not: hasValue is false for an
    // answer without one (an exception above all).
    void paramRowRead(int sheetIndex, int entryIndex, bool hasValue, qint32 value);
    // The cycle over the sheet ended: complete when its last row answered,
    // not when it gave up or was abandoned.
    void paramReadEnded(int sheetIndex, bool complete);
    // Every frame with a tag, after it was routed, with the request it
    // answers (0 for none): the dialogs take the answers to their own.
    void frameRouted(const QByteArray &frame, RequestId answers);
    // A request queued through queueRequest was dropped unsent: the link
    // had no connection to write it on in time, or restarted first.
    void requestDropped(RequestId request);
    // The one outcome of every request, after its answer was routed.
    void requestFinished(const RequestOutcome &outcome);
    // "TxC=n RxC=m"
    void countersChanged(const QString &text);
    void logLine(const QString &line);
    // The same lines as they happened, with their frames and time, and
    // the connection's events; polls only with setLogPolls.
    void logEntry(const LogEntry &entry);
    // For the status panel: "Restart".
    void statusText(const QString &text);

private:
    void countSent();
    // A line for the log: logLine (but for events and polls) and logEntry.
    void say(LogEntry::Kind kind, const QString &text, const QByteArray &frame = {}, const QByteArray &request = {},
             bool poll = false);
    void onLinkEvent(const QString &text);
    void pollAtOnce();
    void onLinkUp();
    void reportException(const QByteArray &frame, int code);
    void awaitLinkForQueue();
    void onLinkDown();
    void startClock();
    // What a poll asked, so that its answer is shown for what it asked.
    struct PollAsked
    {
        RequestId id = 0;
        int page = CommunicationPage;
        int module = 0;
        int block = 0;
    };
    void routePollAnswer(const QByteArray &frame);

    GatewayLink *m_link;
    std::unique_ptr<TickClock> m_pollClock;
    bool m_scanning = false;
    State m_state;
    bool m_stopped = false;
    bool m_transferActive = false;
    bool m_logPolls = false;
    LinkStatistics m_statistics;
    QList<LogEntry> m_unheard;
    // "No answer" is shown, and the next answer takes it back.
    bool m_saidNoAnswer = false;
    ModuleSelection m_selection;
    ParamReader m_reader;
    // The polls written whose answers may still come, newest last.
    QList<PollAsked> m_pollsAsked;
};
