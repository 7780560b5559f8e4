#include "core/link/clientsocket.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace platform {

namespace {
// Loopback "any" is a trap on Linux: connecting to 0.0.0.0 silently reaches
// this very machine, where no gateway is. Such an address is refused like any
// other text that is neither a usable IPv4 address nor a host name.
//
// The numbers are read as decimal, as operators write them: 192.168.001.020
// is 192.168.1.20, not the octal reading the system's parsers give it.
bool usableAddress(const QString &text, QHostAddress *out)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (!c.isDigit() || c.unicode() > 127)
                return false;
        const int octet = part.toInt();
        if (octet > 255)
            return false;
        value = (value << 8) | quint32(octet);
    }
    const QHostAddress address(value);
    if (address == QHostAddress(QHostAddress::AnyIPv4))
        return false;
    *out = address;
    return true;
}

// Decimal, or 0x and hexadecimal digits: what the resolver takes for a
// number rather than a name.
bool numberLike(const QString &label)
{
    const bool hex = label.size() >= 2 && label.at(0) == QLatin1Char('0')
                     && (label.at(1) == QLatin1Char('x') || label.at(1) == QLatin1Char('X'));
    for (qsizetype i = hex ? 2 : 0; i < label.size(); ++i) {
        const QChar c = label.at(i);
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hexLetter = (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                               || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !(hex && hexLetter))
            return false;
    }
    return true;
}

struct ErrorWords
{
    int code;
    const char *words;
};
constexpr ErrorWords kErrorWords[] = {
    {ClientSocket::ErrAddressNotAvailable, "address not available"},
    {ClientSocket::ErrConnectionAborted, "connection aborted"},
    {ClientSocket::ErrConnectionReset, "connection reset"},
    {ClientSocket::ErrTimedOut, "timed out"},
    {ClientSocket::ErrConnectionRefused, "connection refused"},
    {ClientSocket::ErrHostUnreachable, "host unreachable"},
    {ClientSocket::ErrHostNotFound, "host not found"},
};

int connectErrorCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ClientSocket::ErrConnectionRefused;
    case QAbstractSocket::SocketTimeoutError: return ClientSocket::ErrTimedOut;
    case QAbstractSocket::SocketAddressNotAvailableError: return ClientSocket::ErrAddressNotAvailable;
    case QAbstractSocket::HostNotFoundError: return ClientSocket::ErrHostNotFound;
    case QAbstractSocket::NetworkError: return ClientSocket::ErrHostUnreachable;
    default: return ClientSocket::ErrTimedOut;
    }
}
} // namespace

QString ClientSocket::errorWords(int code)
{
    for (const ErrorWords &entry : kErrorWords)
        if (entry.code == code)
            return QString::fromLatin1(entry.words);
    return QString();
}

bool ClientSocket::isHostName(const QString &text)
{
    QString name = text;
    // The root's dot at the end is allowed, as resolvers allow it.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    bool onlyNumbers = true;
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label)
            if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('-')))
                return false;
        if (!numberLike(label))
            onlyNumbers = false;
    }
    return !onlyNumbers;
}

ClientSocket::ClientSocket(QObject *parent)
    : QObject(parent)
    , m_connectTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(ConnectTimeoutMs);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting)
            failAttempt(ErrTimedOut);
    });
}

ClientSocket::~ClientSocket()
{
    ++m_generation;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

bool ClientSocket::setAddress(const QString &address)
{
    if (m_state == State::Connected)
        return false;
    m_address = address;
    return true;
}

bool ClientSocket::setPort(quint16 port)
{
    if (m_state == State::Connected)
        return false;
    m_port = port;
    return true;
}

void ClientSocket::post(std::function<void()> notification)
{
    // Deliveries from an older connection must not reach a newer one.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, notification = std::move(notification)] {
            if (generation == m_generation)
                notification();
        },
        Qt::QueuedConnection);
}

void ClientSocket::deliver(quint64 generation, std::function<void()> notification)
{
    if (generation != m_generation)
        return;
    if (m_callDepth > 0)
        post(std::move(notification));
    else
        notification();
}

bool ClientSocket::setActive(bool active)
{
    CallScope scope(m_callDepth);
    if (active) {
        if (m_state != State::Idle)
            return true; // connected already, or an attempt is under way
        if (m_address.isEmpty()) {
            m_lastError = QStringLiteral("No address specified");
            return false;
        }
        m_lastError.clear();
        startAttempt();
        return true;
    }

    switch (m_state) {
    case State::Idle: break;
    case State::Connecting:
        dropSocket(false);
        ++m_generation;
        m_state = State::Idle;
        break;
    case State::Connected:
        dropSocket(true);
        ++m_generation;
        m_state = State::Idle;
        // The closing is ours, but the handler still learns of it, later.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT disconnected(); }, Qt::QueuedConnection);
        break;
    }
    return true;
}

void ClientSocket::startAttempt()
{
    ++m_generation;
    m_state = State::Connecting;
    QHostAddress host;
    const bool numeric = usableAddress(m_address, &host);
    if (!numeric && !isHostName(m_address)) {
        failAttempt(ErrAddressNotAvailable);
        return;
    }

    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    // Direct, so that a notification raised by the event loop reaches the
    // link before a timer tick that fell due at the same time; deliver()
    // holds back whatever the socket raises inside one of our own calls
    // (connectToHost may report at once). The generation keeps a notification
    // of a socket we already dropped from being taken for a newer one's.
    const quint64 g = m_generation;
    connect(socket, &QTcpSocket::connected, this,
            [this, socket, g] { deliver(g, [this, socket] { onSocketConnected(socket); }); });
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket, g] { deliver(g, [this, socket] { onSocketDisconnected(socket); }); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, g](QAbstractSocket::SocketError e) {
        deliver(g, [this, socket, e] { onSocketError(socket, int(e)); });
    });
    connect(socket, &QTcpSocket::readyRead, this,
            [this, socket, g] { deliver(g, [this, socket] { onSocketReadyRead(socket); }); });
    // The name's lookup counts towards the attempt's time: a resolver that
    // does not answer ends as a timeout like a gateway that does not.
    m_connectTimer->start();
    if (numeric)
        socket->connectToHost(host, m_port);
    else
        socket->connectToHost(m_address, m_port);
}

void ClientSocket::dropSocket(bool graceful)
{
    m_connectTimer->stop();
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect(this);
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        // Let what was written still leave, then go.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(2000, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

void ClientSocket::failAttempt(int code)
{
    dropSocket(false);
    m_state = State::Idle;
    m_lastError.clear();
    const auto notify = [this, code] { Q_EMIT errorOccurred(ErrorKind::Connect, code); };
    if (m_callDepth > 0)
        post(notify);
    else
        notify();
}

void ClientSocket::onSocketConnected(QTcpSocket *socket)
{
    if (socket != m_socket || m_state != State::Connecting)
        return;
    m_connectTimer->stop();
    if (socket->state() != QAbstractSocket::ConnectedState)
        return; // dropped again before we heard of it; the error or close follows
    // Small request frames must leave at once. Qt applies the option only to
    // a socket that exists, so it is set now rather than before connecting.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_state = State::Connected;
    Q_EMIT connected();
}

void ClientSocket::onSocketDisconnected(QTcpSocket *socket)
{
    if (socket != m_socket)
        return;
    if (m_state == State::Connecting) {
        failAttempt(ErrConnectionRefused);
        return;
    }
    if (m_state != State::Connected)
        return;
    // Bytes that arrived just before the peer went are still delivered.
    if (socket->bytesAvailable() > 0) {
        Q_EMIT readyRead();
        if (socket != m_socket)
            return; // the reader has dropped the connection itself
    }
    dropSocket(false);
    ++m_generation;
    m_state = State::Idle;
    Q_EMIT disconnected();
}

void ClientSocket::onSocketError(QTcpSocket *socket, int socketError)
{
    if (socket != m_socket)
        return;
    const auto error = QAbstractSocket::SocketError(socketError);
    if (m_state == State::Connecting) {
        m_connectTimer->stop();
        const int code = connectErrorCode(error);
        dropSocket(false);
        m_state = State::Idle;
        Q_EMIT errorOccurred(ErrorKind::Connect, code);
        return;
    }
    if (m_state != State::Connected)
        return;
    // An orderly close by the peer is a close, not an error; its own
    // notification follows.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const int code = error == QAbstractSocket::SocketTimeoutError ? ErrTimedOut : ErrConnectionReset;
    const quint64 generation = m_generation;
    Q_EMIT errorOccurred(ErrorKind::General, code);
    // The handler normally drops the connection itself; if it did not and the
    // socket is gone, the connection has ended all the same.
    if (generation == m_generation && m_state == State::Connected && m_socket
        && m_socket->state() != QAbstractSocket::ConnectedState) {
        dropSocket(false);
        ++m_generation;
        m_state = State::Idle;
        Q_EMIT disconnected();
    }
}

void ClientSocket::onSocketReadyRead(QTcpSocket *socket)
{
    if (socket != m_socket || m_state != State::Connected)
        return;
    if (socket->bytesAvailable() > 0)
        Q_EMIT readyRead();
}

qint64 ClientSocket::sendBytes(const QByteArray &bytes)
{
    CallScope scope(m_callDepth);
    if (m_state != State::Connected || !m_socket)
        return -1;
    // Flushed, the bytes leave within this call rather than at the event
    // loop's next pass (at start-up, behind the first paint of the whole
    // window). What the system does not take at once stays queued and leaves
    // from the event loop in order; errors are reported as they always are.
    const qint64 queued = m_socket->write(bytes);
    if (queued > 0)
        m_socket->flush();
    return queued;
}

QByteArray ClientSocket::receiveAll()
{
    CallScope scope(m_callDepth);
    if (!m_socket)
        return {};
    return m_socket->readAll();
}

} // namespace platform
