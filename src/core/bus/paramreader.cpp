#include "core/bus/paramreader.h"

#include "core/bus/moduleselection.h"
#include "core/bus/paramlogic.h"
#include "core/link/gatewaylink.h"
#include "core/link/modbusframe.h"
#include "core/link/requesttags.h"
#include "core/platform/logging.h"

#include <utility>

ParamReader::ParamReader(GatewayLink *link, const ModuleSelection *selection, std::unique_ptr<TickClock> clock,
                         QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_selection(selection)
    , m_clock(clock ? std::move(clock) : std::make_unique<TimerClock>(IntervalMs))
{
    m_clock->stop();
    m_clock->setInterval(IntervalMs);
    m_clock->setOnTick([this] { next(Step::Tick); });
}

ParamReader::~ParamReader()
{
    m_clock->stop();
}

int ParamReader::sheetRows(int sheetIndex) const
{
    return sheetIndex >= 0 && sheetIndex < m_sheetRows.size() ? m_sheetRows.at(sheetIndex) : -1;
}

void ParamReader::start(int sheetTag, int unit, bool shown)
{
    const quint32 abandoned = m_state.paramCursor;
    m_state.paramCursor = paramCursorStart(sheetTag);
    m_state.paramFollowsSelection = unit < 0;
    m_state.paramUnit = unit < 0 ? (m_selection ? m_selection->module() : 0) : unit;
    m_state.paramShown = shown;
    Q_EMIT pollsPaused();
    // Whoever waits for the end of the abandoned cycle must not wait for ever.
    if (abandoned != 0)
        Q_EMIT paramReadEnded(paramCursorTag(abandoned) - RequestTags::FirstSheetTag, false);
    next(Step::Started);
}

void ParamReader::stop()
{
    if (m_state.paramCursor == 0)
        return;
    const int sheet = paramCursorTag(m_state.paramCursor) - RequestTags::FirstSheetTag;
    end();
    Q_EMIT paramReadEnded(sheet, false);
}

void ParamReader::onModuleSelected()
{
    if (m_state.paramCursor == 0)
        return;
    if (!m_state.paramFollowsSelection) {
        // A transfer reads the module it named; the sheets no longer show it.
        m_state.paramShown = false;
        return;
    }
    // Rows read from one module must not be finished from another under its
    // name: the read belongs to the module it started on.
    stopSheetRead(QStringLiteral("another module was selected"), QStringLiteral("module changed"));
}

void ParamReader::stopSheetRead(const QString &why, const QString &briefly)
{
    if (m_state.paramCursor == 0 || !m_state.paramFollowsSelection)
        return;
    const int sheet = paramCursorTag(m_state.paramCursor) - RequestTags::FirstSheetTag;
    Q_EMIT note(QStringLiteral("%1: reading stopped, %2").arg(paramSheetCaption(sheet), why));
    // The panel is narrow: the log has the whole story.
    Q_EMIT statusText(QStringLiteral("Read stopped: ") + briefly);
    end();
    Q_EMIT paramReadEnded(sheet, false);
}

void ParamReader::onAnswer(const QByteArray &frame)
{
    const quint32 cursor = m_state.paramCursor;
    if (frame.isEmpty() || !m_counters.contains(quint8(frame.at(0))))
        return;
    const std::optional<ParamAnswer> answer =
        paramAnswerFor(frame, cursor, sheetRows(paramCursorTag(cursor) - RequestTags::FirstSheetTag));
    if (!answer)
        return;
    // A short answer, an exception above all, still answers the read: the
    // row is emptied so that the cycle can move on.
    if (m_state.paramShown) {
        if (answer->value)
            Q_EMIT paramValue(answer->sheetIndex, answer->entryIndex, paramValueText(*answer->value));
        else
            Q_EMIT paramEmptied(answer->sheetIndex, answer->entryIndex);
    }
    Q_EMIT paramRowRead(answer->sheetIndex, answer->entryIndex, answer->value.has_value(), answer->value.value_or(0));
    if (m_state.paramCursor != 0)
        next(Step::Answered);
}

void ParamReader::afterAnswer()
{
    // A queued frame took the turn of the cycle's read; this may be its
    // answer, so the read goes now rather than at the cycle's next tick.
    if (m_state.paramCursor != 0 && m_state.paramDisplacedAt >= 0 && m_state.paramDisplacedAt < m_answers)
        send();
}

void ParamReader::onLinkUp()
{
    if (m_state.paramAwaitingLink && m_state.paramCursor != 0) {
        m_state.paramAwaitingLink = false;
        send();
    }
}

void ParamReader::onLinkDown()
{
    // The read written on that connection will not be answered: it goes
    // again as soon as the link stands.
    if (m_state.paramCursor != 0 && m_state.paramReadCounter != -1) {
        m_state.paramReadCounter = -1;
        m_counters.clear();
        m_state.paramAwaitingLink = true;
    }
}

void ParamReader::next(Step step)
{
    const quint32 cursorBefore = m_state.paramCursor;
    switch (step) {
    case Step::Answered: {
        // An answer while nothing is being read must not start a read of
        // register 2 with tag 0.
        if (m_state.paramCursor == 0)
            return;
        m_state.paramRetries = 0;
        m_state.paramCursor += 2;
        const int rows = sheetRows(paramCursorTag(m_state.paramCursor) - RequestTags::FirstSheetTag);
        if (rows >= 0 && paramCursorEntryIndex(m_state.paramCursor) >= rows)
            m_state.paramCursor = 0;
        // The next row has no frame of its own yet.
        m_state.paramReadCounter = -1;
        m_counters.clear();
        break;
    }
    case Step::Started:
        m_state.paramRetries = 0;
        m_state.paramReadCounter = -1;
        m_counters.clear();
        // A cycle that was running keeps its clock's rhythm.
        if (!m_clock->isActive())
            m_clock->start();
        break;
    case Step::Tick: ++m_state.paramRetries; break;
    }

    if (m_state.paramRetries < Tries && m_state.paramCursor != 0) {
        send();
        return;
    }

    if (m_state.paramCursor != 0) {
        // Rows below stay empty; the operator must know why, and where.
        const quint32 cursor = m_state.paramCursor;
        const QString text = QStringLiteral("%1: no answer to row %2 (0x%3); reading stopped")
                                 .arg(paramSheetCaption(paramCursorTag(cursor) - RequestTags::FirstSheetTag))
                                 .arg(paramCursorEntryIndex(cursor) + 1)
                                 .arg(registerText(paramCursorAddress(cursor)).mid(2));
        qCInfo(lcBus).noquote() << text;
        Q_EMIT note(text);
        Q_EMIT statusText(text);
    }
    const bool complete = m_state.paramCursor == 0 && step == Step::Answered;
    end();
    // Last: whoever hears of the end may start the next cycle at once.
    if (cursorBefore != 0)
        Q_EMIT paramReadEnded(paramCursorTag(cursorBefore) - RequestTags::FirstSheetTag, complete);
}

void ParamReader::end()
{
    // The tries stay as they were: how the cycle ended.
    const quint32 tries = m_state.paramRetries;
    m_state = State();
    m_state.paramRetries = tries;
    m_counters.clear();
    m_clock->stop();
    // Polls, or the queue alone on the communication page, from the next
    // tick: this may run inside the routing of an answer, which readies the
    // scheduler only once it is done.
    Q_EMIT pollsResumed();
}

void ParamReader::send()
{
    if (!m_link)
        return;
    // The link builds our read only when it is connected and has nothing
    // queued; otherwise it sends a queued frame or nothing.
    const SendOutcome sent = m_link->sendRequest(quint8(paramCursorTag(m_state.paramCursor)), quint8(m_state.paramUnit),
                                                 paramReadPdu(paramCursorAddress(m_state.paramCursor)));
    m_state.paramDisplacedAt = -1;
    m_state.paramAwaitingLink = false;
    switch (sent.kind) {
    case SendOutcome::Kind::Built:
        m_state.paramReadCounter = sent.counter;
        m_counters.append(sent.counter);
        break;
    // When nothing was built, a read built earlier for this same row (at the
    // start or an earlier tick) is still the one whose answer counts, so the
    // remembered counters stay as they were.
    case SendOutcome::Kind::QueuedInstead: m_state.paramDisplacedAt = m_answers; break;
    case SendOutcome::Kind::NotConnected: m_state.paramAwaitingLink = true; break;
    }
}
