#include "core/bus/buscore.h"

#include "core/bus/livedecode.h"
#include "core/bus/modules.h"
#include "core/bus/paramlogic.h"
#include "core/bus/pollpdu.h"
#include "core/layout/viewlayout.h"
#include "core/link/clientsocket.h"
#include "core/link/exceptiontext.h"
#include "core/link/gatewaylink.h"
#include "core/link/modbusframe.h"
#include "core/link/requesttags.h"
#include "core/platform/logging.h"
#include "core/platform/tickclock.h"

#include <QDateTime>
#include <QMetaMethod>

#include <utility>

namespace {
// Where a request frame names its unit, and the first register its PDU
// concerns (after the function code).
constexpr int kUnitOffset = 6;
constexpr int kRequestAddressOffset = 8;
// Silent ticks the watchdog waits for a connection attempt to end. Ticks
// that fall due while the thread is held are skipped, never made up, so this
// is never less time than it says: a round and two attempts' timeouts, room
// for one the operator started late in the wait by typing an address.
constexpr int kAttemptWaitTicks = BusCore::SilentTickLimit
                                  + 2 * platform::ClientSocket::ConnectTimeoutMs / BusCore::PollIntervalMs;
} // namespace

BusCore::BusCore(GatewayLink *link, QObject *parent, std::unique_ptr<TickClock> pollClock,
                 std::unique_ptr<TickClock> paramClock)
    : QObject(parent)
    , m_link(link)
    , m_pollClock(pollClock ? std::move(pollClock) : std::make_unique<TimerClock>(PollIntervalMs, true))
    , m_reader(link, &m_selection, std::move(paramClock))
{
    m_pollClock->stop();
    m_pollClock->setInterval(PollIntervalMs);
    m_pollClock->setOnTick([this] { onPollTick(); });
    connect(&m_selection, &ModuleSelection::changed, &m_reader, &ParamReader::onModuleSelected);
    connect(&m_reader, &ParamReader::paramValue, this, &BusCore::paramValue);
    connect(&m_reader, &ParamReader::paramEmptied, this, &BusCore::paramEmptied);
    connect(&m_reader, &ParamReader::paramRowRead, this, &BusCore::paramRowRead);
    connect(&m_reader, &ParamReader::paramReadEnded, this, &BusCore::paramReadEnded);
    connect(&m_reader, &ParamReader::statusText, this, &BusCore::statusText);
    connect(&m_reader, &ParamReader::note, this, [this](const QString &line) { say(LogEntry::Kind::Note, line); });
    connect(&m_reader, &ParamReader::pollsPaused, this, [this] { m_pollClock->stop(); });
    connect(&m_reader, &ParamReader::pollsResumed, this, [this] {
        if (!m_stopped && !m_pollClock->isActive())
            m_pollClock->start();
    });
    if (m_link) {
        // Before the handlers: taking them starts the first connection
        // attempt, whose event the log is to have.
        connect(m_link, &GatewayLink::linkEvent, this, &BusCore::onLinkEvent);
        // Taking the receive handler starts the first connection attempt.
        m_link->setOnReceive([this](GatewayLink *, const QByteArray &frame) { onFrameReceived(frame); });
        m_link->setOnSend([this](GatewayLink *, const QByteArray &frame) { onFrameSent(frame); });
        connect(m_link, &GatewayLink::linkUp, this, &BusCore::onLinkUp);
        connect(m_link, &GatewayLink::linkDown, this, &BusCore::onLinkDown);
        connect(m_link, &GatewayLink::requestDropped, this, &BusCore::requestDropped);
        connect(m_link, &GatewayLink::addressChanged, this, [this] {
            m_reader.stopSheetRead(QStringLiteral("the gateway address changed"), QStringLiteral("address changed"));
        });
        connect(m_link, &GatewayLink::requestFinished, this, [this](const RequestOutcome &outcome) {
            m_pollsAsked.removeIf([&](const PollAsked &asked) { return asked.id == outcome.id; });
            Q_EMIT requestFinished(outcome);
        });
        connect(m_link, &GatewayLink::notice, this, [this](const QString &line) { say(LogEntry::Kind::Note, line); });
    }
}

BusCore::~BusCore()
{
    m_pollClock->stop();
    if (m_link)
        m_link->clearHandlers();
}

RequestId BusCore::queueRequest(quint8 tag, quint8 unit, const QByteArray &pdu)
{
    return m_link ? m_link->queueRequest(tag, unit, pdu) : 0;
}

bool BusCore::isPending(RequestId request) const
{
    return m_link && m_link->isPending(request);
}

int BusCore::selectedModule() const
{
    return m_selection.module();
}

void BusCore::showPage(int page)
{
    switch (page) {
    case CommunicationPage:
        m_state.pollPage = page;
        m_state.pollEnabled = false;
        // No polls here, but what the operator sent from this page, or left
        // queued on another, still goes out; a read cycle keeps the line to
        // itself and lets the queue go in its own turns.
        if (!m_reader.running())
            startClock();
        break;
    case ModbusDataPage:
    case VelkDataPage:
        m_state.pollPage = page;
        m_state.pollEnabled = true;
        startClock();
        break;
    default: break;
    }
}

void BusCore::startClock()
{
    if (m_stopped || m_pollClock->isActive())
        return;
    m_pollClock->start();
    pollAtOnce();
}

void BusCore::awaitLinkForQueue()
{
    // No poll goes out to bring a closed link back, yet a write waits: it
    // reconnects for that write, which leaves as soon as the link stands
    // (or goes with a word when the watchdog gives up on the attempt).
    if (m_link->connectForQueue()) {
        m_state.pollReady = false;
        m_state.awaitingLink = true;
    }
}

void BusCore::say(LogEntry::Kind kind, const QString &text, const QByteArray &frame, const QByteArray &request,
                  bool poll)
{
    // The connection's events are new lines, and polls never were: those
    // who read the log's lines as they always were do not get them.
    if (kind != LogEntry::Kind::Event && !poll)
        Q_EMIT logLine(text);
    LogEntry entry;
    entry.atMs = QDateTime::currentMSecsSinceEpoch();
    entry.kind = kind;
    entry.poll = poll;
    entry.text = text;
    entry.frame = frame;
    entry.request = request;
    // Said before anybody listens (the first attempt starts as the core is
    // made, before the window): kept for the first who does.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&BusCore::logEntry);
    if (!isSignalConnected(signal)) {
        if (m_unheard.size() < MaxUnheardEntries)
            m_unheard.append(entry);
        return;
    }
    Q_EMIT logEntry(entry);
}

QList<LogEntry> BusCore::takeUnheardEntries()
{
    return std::exchange(m_unheard, {});
}

void BusCore::onLinkEvent(const QString &text)
{
    say(LogEntry::Kind::Event, text);
}

void BusCore::onLinkUp()
{
    m_statistics.countConnected();
    if (m_state.awaitingLink) {
        m_state.awaitingLink = false;
        m_state.pollReady = true;
        m_state.silentTicks = 0;
    }
    m_reader.onLinkUp();
    pollAtOnce();
}

void BusCore::onLinkDown()
{
    // What was written on that connection will not be answered: waiting for
    // it until the watchdog would hold every queued write until the restart
    // empties the queue. The next tick reconnects instead.
    m_state.pollReady = true;
    m_state.silentTicks = 0;
    m_state.awaitingLink = false;
    m_reader.onLinkDown();
}

void BusCore::pollAtOnce()
{
    // A poll ready to go need not wait up to a whole interval for the next
    // tick: the first values show that much sooner after start-up, a change
    // of page and every reconnection. Without a connection the link would
    // pause, so it waits for the tick then as before.
    if (m_link && m_pollClock->isActive() && m_state.pollReady && m_link->clientSocket()->active())
        onPollTick();
}

void BusCore::stopPolling()
{
    m_stopped = true;
    m_pollClock->stop();
}

void BusCore::onFrameSent(const QByteArray &frame)
{
    m_statistics.countRequest();
    const bool poll = frame.size() >= 2 && quint8(frame.at(1)) == RequestTags::PollTag;
    if (!poll || m_logPolls)
        say(LogEntry::Kind::Sent, QStringLiteral("Tx= ") + frameHexText(frame), frame, {}, poll);
}

void BusCore::onFrameReceived(const QByteArray &frame)
{
    ++m_state.rxCount;
    m_reader.answerArrived();
    const QByteArray request = m_link ? m_link->answeredFrame() : QByteArray();
    m_statistics.countAnswer(m_link ? m_link->answeredResponseUs() : -1);
    // Said before the answer is routed: an exception it carries is the
    // newer news and stays on the panel.
    if (m_saidNoAnswer) {
        m_saidNoAnswer = false;
        Q_EMIT statusText(QStringLiteral("Connected"));
    }
    if (frame.size() < 2) {
        // No tag byte: nobody asked for it, but it is seen and it ends the wait.
        say(LogEntry::Kind::Received, QStringLiteral("R<-  ") + frameHexText(frame), frame, request);
    } else {
        const quint8 tag = quint8(frame.at(1));
        int exception = 0;
        const bool refused = isExceptionAnswer(frame, &exception);
        if (refused)
            m_statistics.countException();
        switch (tag) {
        case RequestTags::PollTag:
            if (m_logPolls)
                say(LogEntry::Kind::Received, QStringLiteral("R<-  ") + frameHexText(frame), frame, request, true);
            routePollAnswer(frame);
            break;
        case RequestTags::FirstSheetTag:
        case RequestTags::FirstSheetTag + 1:
        case RequestTags::FirstSheetTag + 2:
        case RequestTags::LastSheetTag: {
            say(LogEntry::Kind::Received, QStringLiteral("R<-  ") + frameHexText(frame), frame, request);
            m_reader.onAnswer(frame);
            break;
        }
        default: say(LogEntry::Kind::Received, QStringLiteral("R<-  ") + frameHexText(frame), frame, request); break;
        }
        if (tag != RequestTags::PollTag && refused)
            reportException(frame, exception);
        Q_EMIT frameRouted(frame, m_link ? m_link->answeredRequest() : 0);
    }
    if (m_pollClock->isActive() && m_pollClock->interval() != PollIntervalMs)
        m_pollClock->setInterval(PollIntervalMs);
    m_state.pollReady = true;
    m_state.silentTicks = 0;
    m_state.awaitingLink = false;
    m_reader.afterAnswer();
}

void BusCore::routePollAnswer(const QByteArray &frame)
{
    // The poll the answer belongs to says what it carries: the block of one
    // module for the live view, or eight modules for the grid, whichever
    // page is shown by now. An answer to no poll we still wait for is
    // nobody's values.
    const RequestId answers = m_link ? m_link->answeredRequest() : 0;
    for (qsizetype i = 0; i < m_pollsAsked.size(); ++i) {
        const PollAsked asked = m_pollsAsked.at(i);
        if (asked.id != answers)
            continue;
        m_pollsAsked.removeAt(i);
        if (asked.page == VelkDataPage)
            Q_EMIT liveAnswer(frame, asked.module);
        else
            Q_EMIT gridAnswer(frame, asked.block * kGridModuleCount);
        return;
    }
}

void BusCore::setAllModules(bool on)
{
    m_state.allModules = on;
    if (!on)
        m_state.gridBlock = 0;
}

void BusCore::reportException(const QByteArray &frame, int code)
{
    // Whatever the operator asked for, a refusal is said in words, with the
    // module and the register it concerns; both are in the request.
    const QByteArray request = m_link ? m_link->answeredFrame() : QByteArray();
    const QByteArray &header = request.size() > kUnitOffset ? request : frame;
    QString where = moduleName(quint8(header.at(kUnitOffset)));
    if (request.size() >= kRequestAddressOffset + 2)
        where += QStringLiteral(" ") + registerText(word16At(request, kRequestAddressOffset));
    const QString text = where + QStringLiteral(": ") + modbusExceptionText(code);
    say(LogEntry::Kind::Note, QStringLiteral("Exception: ") + text);
    Q_EMIT statusText(text);
}

void BusCore::countSent()
{
    ++m_state.txCount;
    Q_EMIT countersChanged(QStringLiteral("TxC=") + QString::number(m_state.txCount) + QStringLiteral(" RxC=")
                           + QString::number(m_state.rxCount));
}

void BusCore::onPollTick()
{
    if (m_link)
        m_link->dropStaleQueued();
    if (m_state.pollReady) {
        if (!m_link)
            return;
        if (!m_state.pollEnabled || m_transferActive) {
            // The communication page, or a transfer: the queue alone, at the
            // poll's pace.
            if (m_link->sendNextQueued()) {
                countSent();
                m_state.pollReady = false;
            } else {
                awaitLinkForQueue();
            }
            return;
        }
        if (m_scanning) {
            countSent();
            m_state.pollReady = false;
            const int module = selectedModule();
            const SendOutcome sent = m_link->sendRequest(RequestTags::PollTag, RequestTags::PollUnitId,
                                                         pollPdu(m_state.pollPage, module, m_state.gridBlock));
            if (sent.kind == SendOutcome::Kind::Built) {
                // A few at most are ever in flight; an unanswered one is
                // forgotten when its outcome comes.
                constexpr int kPollsRemembered = 8;
                if (m_pollsAsked.size() >= kPollsRemembered)
                    m_pollsAsked.removeFirst();
                m_pollsAsked.append(PollAsked{sent.id, m_state.pollPage, module, m_state.gridBlock});
            }
            // The next tick reads the next block; a poll that did not go out
            // is read again.
            if (sent.kind == SendOutcome::Kind::Built && m_state.pollPage != VelkDataPage)
                m_state.gridBlock = m_state.allModules ? (m_state.gridBlock + 1) % kGridBlockCount : 0;
            // Nothing went out: no answer will end this wait, the link
            // standing again will.
            if (sent.kind == SendOutcome::Kind::NotConnected)
                m_state.awaitingLink = true;
        } else if (m_link->sendNextQueued()) {
            m_pollClock->setInterval(QueuedSendIntervalMs);
            countSent();
            m_state.pollReady = false;
        } else {
            awaitLinkForQueue();
        }
        return;
    }
    ++m_state.silentTicks;
    // A connection that stands but answers nothing looks like a still scale
    // unless somebody says so; a connection that does not stand says so itself.
    if (m_state.silentTicks == NoAnswerTicks && !m_state.awaitingLink && m_link && m_link->clientSocket()->active()) {
        m_saidNoAnswer = true;
        Q_EMIT statusText(QStringLiteral("No answer"));
    }
    if (m_state.silentTicks > SilentTickLimit) {
        // A connection attempt under way has a timeout of its own, longer
        // than this round: cut short, it would only be made again, and the
        // operator would never learn that the gateway does not answer it. The
        // restart waits for its end; the bound keeps the watchdog alive should
        // an attempt never end.
        if (m_link && m_link->clientSocket()->connecting() && m_state.silentTicks <= kAttemptWaitTicks)
            return;
        m_saidNoAnswer = false;
        // A standing connection that answered nothing timed out; without
        // one the restart is only the next attempt, and what the link said of
        // the last one stays on the panel.
        if (m_link && m_link->clientSocket()->active()) {
            Q_EMIT statusText(QStringLiteral("Restart"));
            m_statistics.countTimeout();
            const QString why = QStringLiteral("No answer for %1 ms (%2 polls): restarting the link")
                                    .arg(SilentTickLimit * PollIntervalMs)
                                    .arg(SilentTickLimit);
            qCInfo(lcBus).noquote() << why;
            say(LogEntry::Kind::Event, why);
        }
        if (m_link)
            m_link->restart();
        m_state.silentTicks = 0;
        m_state.pollReady = true;
        m_state.awaitingLink = false;
    }
}

void BusCore::queueParamWrite(quint8 unitId, quint16 address, qint32 value)
{
    if (m_link)
        m_link->queueRequest(ParamWriteTag, unitId, paramWritePdu(address, value));
}

void BusCore::startParamRead(int sheetTag, int unit, bool shown)
{
    m_reader.start(sheetTag, unit, shown);
}

void BusCore::stopParamRead()
{
    m_reader.stop();
}

void BusCore::setTransferActive(bool active)
{
    m_transferActive = active;
    if (active && m_pollClock->isActive() && m_pollClock->interval() != PollIntervalMs)
        m_pollClock->setInterval(PollIntervalMs);
}
