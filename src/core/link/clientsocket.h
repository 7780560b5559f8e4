#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpSocket;
class QTimer;

namespace platform {

// An event-driven TCP client with the few promises the link builds on:
// active() is true only while a connection is established; activating starts
// an attempt whose outcome arrives later as connected() or errorOccurred();
// deactivating closes an established connection (disconnected() follows) and
// quietly abandons a pending attempt. Every notification is delivered from the
// event loop, never from inside the call that caused it.
//
// Order matters as much as the thread: the link and the poll clock were
// designed for a platform where a socket notification that became due while
// the GUI thread was blocked in a pause is handled before the timer tick that
// became due in the same time. The socket's own notifications are therefore
// passed on in the very dispatch that raised them, not through a second,
// queued hop that an overdue tick would overtake; only a notification raised
// from inside one of our own calls waits for the event loop.
class ClientSocket final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientSocket)
public:
    enum class ErrorKind { General, Send, Receive, Connect, Disconnect, Accept };
    Q_ENUM(ErrorKind)

    // Socket error numbers as operators know them from the gateway's own tools.
    static constexpr int ErrAddressNotAvailable = 10049;
    static constexpr int ErrConnectionAborted = 10053;
    static constexpr int ErrConnectionReset = 10054;
    static constexpr int ErrTimedOut = 10060;
    static constexpr int ErrConnectionRefused = 10061;
    static constexpr int ErrHostUnreachable = 10065;
    static constexpr int ErrHostNotFound = 11001;

    // The numbers above in a few lower-case words ("connection refused"), for
    // operators who do not know them by heart; empty for any other number.
    static QString errorWords(int code);
    // A name the system's resolver is asked about: letters, digits and '-' in
    // dot-separated parts of 1 to 63 characters that neither begin nor end
    // with '-'. Numbers the resolver would read in its other forms ("0x7f.1")
    // are not names.
    static bool isHostName(const QString &text);

    // A gateway answers a connection request within milliseconds, or never
    // when a router or firewall on the way drops it: after this long the
    // operator is told so rather than left with an attempt that seems to go on.
    static constexpr int ConnectTimeoutMs = 5000;

    explicit ClientSocket(QObject *parent = nullptr);
    ~ClientSocket() override;

    // A dotted IPv4 address or a host name (see isHostName); anything else
    // fails to connect with ErrAddressNotAvailable.
    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    // Refused (false) while a connection is established.
    bool setAddress(const QString &address);
    bool setPort(quint16 port);

    bool active() const { return m_state == State::Connected; }
    bool connecting() const { return m_state == State::Connecting; }

    // Activation with an empty address cannot start at all: returns false and
    // leaves the reason in lastError(); everything else reports later.
    bool setActive(bool active);
    QString lastError() const { return m_lastError; }

    // Hands the bytes to the system at once, as far as it takes them; the
    // rest follows from the event loop. -1 when no connection stands.
    qint64 sendBytes(const QByteArray &bytes);
    QByteArray receiveAll();

Q_SIGNALS:
    void connected();
    void disconnected();
    void readyRead();
    void errorOccurred(platform::ClientSocket::ErrorKind kind, int code);

private:
    enum class State { Idle, Connecting, Connected };

    void startAttempt();
    void dropSocket(bool graceful);
    void onSocketConnected(QTcpSocket *socket);
    void onSocketDisconnected(QTcpSocket *socket);
    void onSocketError(QTcpSocket *socket, int socketError);
    void onSocketReadyRead(QTcpSocket *socket);
    void failAttempt(int code);
    void post(std::function<void()> notification);
    void deliver(quint64 generation, std::function<void()> notification);

    // RAII marker for "inside one of our calls": what the socket raises then
    // is held back until control is back in the event loop.
    struct CallScope
    {
        explicit CallScope(int &depth)
            : m_depth(depth)
        {
            ++m_depth;
        }
        ~CallScope() { --m_depth; }
        Q_DISABLE_COPY_MOVE(CallScope)
        int &m_depth;
    };

    QString m_address;
    quint16 m_port = 0;
    State m_state = State::Idle;
    QPointer<QTcpSocket> m_socket;
    QTimer *m_connectTimer = nullptr;
    QString m_lastError;
    quint64 m_generation = 0;
    int m_callDepth = 0;
};

} // namespace platform
