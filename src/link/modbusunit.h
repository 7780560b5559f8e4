#pragma once

#include "link/modbusframe.h"
#include "platform/clientsocket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
namespace platform {
class Registry;
}

// What SendRequest did with a request, so that its caller need not work it
// out from the counter.
struct SendOutcome
{
    enum class Kind {
        Built,         // the request was framed with counter and written
        QueuedInstead, // the oldest queued frame was written; the request was dropped
        NotConnected,  // nothing was written; a connection attempt started
    };
    Kind kind = Kind::NotConnected;
    QByteArray frame;   // what was written; empty when nothing was
    quint8 counter = 0; // the counter byte the written frame carries
};

// The program's only door to the gateway: frames requests, keeps the send
// queue and the connection, and hands every received frame to one handler.
// It knows no widget: what it has to say goes out as status texts, and the
// window binds those and its address edit (see modbusbinding.h).
class TModBus : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TModBus)
public:
    using FrameHandler = std::function<void(TModBus *sender, const QByteArray &frame)>;

    static constexpr quint16 DefaultPort = 502;
    // How long the bytes of an unfinished answer wait for the rest before
    // they are handed on as they stand.
    static constexpr int HeldBytesTimeoutMs = 250;
    static constexpr const char *MachineKey = "\\SOFTWARE\\Dremholt\\Korvane";
    static constexpr const char *UserKey = "Korvane";
    static constexpr const char *ValueName = "IPADDR";

    explicit TModBus(QObject *owner = nullptr);
    ~TModBus() override;

    void QueueRequest(quint8 requestTag, quint8 unitId, const QByteArray &pdu);
    virtual SendOutcome SendRequest(quint8 requestTag, quint8 unitId, const QByteArray &pdu);
    virtual bool SendNextQueued();

    void SetOnReceive(FrameHandler handler);
    void SetOnSend(FrameHandler handler);
    // Forgets both handlers and whoever listens to the status texts,
    // touching nothing else: for a window that goes while the link stays.
    void detachWindow();

    // Loads the remembered address, makes it the one to connect to and
    // returns the text the address edit shows ("0.0.0.0" when none). A stored
    // value that cannot be used is described in *problem (start-up reports it).
    QString LoadAddress(QString *problem = nullptr);
    // Says how the connection stands ("Connected", or "Connecting ..." for an
    // attempt it starts): the moment the status panel first shows it.
    void StartConnection();
    void Restart();

    // Port from KORVANE_GATEWAY_PORT when it holds one, else 502.
    static quint16 gatewayPort();

    platform::ClientSocket *clientSocket() const { return ClientSocket; }
    const QList<QByteArray> &sendQueue() const { return SendQueue; }
    quint8 transactionCounter() const { return TransactionCounter; }
    QString ipAddress() const { return IpAddress; }
    // Bytes of a response that has not fully arrived yet.
    int pendingBytes() const { return m_framer.pendingSize(); }

public Q_SLOTS:
    // The operator changed the address: connect to the new one.
    void AddressChange(const QString &address);

Q_SIGNALS:
    // A text for the status panel: "Connected", "Closed", "ConnectError(n)", ...
    void statusChanged(const QString &text);
    // The connection stands: requests written now go out at once.
    void linkUp();

private Q_SLOTS:
    void SocketRead();
    void SocketConnect();
    void SocketDisconnect();
    void SocketError(platform::ClientSocket::ErrorKind kind, int code);

private:
    void writeFrame(const QByteArray &frame);
    bool activate();
    void showStatus(const QString &text);
    void writeBackAddress();
    void deliverHeldBytes();

    platform::ClientSocket *ClientSocket = nullptr;
    std::unique_ptr<platform::Registry> Reg;
    QString IpAddress;
    QList<QByteArray> SendQueue;
    quint8 TransactionCounter = 0;
    FrameHandler OnReceive;
    FrameHandler OnSend;
    MbapFramer m_framer;
    QTimer *m_heldBytesTimer = nullptr;
};

extern TModBus *ModBus;
