/*
 * Carries requests to the gateway over one socket and brings its answers back to a single handler.
 * Outgoing frames are either built and written at once or wait in SendQueue, whose oldest frame
 * takes precedence over a new request. Incoming bytes pass through m_framer, which returns whole
 * frames for OnReceive, while m_heldBytesTimer hands on a tail that never completes. The socket's
 * signals drive the status texts, and a new connection starts with an empty framer. The address is
 * loaded with LoadAddress before connecting and written back on destruction.
 */
#include "link/modbusunit.h"

#include "platform/pause.h"
#include "platform/registry.h"

#include <QTimer>

using platform::ClientSocket;
using platform::Registry;

TModBus *ModBus = nullptr;

namespace {
const QString kNoAddress = QStringLiteral("0.0.0.0");
}

TModBus::TModBus(QObject *owner)
    : QObject(owner)
{
    ClientSocket = new platform::ClientSocket(this);
    // The socket stays closed until an address is known; the signals are connected before the
    // first activation, so none of its events is missed.
    ClientSocket->setActive(false);
    ClientSocket->setPort(gatewayPort());
    connect(ClientSocket, &platform::ClientSocket::readyRead, this, &TModBus::SocketRead);
    connect(ClientSocket, &platform::ClientSocket::connected, this, &TModBus::SocketConnect);
    connect(ClientSocket, &platform::ClientSocket::disconnected, this, &TModBus::SocketDisconnect);
    connect(ClientSocket, &platform::ClientSocket::errorOccurred, this, &TModBus::SocketError);

    // An answer whose header promises more than ever comes would otherwise
    // hold the link: nothing reaches the receive handler, the scheduler waits
    // for the watchdog, and later answers are glued to the stale bytes.
    m_heldBytesTimer = new QTimer(this);
    // Starting a running single-shot timer begins its interval anew: with bytes at 0 ms and again
    // at 200 ms, the timeout comes at 450 ms.
    m_heldBytesTimer->setSingleShot(true);
    m_heldBytesTimer->setInterval(HeldBytesTimeoutMs);
    connect(m_heldBytesTimer, &QTimer::timeout, this, &TModBus::deliverHeldBytes);
}

// The address is saved here and not on each change, so the store receives the one in use at the
// end.
TModBus::~TModBus()
{
    writeBackAddress();
}

quint16 TModBus::gatewayPort()
{
    // An unset variable or one that is no number leaves ok false and gives the default. The range
    // is tested before the cast because quint16 would wrap: 70000 would become 4464, but gives the
    // default instead.
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("KORVANE_GATEWAY_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : DefaultPort;
}

void TModBus::writeFrame(const QByteArray &frame)
{
    // A short or failed write is the socket's to report.
    ClientSocket->sendBytes(frame);
}

// True means that an attempt is under way, not that the connection stands; SocketConnect reports
// that later.
bool TModBus::activate()
{
    if (ClientSocket->setActive(true))
        return true;
    // No address: say so and carry on; the next activation tries again.
    showStatus(ClientSocket->lastError());
    return false;
}

void TModBus::showStatus(const QString &text)
{
    Q_EMIT statusChanged(text);
}

// The frame gets the counter as it stands now and does not advance it, so frames queued in a row
// carry the same counter byte and differ by tag, unit and PDU.
void TModBus::QueueRequest(quint8 requestTag, quint8 unitId, const QByteArray &pdu)
{
    SendQueue.append(buildRequestFrame(TransactionCounter, requestTag, unitId, pdu));
}

SendOutcome TModBus::SendRequest(quint8 requestTag, quint8 unitId, const QByteArray &pdu)
{
    SendOutcome outcome;
    // The request is not kept when the link is down. The caller sees NotConnected with an empty
    // frame and has to send it again; the pause spaces out the attempts of a caller that retries
    // at once.
    if (!ClientSocket->active()) {
        activate();
        Pause(100);
        return outcome;
    }
    // Queued frames go first, one per call. With two frames waiting, two calls write those and the
    // third is the first to write its own request, so a caller must check kind before it expects
    // an answer to what it passed.
    if (!SendQueue.isEmpty()) {
        outcome.kind = SendOutcome::Kind::QueuedInstead;
        outcome.frame = SendQueue.takeFirst();
        writeFrame(outcome.frame);
    } else {
        outcome.kind = SendOutcome::Kind::Built;
        outcome.frame = buildRequestFrame(TransactionCounter, requestTag, unitId, pdu);
        writeFrame(outcome.frame);
        // Only a request built here uses up a counter value; after 255 the byte wraps to 0.
        ++TransactionCounter;
    }
    // Taken from the frame and not from TransactionCounter, which has already moved on for a built
    // frame and may differ from the value a queued frame was given earlier.
    outcome.counter = quint8(outcome.frame.at(0));
    if (OnSend)
        OnSend(this, outcome.frame);
    return outcome;
}

// Unlike SendRequest, this starts no connection: while the link is down the queue stays as it is
// and the result is false.
bool TModBus::SendNextQueued()
{
    if (!ClientSocket->active() || SendQueue.isEmpty())
        return false;
    const QByteArray frame = SendQueue.takeFirst();
    writeFrame(frame);
    if (OnSend)
        OnSend(this, frame);
    return true;
}

void TModBus::SetOnReceive(FrameHandler handler)
{
    OnReceive = std::move(handler);
    // Setting the handler also opens the connection, so whoever receives the answers is in place
    // before the first can arrive.
    activate();
}

void TModBus::SetOnSend(FrameHandler handler)
{
    OnSend = std::move(handler);
}

void TModBus::detachWindow()
{
    // The members are cleared directly because SetOnReceive would activate the socket as well.
    OnReceive = nullptr;
    OnSend = nullptr;
    disconnect(this, &TModBus::statusChanged, nullptr, nullptr);
}

void TModBus::SocketRead()
{
    // One read may hold several frames, or the end of one and the start of the next; what is left
    // over stays in m_framer for the next read.
    const QList<QByteArray> frames = m_framer.feed(ClientSocket->receiveAll());
    // Every byte that arrives gives an unfinished answer its full time again.
    if (m_framer.pendingSize() > 0)
        m_heldBytesTimer->start();
    else
        m_heldBytesTimer->stop();
    for (const QByteArray &frame : frames) {
        if (OnReceive)
            OnReceive(this, frame);
    }
}

// The one path on which OnReceive gets bytes that form no complete frame, so a handler must check
// the length before it reads fields.
void TModBus::deliverHeldBytes()
{
    const QByteArray held = m_framer.takePending();
    if (!held.isEmpty() && OnReceive)
        OnReceive(this, held);
}

void TModBus::SocketConnect()
{
    // Leftovers of an earlier connection go before linkUp is emitted, since its listeners may send
    // at once and their answers must not be joined to old bytes.
    m_heldBytesTimer->stop();
    m_framer.reset();
    showStatus(QStringLiteral("Connected"));
    Q_EMIT linkUp();
}

void TModBus::SocketDisconnect()
{
    // Half a response is worth nothing once its connection is gone.
    m_heldBytesTimer->stop();
    m_framer.reset();
    showStatus(QStringLiteral("Closed"));
}

// The text is the kind followed by the code, so a Connect error with code 5 reads
// "ConnectError(5)". Accept adds no kind and gives just "Error(5)".
void TModBus::SocketError(ClientSocket::ErrorKind kind, int code)
{
    QString kindText;
    switch (kind) {
    case ClientSocket::ErrorKind::General: kindText = QStringLiteral("General"); break;
    case ClientSocket::ErrorKind::Send: kindText = QStringLiteral("Send"); break;
    case ClientSocket::ErrorKind::Receive: kindText = QStringLiteral("Receive"); break;
    case ClientSocket::ErrorKind::Connect: kindText = QStringLiteral("Connect"); break;
    case ClientSocket::ErrorKind::Disconnect: kindText = QStringLiteral("Disconnect"); break;
    case ClientSocket::ErrorKind::Accept: break;
    }
    showStatus(kindText + QStringLiteral("Error(") + QString::number(code) + QLatin1Char(')'));
    ClientSocket->setActive(false);
    Pause(100);
}

QString TModBus::LoadAddress(QString *problem)
{
    // The machine key decides alone once it exists: the per-user key is looked at only if it
    // cannot be opened. A missing value reads as empty text without an error, whereas a value of
    // another type fills *problem and leaves IpAddress unchanged.
    Reg = std::make_unique<Registry>(Registry::RootKey::LocalMachine);
    if (Reg->openKeyReadOnly(QLatin1String(MachineKey))) {
        QString value;
        QString error;
        if (Reg->readString(QLatin1String(ValueName), &value, &error)) {
            IpAddress = value;
        } else if (problem) {
            *problem = QStringLiteral("The remembered gateway address cannot be used (%1, in %2). "
                                      "Type the address into the \"IP Addr.\" field.")
                           .arg(error, Registry::storePath(Registry::RootKey::LocalMachine));
        }
    } else {
        Reg->setRootKey(Registry::RootKey::CurrentUser);
        if (Reg->openKeyReadOnly(QLatin1String(UserKey))) {
            // An address from the older per-user place moves to the machine
            // place once; any failure leaves it where it is for the next start.
            QString value;
            if (Reg->readString(QLatin1String(ValueName), &value, nullptr)) {
                IpAddress = value;
                if (!IpAddress.isEmpty()) {
                    // A second object is needed because a Registry works on one root at a time,
                    // and Reg must stay on the per-user root to delete the old key there.
                    Registry machine(Registry::RootKey::LocalMachine);
                    Reg->closeKey();
                    if (machine.createKey(QLatin1String(MachineKey)) && Reg->deleteKey(QLatin1String(UserKey))
                        && machine.openKey(QLatin1String(MachineKey), true)) {
                        machine.writeString(QLatin1String(ValueName), IpAddress);
                        machine.closeKey();
                    }
                }
            }
        }
    }
    Reg->closeKey();
    Reg.reset();

    // The placeholder goes to the edit and the socket but not into IpAddress, so writeBackAddress
    // still finds it empty and does not store it as a real address.
    QString shown = IpAddress.isEmpty() ? kNoAddress : IpAddress;
    ClientSocket->setAddress(shown);
    return shown;
}

void TModBus::StartConnection()
{
    // The attempt started at window creation may already have succeeded
    // before there was a panel to say so.
    if (ClientSocket->active())
        showStatus(QStringLiteral("Connected"));
    else if (activate())
        showStatus(QStringLiteral("Connecting ..."));
}

void TModBus::AddressChange(const QString &address)
{
    // The old connection is closed before the address changes, so the next activation connects to
    // the new one.
    ClientSocket->setActive(false);
    IpAddress = address;
    ClientSocket->setAddress(address);
    Pause(100);
    activate();
}

void TModBus::Restart()
{
    // Frames queued for the old connection are dropped; the counter, the handlers and the address
    // carry over.
    SendQueue.clear();
    ClientSocket->setActive(false);
    Pause(250);
    activate();
    Pause(250);
}

void TModBus::writeBackAddress()
{
    // An empty address must not replace one that is already stored.
    if (IpAddress.isEmpty())
        return;
    Reg = std::make_unique<Registry>(Registry::RootKey::LocalMachine);
    if (Reg->openKey(QLatin1String(MachineKey), true))
        Reg->writeString(QLatin1String(ValueName), IpAddress);
    Reg->closeKey();
    Reg.reset();
}
