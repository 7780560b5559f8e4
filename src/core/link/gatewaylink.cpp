#include "core/link/gatewaylink.h"

#include "core/link/gatewayaddress.h"
#include "core/platform/logging.h"
#include "core/platform/pause.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>

using platform::ClientSocket;

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

GatewayLink::GatewayLink(QObject *owner)
    : QObject(owner)
{
    m_socket = new platform::ClientSocket(this);
    m_socket->setActive(false);
    m_socket->setPort(gatewayPort());
    connect(m_socket, &platform::ClientSocket::readyRead, this, &GatewayLink::onSocketReadyRead);
    connect(m_socket, &platform::ClientSocket::connected, this, &GatewayLink::onSocketConnected);
    connect(m_socket, &platform::ClientSocket::disconnected, this, &GatewayLink::onSocketDisconnected);
    connect(m_socket, &platform::ClientSocket::errorOccurred, this, &GatewayLink::onSocketError);

    // An answer whose header promises more than ever comes would otherwise
    // hold the link: nothing reaches the receive handler, the scheduler waits
    // for the watchdog, and later answers are glued to the stale bytes.
    m_heldBytesTimer = new QTimer(this);
    m_heldBytesTimer->setSingleShot(true);
    m_heldBytesTimer->setInterval(HeldBytesTimeoutMs);
    connect(m_heldBytesTimer, &QTimer::timeout, this, &GatewayLink::deliverHeldBytes);

    m_responseClock.start();
}

GatewayLink::~GatewayLink() = default;

quint16 GatewayLink::gatewayPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("KORVANE_GATEWAY_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : DefaultPort;
}

qint64 GatewayLink::now() const
{
    return m_clock ? m_clock() : monotonicMs();
}

void GatewayLink::writeFrame(const QByteArray &frame, RequestId id)
{
    // Remembered before it is written: a short or failed write is the
    // socket's to report, and the answer, if any, must find its request.
    m_written.append(WrittenFrame{frame, id, now(), m_responseClock.nsecsElapsed(), gatewayText()});
    m_socket->sendBytes(frame);
}

bool GatewayLink::expired(const WrittenFrame &written) const
{
    return written.writtenAt < now() - AnswerLifetimeMs;
}

void GatewayLink::expireWrites()
{
    QList<WrittenFrame> overdue;
    while (!m_written.isEmpty() && expired(m_written.constFirst()))
        overdue.append(m_written.takeFirst());
    for (const WrittenFrame &written : std::as_const(overdue)) {
        // A read that goes unanswered changes nothing, and the next poll
        // shows it; a write may or may not have been carried out, and only
        // this says so.
        if (isWriteFrame(written.frame)) {
            const QString line = QStringLiteral("No answer: ") + frameHexText(written.frame);
            sayNotice(line);
            showStatus(line);
        }
    }
    for (const WrittenFrame &written : std::as_const(overdue))
        finish(written.id, RequestOutcome::Kind::NoAnswer, written.frame, {}, written.gateway);
}

void GatewayLink::finish(RequestId id, RequestOutcome::Kind kind, const QByteArray &request, const QString &why,
                         const QString &gateway)
{
    if (id == 0)
        return;
    RequestOutcome outcome;
    outcome.id = id;
    outcome.kind = kind;
    outcome.gateway = gateway.isEmpty() ? gatewayText() : gateway;
    outcome.request = request;
    outcome.why = why;
    Q_EMIT requestFinished(outcome);
}

QString GatewayLink::gatewayText() const
{
    return m_socket->address() + QLatin1Char(':') + QString::number(m_socket->port());
}

bool GatewayLink::counterInUse(quint8 counter, quint8 tag) const
{
    const auto same = [&](const QByteArray &frame) {
        return frame.size() >= 2 && quint8(frame.at(0)) == counter && quint8(frame.at(1)) == tag;
    };
    for (const QueuedFrame &queued : m_sendQueue)
        if (same(queued.frame))
            return true;
    for (const WrittenFrame &written : m_written)
        if (same(written.frame) && !expired(written))
            return true;
    return false;
}

RequestId GatewayLink::matchAnswer(const QByteArray &frame)
{
    if (frame.size() < 2)
        return 0;
    // Answers come in the order of their requests; counter and tag are kept
    // apart for frames that may be answered, so the oldest match is the one.
    for (qsizetype i = 0; i < m_written.size(); ++i) {
        const QByteArray &sent = m_written.at(i).frame;
        if (sent.at(0) == frame.at(0) && sent.at(1) == frame.at(1) && !expired(m_written.at(i))) {
            const RequestId id = m_written.at(i).id;
            m_answeringFrame = m_written.at(i).frame;
            m_answeringResponseUs = (m_responseClock.nsecsElapsed() - m_written.at(i).writtenAtNs) / 1000;
            m_written.removeAt(i);
            return id;
        }
    }
    return 0;
}

bool GatewayLink::isPending(RequestId id) const
{
    if (id == 0)
        return false;
    for (const QueuedFrame &queued : m_sendQueue)
        if (queued.id == id)
            return true;
    const qint64 limit = now() - AnswerLifetimeMs;
    for (const WrittenFrame &written : m_written)
        if (written.id == id && written.writtenAt >= limit)
            return true;
    return false;
}

QList<QByteArray> GatewayLink::sendQueue() const
{
    QList<QByteArray> frames;
    frames.reserve(m_sendQueue.size());
    for (const QueuedFrame &queued : m_sendQueue)
        frames.append(queued.frame);
    return frames;
}

void GatewayLink::dropStaleQueued()
{
    const qint64 limit = now() - MaxQueueAgeMs;
    QList<QueuedFrame> dropped;
    while (!m_sendQueue.isEmpty() && m_sendQueue.constFirst().queuedAt < limit)
        dropped.append(m_sendQueue.takeFirst());
    if (!dropped.isEmpty()) {
        const QString why = QStringLiteral("not sent within %1 s").arg(MaxQueueAgeMs / 1000);
        sayDropped(dropped, QStringLiteral("%1 request(s) dropped: ").arg(dropped.size()) + why, why);
    }
    expireWrites();
}

void GatewayLink::sayDropped(const QList<QueuedFrame> &dropped, const QString &said, const QString &why)
{
    for (const QueuedFrame &queued : dropped)
        sayNotice(QStringLiteral("Dropped: ") + frameHexText(queued.frame));
    sayEvent(said);
    showStatus(said);
    for (const QueuedFrame &queued : dropped) {
        Q_EMIT requestDropped(queued.id);
        finish(queued.id, RequestOutcome::Kind::Dropped, queued.frame, why);
    }
}

bool GatewayLink::connectForQueue()
{
    if (m_sendQueue.isEmpty() || m_socket->active())
        return false;
    return activate();
}

void GatewayLink::dropQueue(const QString &event, const QString &why)
{
    if (m_sendQueue.isEmpty())
        return;
    const QList<QueuedFrame> dropped = std::exchange(m_sendQueue, {});
    sayDropped(dropped, QStringLiteral("%1: %2 queued request(s) dropped").arg(event).arg(dropped.size()), why);
}

void GatewayLink::voidWrittenFrames()
{
    // Nothing written on a connection that is gone will be answered on the
    // next one. A write among them may or may not have reached the device.
    // One overdue already ended as such, not again as lost.
    expireWrites();
    const QList<WrittenFrame> lost = std::exchange(m_written, {});
    int unconfirmed = 0;
    for (const WrittenFrame &written : lost) {
        if (isWriteFrame(written.frame)) {
            sayNotice(QStringLiteral("Unconfirmed: ") + frameHexText(written.frame));
            ++unconfirmed;
        }
    }
    if (unconfirmed > 0)
        showStatus(QStringLiteral("Closed: %1 write(s) not confirmed").arg(unconfirmed));
    for (const WrittenFrame &written : lost) {
        if (isWriteFrame(written.frame))
            finish(written.id, RequestOutcome::Kind::Unconfirmed, written.frame, {}, written.gateway);
        else
            finish(written.id, RequestOutcome::Kind::Dropped, written.frame, QStringLiteral("the connection closed"),
                   written.gateway);
    }
}

QString GatewayLink::addressRefusal() const
{
    if (!m_addressProblem.isEmpty())
        return QStringLiteral("Bad address: ") + m_addressProblem;
    return m_socket->address().isEmpty() ? QStringLiteral("No address specified") : QString();
}

bool GatewayLink::activate()
{
    // Said at every attempt, as an empty address is: the panel keeps saying
    // why nothing connects until the operator types something else.
    if (!m_addressProblem.isEmpty()) {
        showStatus(addressRefusal());
        return false;
    }
    // Every poll asks while an attempt is under way; only a new one is news.
    const bool underWay = m_socket->active() || m_socket->connecting();
    if (m_socket->setActive(true)) {
        // A gateway that stays away is tried at every poll: its first
        // attempt is said, the ones after it only when they end otherwise.
        if (!underWay && m_failedAttempts == 0)
            sayEvent(QStringLiteral("Connecting to %1 port %2").arg(m_socket->address()).arg(m_socket->port()));
        return true;
    }
    // No address: say so and carry on; the next activation tries again.
    showStatus(m_socket->lastError());
    return false;
}

void GatewayLink::showStatus(const QString &text)
{
    Q_EMIT statusChanged(text);
}

void GatewayLink::sayEvent(const QString &text)
{
    qCInfo(lcLink).noquote() << text;
    Q_EMIT linkEvent(text);
}

void GatewayLink::sayRepeatedFailures()
{
    if (m_repeatedFailures > 0)
        sayEvent(QStringLiteral("The same error %1 more time(s)").arg(m_repeatedFailures));
    m_repeatedFailures = 0;
}

void GatewayLink::endFailedAttempts()
{
    sayRepeatedFailures();
    m_failedAttempts = 0;
    m_lastFailure.clear();
}

void GatewayLink::closeSocket()
{
    if (m_socket->active())
        m_closingOurselves = true;
    m_socket->setActive(false);
}

void GatewayLink::sayNotice(const QString &line)
{
    // The traffic log shows it; a field engineer's log file gets it too.
    qCInfo(lcLink).noquote() << line;
    Q_EMIT notice(line);
}

RequestId GatewayLink::queueRequest(quint8 requestTag, quint8 unitId, const QByteArray &pdu)
{
    if (m_sendQueue.size() >= MaxQueuedFrames) {
        sayNotice(QStringLiteral("Refused: ")
                  + frameHexText(buildRequestFrame(m_transactionCounter, requestTag, unitId, pdu)));
        showStatus(QStringLiteral("Request refused: %1 requests wait to be sent").arg(MaxQueuedFrames));
        return 0;
    }
    // Queued frames take the counter of the moment, as the next built frame
    // will; only where two frames of the same tag could be answered at the
    // same time does the counter move on, so that each answer names its request.
    for (int tries = 0; tries < 256 && counterInUse(m_transactionCounter, requestTag); ++tries)
        ++m_transactionCounter;
    const RequestId id = ++m_lastId;
    m_sendQueue.append(QueuedFrame{buildRequestFrame(m_transactionCounter, requestTag, unitId, pdu), id, now()});
    return id;
}

SendOutcome GatewayLink::sendRequest(quint8 requestTag, quint8 unitId, const QByteArray &pdu)
{
    SendOutcome outcome;
    if (!m_socket->active()) {
        activate();
        pauseFor(100);
        return outcome;
    }
    dropStaleQueued();
    if (!m_sendQueue.isEmpty()) {
        const QueuedFrame queued = m_sendQueue.takeFirst();
        outcome.kind = SendOutcome::Kind::QueuedInstead;
        outcome.frame = queued.frame;
        outcome.id = queued.id;
    } else {
        outcome.kind = SendOutcome::Kind::Built;
        outcome.frame = buildRequestFrame(m_transactionCounter, requestTag, unitId, pdu);
        outcome.id = ++m_lastId;
        ++m_transactionCounter;
    }
    writeFrame(outcome.frame, outcome.id);
    outcome.counter = quint8(outcome.frame.at(0));
    if (m_onSend)
        m_onSend(this, outcome.frame);
    return outcome;
}

bool GatewayLink::sendNextQueued()
{
    if (!m_socket->active())
        return false;
    dropStaleQueued();
    if (m_sendQueue.isEmpty())
        return false;
    const QueuedFrame queued = m_sendQueue.takeFirst();
    writeFrame(queued.frame, queued.id);
    if (m_onSend)
        m_onSend(this, queued.frame);
    return true;
}

void GatewayLink::setOnReceive(FrameHandler handler)
{
    m_onReceive = std::move(handler);
    activate();
}

void GatewayLink::setOnSend(FrameHandler handler)
{
    m_onSend = std::move(handler);
}

void GatewayLink::clearHandlers()
{
    m_onReceive = nullptr;
    m_onSend = nullptr;
}

void GatewayLink::onSocketReadyRead()
{
    const QList<QByteArray> frames = m_framer.feed(m_socket->receiveAll());
    // Every byte that arrives gives an unfinished answer its full time again.
    if (m_framer.pendingSize() > 0)
        m_heldBytesTimer->start();
    else
        m_heldBytesTimer->stop();
    for (const QByteArray &frame : frames)
        deliver(frame);
}

void GatewayLink::deliver(const QByteArray &frame)
{
    m_answeringFrame.clear();
    m_answeringResponseUs = -1;
    m_answering = matchAnswer(frame);
    if (m_onReceive)
        m_onReceive(this, frame);
    const RequestId answered = std::exchange(m_answering, 0);
    const QByteArray request = std::exchange(m_answeringFrame, {});
    m_answeringResponseUs = -1;
    if (answered != 0) {
        RequestOutcome outcome;
        outcome.id = answered;
        outcome.gateway = gatewayText();
        outcome.request = request;
        outcome.answer = frame;
        // Function code with the top bit set: the device refused.
        constexpr int kFunctionOffset = 7;
        const bool refused = frame.size() > kFunctionOffset && (quint8(frame.at(kFunctionOffset)) & 0x80) != 0;
        outcome.kind = refused ? RequestOutcome::Kind::Exception : RequestOutcome::Kind::Answered;
        if (refused && frame.size() > kFunctionOffset + 1)
            outcome.exception = quint8(frame.at(kFunctionOffset + 1));
        Q_EMIT requestFinished(outcome);
    }
}

void GatewayLink::deliverHeldBytes()
{
    const QByteArray held = m_framer.takePending();
    if (!held.isEmpty())
        deliver(held);
}

void GatewayLink::onSocketConnected()
{
    m_heldBytesTimer->stop();
    m_framer.reset();
    // Frames of an earlier connection that was never said to end.
    voidWrittenFrames();
    showStatus(QStringLiteral("Connected"));
    endFailedAttempts();
    sayEvent(QStringLiteral("Connected to %1 port %2").arg(m_socket->address()).arg(m_socket->port()));
    Q_EMIT linkUp();
}

void GatewayLink::onSocketDisconnected()
{
    // Half a response is worth nothing once its connection is gone.
    m_heldBytesTimer->stop();
    m_framer.reset();
    showStatus(QStringLiteral("Closed"));
    sayEvent(m_closingOurselves ? QStringLiteral("Closed") : QStringLiteral("Closed by the gateway"));
    m_closingOurselves = false;
    voidWrittenFrames();
    // Closed because the operator settled on an address that cannot be used:
    // the reason, not the close, stays on the panel.
    const QString refusal = addressRefusal();
    if (!refusal.isEmpty())
        showStatus(refusal);
    Q_EMIT linkDown();
}

QString GatewayLink::errorText(ClientSocket::ErrorKind kind, int code)
{
    QString text;
    switch (kind) {
    case ClientSocket::ErrorKind::General: text = QStringLiteral("General"); break;
    case ClientSocket::ErrorKind::Send: text = QStringLiteral("Send"); break;
    case ClientSocket::ErrorKind::Receive: text = QStringLiteral("Receive"); break;
    case ClientSocket::ErrorKind::Connect: text = QStringLiteral("Connect"); break;
    case ClientSocket::ErrorKind::Disconnect: text = QStringLiteral("Disconnect"); break;
    case ClientSocket::ErrorKind::Accept: break;
    }
    text += QStringLiteral("Error(") + QString::number(code) + QLatin1Char(')');
    // "timed out" alone leaves open what did; of an attempt it means that the
    // gateway, or something on the way, never answered.
    const QString words = kind == ClientSocket::ErrorKind::Connect && code == ClientSocket::ErrTimedOut
                              ? QStringLiteral("no answer to the connection request")
                              : ClientSocket::errorWords(code);
    if (!words.isEmpty())
        text += QLatin1Char(' ') + words;
    return text;
}

void GatewayLink::onSocketError(ClientSocket::ErrorKind kind, int code)
{
    const QString text = errorText(kind, code);
    showStatus(text);
    if (m_failedAttempts > 0 && text == m_lastFailure) {
        ++m_repeatedFailures;
    } else {
        sayRepeatedFailures();
        sayEvent(QStringLiteral("Error: ") + text);
        m_lastFailure = text;
    }
    // An error of an established connection ends no attempt.
    if (kind == ClientSocket::ErrorKind::Connect)
        ++m_failedAttempts;
    closeSocket();
    pauseFor(100);
}

void GatewayLink::useAddress(const QString &text)
{
    // Attempts at another address are news again.
    endFailedAttempts();
    m_inUse = text.trimmed();
    const GatewayAddress address = parseGatewayAddress(m_inUse);
    if (address.ok) {
        m_addressProblem.clear();
        m_ipAddress = m_inUse;
        m_socket->setAddress(address.host);
        m_socket->setPort(address.port != 0 ? address.port : gatewayPort());
        return;
    }
    m_ipAddress.clear();
    // An empty text is left to the socket, which says "No address specified"
    // at every attempt.
    m_addressProblem = m_inUse.isEmpty() ? QString() : address.problem;
    m_socket->setAddress(QString());
}

void GatewayLink::startConnection()
{
    // The attempt started at window creation may already have succeeded
    // before there was a panel to say so.
    if (m_socket->active())
        showStatus(QStringLiteral("Connected"));
    else if (activate())
        showStatus(QStringLiteral("Connecting ..."));
}

void GatewayLink::changeAddress(const QString &address)
{
    // What was queued for one gateway, unit ids and all, is not for another.
    dropQueue(QStringLiteral("Address changed"), QStringLiteral("the gateway address changed"));
    closeSocket();
    useAddress(address);
    Q_EMIT addressChanged();
    pauseFor(100);
    activate();
}

void GatewayLink::connectTo(const QString &address)
{
    dropQueue(QStringLiteral("Address changed"), QStringLiteral("the gateway address changed"));
    closeSocket();
    useAddress(address);
    activate();
}

void GatewayLink::restart()
{
    dropQueue(QStringLiteral("Restart"), QStringLiteral("the link restarted"));
    closeSocket();
    pauseFor(250);
    activate();
    pauseFor(250);
}
