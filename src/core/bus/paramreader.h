#pragma once

#include "core/platform/tickclock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class GatewayLink;
class ModuleSelection;

// The parameter read cycle: the rows of one sheet of one module, one read at
// a time, each sent again at the cycle's tick and given up at the third. It
// reads through the link's own turn-taking: a queued frame may go in a read's
// place, and the read goes as soon as that frame is answered.
class ParamReader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParamReader)
public:
    static constexpr int IntervalMs = 2000;
    // A read goes out at the start and at two ticks; the third tick gives up.
    static constexpr quint32 Tries = 3;

    // Why the next read is due.
    enum class Step {
        Answered, // the read in progress was answered
        Started,  // "Read" was clicked on a sheet
        Tick,     // the cycle's clock ticked without an answer
    };

    struct State
    {
        quint32 paramCursor = 0;
        quint32 paramRetries = 0;
        // Transaction counter byte of the newest read of the row in
        // progress, when the link really built it.
        int paramReadCounter = -1;
        // The read of the row in progress was not built: a queued frame went
        // in its place (at answer count paramDisplacedAt) or no connection stood.
        int paramDisplacedAt = -1;
        bool paramAwaitingLink = false;
        // Module the cycle reads, fixed when it starts; and whether the
        // sheets on screen show what it reads.
        int paramUnit = -1;
        bool paramShown = true;
        // The cycle was started by a sheet's "Read": it reads the selected
        // module and ends when another is selected.
        bool paramFollowsSelection = false;
    };

    ParamReader(GatewayLink *link, const ModuleSelection *selection, std::unique_ptr<TickClock> clock,
                QObject *parent = nullptr);
    ~ParamReader() override;

    const State &state() const { return m_state; }
    TickClock *clock() const { return m_clock.get(); }
    bool running() const { return m_state.paramCursor != 0; }
    // The rows of each sheet, in sheet order: where a cycle ends.
    void setSheetRows(QList<int> rows) { m_sheetRows = std::move(rows); }

    // See BusCore::startParamRead.
    void start(int sheetTag, int unit, bool shown);
    // Abandons the cycle in progress without a word: its owner stopped it.
    void stop();
    void next(Step step);
    // A frame arrived, before it is routed: answers are counted so that a
    // read displaced by a queued frame knows which answer may be that one's.
    void answerArrived() { ++m_answers; }
    // An answer with a sheet's tag, already logged.
    void onAnswer(const QByteArray &frame);
    // Every answer, after it was routed: a read whose turn a queued frame
    // took goes now rather than at the cycle's next tick.
    void afterAnswer();
    void onLinkUp();
    void onLinkDown();
    // Another module was selected.
    void onModuleSelected();
    // Ends a sheet's "Read", said with why in the log and briefly on the
    // status panel; a transfer's read goes on.
    void stopSheetRead(const QString &why, const QString &briefly);

Q_SIGNALS:
    void paramValue(int sheetIndex, int entryIndex, const QString &text);
    void paramEmptied(int sheetIndex, int entryIndex);
    void paramRowRead(int sheetIndex, int entryIndex, bool hasValue, qint32 value);
    void paramReadEnded(int sheetIndex, bool complete);
    // A line for the traffic log, and a text for the status panel.
    void note(const QString &line);
    void statusText(const QString &text);
    // A cycle keeps the line to itself: polls wait until it ends.
    void pollsPaused();
    void pollsResumed();

private:
    int sheetRows(int sheetIndex) const;
    void send();
    void end();

    GatewayLink *m_link;
    const ModuleSelection *m_selection;
    std::unique_ptr<TickClock> m_clock;
    State m_state;
    QList<int> m_sheetRows;
    // Counter bytes of every read sent for the row in progress: an answer to
    // an earlier copy, late but still in time, fills the row as well.
    QList<quint8> m_counters;
    // Answers received since the reader was made.
    int m_answers = 0;
};
