#include "app/buscore.h"

#include "app/pollpdu.h"
#include "link/modbusunit.h"
#include "link/requesttags.h"
#include "params/paramlogic.h"
#include "platform/clientsocket.h"
#include "platform/tickclock.h"

TBusCore::TBusCore(TModBus *link, QObject *parent, std::unique_ptr<TickClock> pollClock,
                   std::unique_ptr<TickClock> paramClock)
    : QObject(parent)
    , m_link(link)
    , m_pollClock(pollClock ? std::move(pollClock) : std::make_unique<TimerClock>(PollIntervalMs, true))
    , m_paramClock(paramClock ? std::move(paramClock) : std::make_unique<TimerClock>(ParamIntervalMs))
{
    m_pollClock->stop();
    m_pollClock->setInterval(PollIntervalMs);
    m_pollClock->setOnTick([this] { PollTimerTick(); });
    m_paramClock->stop();
    m_paramClock->setInterval(ParamIntervalMs);
    m_paramClock->setOnTick([this] { NextParamRead(ParamStep::Tick); });
    if (m_link) {
        // Taking the receive handler starts the first connection attempt.
        m_link->SetOnReceive([this](TModBus *, const QByteArray &frame) { ModBusReceive(frame); });
        m_link->SetOnSend([this](TModBus *, const QByteArray &frame) { ModBusSend(frame); });
        connect(m_link, &TModBus::linkUp, this, [this] { pollAtOnce(); });
    }
}

TBusCore::~TBusCore()
{
    m_pollClock->stop();
    m_paramClock->stop();
}

void TBusCore::detach()
{
    if (m_link)
        m_link->detachWindow();
    m_link = nullptr;
}

QString TBusCore::HexDump(const QByteArray &frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

int TBusCore::selectedModule() const
{
    return m_views.selectedModule ? m_views.selectedModule() : 0;
}

int TBusCore::sheetRows(int sheetIndex) const
{
    return m_views.sheetRows ? m_views.sheetRows(sheetIndex) : -1;
}

void TBusCore::ShowPage(int page)
{
    switch (page) {
    case CommunicationPage:
        m_state.PollPage = page;
        m_pollClock->stop();
        m_state.PollEnabled = false;
        break;
    case ModbusDataPage:
    case VelkDataPage:
        m_state.PollPage = page;
        m_state.PollEnabled = true;
        if (!m_pollClock->isActive()) {
            m_pollClock->start();
            pollAtOnce();
        }
        break;
    default: break;
    }
}

void TBusCore::pollAtOnce()
{
    // A poll ready to go need not wait up to a whole interval for the next
    // tick: the first values show that much sooner after start-up, a change
    // of page and every reconnection. Without a connection the link would
    // pause, so it waits for the tick then as before.
    if (m_link && m_pollClock->isActive() && m_state.PollReady && m_link->clientSocket()->active())
        PollTimerTick();
}

void TBusCore::StopPolling()
{
    m_pollClock->stop();
}

void TBusCore::ModBusSend(const QByteArray &frame)
{
    if (frame.size() < 2 || quint8(frame.at(1)) != RequestTags::PollTag)
        Q_EMIT logLine(QStringLiteral("Tx= ") + HexDump(frame));
}

void TBusCore::ModBusReceive(const QByteArray &frame)
{
    ++m_state.RxCount;
    if (frame.size() < 2) {
        // No tag byte: nobody asked for it, but it is seen and it ends the wait.
        Q_EMIT logLine(QStringLiteral("R<-  ") + HexDump(frame));
    } else {
        const quint8 tag = quint8(frame.at(1));
        switch (tag) {
        case RequestTags::PollTag:
            if (m_state.PollPage == VelkDataPage)
                Q_EMIT liveAnswer(frame);
            else
                Q_EMIT gridAnswer(frame);
            break;
        case RequestTags::FirstSheetTag:
        case RequestTags::FirstSheetTag + 1:
        case RequestTags::FirstSheetTag + 2:
        case RequestTags::LastSheetTag: {
            Q_EMIT logLine(QStringLiteral("R<-  ") + HexDump(frame));
            const quint32 cursor = m_state.ParamCursor;
            if (!paramCounterMatches(frame, m_state.ParamReadCounter))
                break;
            const std::optional<ParamAnswer> answer =
                paramAnswerFor(frame, cursor, sheetRows(paramCursorTag(cursor) - RequestTags::FirstSheetTag));
            if (!answer)
                break;
            // A short answer, an exception above all, still answers the
            // read: the row is emptied so that the cycle can move on.
            if (answer->value)
                Q_EMIT paramValue(answer->sheetIndex, answer->entryIndex, paramValueText(*answer->value));
            else
                Q_EMIT paramEmptied(answer->sheetIndex, answer->entryIndex);
            if (m_state.ParamCursor != 0)
                NextParamRead(ParamStep::Answered);
            break;
        }
        default: Q_EMIT logLine(QStringLiteral("R<-  ") + HexDump(frame)); break;
        }
        Q_EMIT frameRouted(frame);
    }
    if (m_pollClock->isActive() && m_pollClock->interval() != PollIntervalMs)
        m_pollClock->setInterval(PollIntervalMs);
    m_state.PollReady = true;
    m_state.SilentTicks = 0;
}

void TBusCore::countSent()
{
    ++m_state.TxCount;
    Q_EMIT countersChanged(QStringLiteral("TxC=") + QString::number(m_state.TxCount) + QStringLiteral(" RxC=")
                           + QString::number(m_state.RxCount));
}

void TBusCore::PollTimerTick()
{
    if (m_state.PollReady) {
        if (!m_link)
            return;
        if (m_views.scanEnabled && m_views.scanEnabled()) {
            countSent();
            m_state.PollReady = false;
            m_link->SendRequest(RequestTags::PollTag, RequestTags::PollUnitId,
                                pollPdu(m_state.PollPage, selectedModule()));
        } else if (m_link->SendNextQueued()) {
            m_pollClock->setInterval(QueuedSendIntervalMs);
            countSent();
            m_state.PollReady = false;
        }
        return;
    }
    ++m_state.SilentTicks;
    if (m_state.SilentTicks > SilentTickLimit) {
        Q_EMIT statusText(QStringLiteral("Restart"));
        if (m_link)
            m_link->Restart();
        m_state.SilentTicks = 0;
        m_state.PollReady = true;
    }
}

void TBusCore::QueueParamWrite(quint8 unitId, quint16 address, qint32 value)
{
    if (m_link)
        m_link->QueueRequest(ParamWriteTag, unitId, paramWritePdu(address, value));
}

void TBusCore::StartParamRead(int sheetTag)
{
    m_state.ParamCursor = paramCursorStart(sheetTag);
    m_pollClock->stop();
    NextParamRead(ParamStep::Started);
}

void TBusCore::NextParamRead(ParamStep step)
{
    switch (step) {
    case ParamStep::Answered: {
        // An answer while nothing is being read must not start a read of
        // register 2 with tag 0.
        if (m_state.ParamCursor == 0)
            return;
        m_state.ParamRetries = 0;
        m_state.ParamCursor += 2;
        const int rows = sheetRows(paramCursorTag(m_state.ParamCursor) - RequestTags::FirstSheetTag);
        if (rows >= 0 && paramCursorEntryIndex(m_state.ParamCursor) >= rows)
            m_state.ParamCursor = 0;
        // The next row has no frame of its own yet.
        m_state.ParamReadCounter = -1;
        break;
    }
    case ParamStep::Started:
        m_state.ParamRetries = 0;
        m_state.ParamReadCounter = -1;
        // A cycle that was running keeps its clock's rhythm.
        if (!m_paramClock->isActive())
            m_paramClock->start();
        break;
    case ParamStep::Tick: ++m_state.ParamRetries; break;
    }

    if (m_state.ParamRetries < ParamTries && m_state.ParamCursor != 0) {
        sendParamRead();
        return;
    }

    m_state.ParamCursor = 0;
    m_state.ParamReadCounter = -1;
    if (m_state.PollEnabled && !m_pollClock->isActive())
        m_pollClock->start();
    m_paramClock->stop();
}

void TBusCore::sendParamRead()
{
    if (!m_link)
        return;
    // The link builds our read only when it is connected and has nothing
    // queued; otherwise it sends a queued frame or nothing.
    const SendOutcome sent = m_link->SendRequest(quint8(paramCursorTag(m_state.ParamCursor)), quint8(selectedModule()),
                                                 paramReadPdu(paramCursorAddress(m_state.ParamCursor)));
    if (sent.kind == SendOutcome::Kind::Built)
        m_state.ParamReadCounter = sent.counter;
    // When nothing was built, a read built earlier for this same row (at the
    // start or an earlier tick) is still the one whose answer counts, so the
    // remembered counter stays as it was.
}
