#pragma once

#include "core/link/clientsocket.h"
#include "core/link/modbusframe.h"
#include "core/link/requestoutcome.h"
#include "core/link/requesttags.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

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
    RequestId id = 0;   // the request the written frame belongs to
};

// The program's only door to the gateway: frames requests, keeps the send
// queue and the connection, and hands every received frame to one handler.
// It knows no widget: what it has to say goes out as status texts, and the
// window binds those and its address edit (see gui/link/linkbinding.h).
class GatewayLink : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GatewayLink)
public:
    using FrameHandler = std::function<void(GatewayLink *sender, const QByteArray &frame)>;

    static constexpr quint16 DefaultPort = 502;
    // How long the bytes of an unfinished answer wait for the rest before
    // they are handed on as they stand.
    static constexpr int HeldBytesTimeoutMs = 250;
    // Frames that may wait to be sent. A burst beyond this is no longer
    // something an operator asked for one click at a time.
    static constexpr int MaxQueuedFrames = 32;
    // A queued request older than this is not sent: a "Zero" or "Tare" carried
    // out long after the operator asked is worse than none.
    static constexpr int MaxQueueAgeMs = 10000;
    // How long a written frame waits for its answer. Then it ends as "no
    // answer", and an answer later still is nobody's.
    static constexpr int AnswerLifetimeMs = 5000;

    explicit GatewayLink(QObject *owner = nullptr);
    ~GatewayLink() override;

    // Appends the request to the send queue and returns its id, or 0 when
    // the queue is full (refused, and said so in a notice): a refused request
    // has no id and ends there, every other one ends in requestFinished.
    RequestId queueRequest(quint8 requestTag, quint8 unitId, const QByteArray &pdu);
    virtual SendOutcome sendRequest(quint8 requestTag, quint8 unitId, const QByteArray &pdu);
    virtual bool sendNextQueued();
    // Drops, with a notice each, the queued frames that waited too long, and
    // ends the written ones whose answer is overdue.
    void dropStaleQueued();
    // Starts a connection attempt for frames that wait in the queue while no
    // poll will bring the link back; true when one is under way.
    bool connectForQueue();

    // While the receive handler runs: the request the frame answers, matched
    // by counter and tag among the frames written on this connection; 0 for
    // a frame that answers nothing we still wait for.
    RequestId answeredRequest() const { return m_answering; }
    // The request frame itself, empty with the id: what an exception
    // answer refers to (module and register) is in the request alone.
    const QByteArray &answeredFrame() const { return m_answeringFrame; }
    // While the receive handler runs: microseconds from the write of the
    // request answered to this frame's arrival; -1 when it answers none.
    qint64 answeredResponseUs() const { return m_answeringResponseUs; }
    // Queued, or written and neither answered nor given up.
    bool isPending(RequestId id) const;

    void setOnReceive(FrameHandler handler);
    void setOnSend(FrameHandler handler);
    // Forgets both handlers, touching nothing else: for the core that set
    // them, when it goes before the link.
    void clearHandlers();

    // Makes text (host[:port]) the address the next attempt goes to,
    // without closing anything: the one remembered, at start-up. Text that
    // cannot be an address is kept with why (addressProblem), and no
    // attempt starts until another is settled on.
    void useAddress(const QString &text);
    // The settled text the link follows, usable or not.
    QString addressInUse() const { return m_inUse; }
    // Why the address in use cannot be connected to; empty when it can.
    QString addressProblem() const { return m_addressProblem; }
    // Says how the connection stands ("Connected", or "Connecting ..." for an
    // attempt it starts): the moment the status panel first shows it.
    void startConnection();
    void restart();
    // Connects to address (host[:port]) for a tool that names its gateway on
    // the command line. Nothing here remembers an address: the program's
    // own is kept by settings/RememberedAddress.
    void connectTo(const QString &address);

    // The port for an address that names none: KORVANE_GATEWAY_PORT when it
    // holds one, else 502.
    static quint16 gatewayPort();
    // "ConnectError(10061) connection refused": the kind, the number
    // operators look up, and what it means when the socket knows the number.
    static QString errorText(platform::ClientSocket::ErrorKind kind, int code);

    platform::ClientSocket *clientSocket() const { return m_socket; }
    QList<QByteArray> sendQueue() const;
    int queuedCount() const { return int(m_sendQueue.size()); }
    quint8 transactionCounter() const { return m_transactionCounter; }
    // The address in use when it can be used, empty otherwise: the one to
    // remember.
    QString ipAddress() const { return m_ipAddress; }
    // Bytes of a response that has not fully arrived yet.
    int pendingBytes() const { return m_framer.pendingSize(); }

public Q_SLOTS:
    // The address the operator settled on: the link drops what is queued and
    // restarts there at once. An empty text or one that cannot be an address
    // is not connected to; the status panel says why.
    void changeAddress(const QString &address);

Q_SIGNALS:
    // The operator settled on another gateway address: what was read from
    // the gateway before is another gateway's.
    void addressChanged();
    // A text for the status panel: "Connected", "Closed",
    // "ConnectError(10061) connection refused", "Bad address: ...", ...
    void statusChanged(const QString &text);
    // The connection stands: requests written now go out at once.
    void linkUp();
    // An established connection ended: nothing written on it will be answered.
    void linkDown();
    // A line for the traffic log about a request that did not go out as
    // asked: "Refused: ", "Dropped: ", "Unconfirmed: " and its frame.
    void notice(const QString &line);
    // What happened to the connection, in words, for the log: "Connecting
    // to 10.0.0.5 port 502", "Connected to ...", "Closed by the gateway",
    // "Error: ...", "Restart: 2 queued request(s) dropped".
    void linkEvent(const QString &text);
    // A queued request was dropped before it was written: it never reached
    // the gateway. Said after the queue is settled, so a slot may queue anew.
    void requestDropped(RequestId id);
    // The one outcome of a request: after its answer was handed to the
    // receive handler, when it was dropped, when its answer is overdue, or
    // when its connection closed under it.
    void requestFinished(const RequestOutcome &outcome);

private Q_SLOTS:
    void onSocketReadyRead();
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketError(platform::ClientSocket::ErrorKind kind, int code);

private:
    struct QueuedFrame
    {
        QByteArray frame;
        RequestId id = 0;
        qint64 queuedAt = 0;
    };
    struct WrittenFrame
    {
        QByteArray frame;
        RequestId id = 0;
        qint64 writtenAt = 0;
        qint64 writtenAtNs = 0;
        QString gateway;
    };

    void writeFrame(const QByteArray &frame, RequestId id);
    void deliver(const QByteArray &frame);
    RequestId matchAnswer(const QByteArray &frame);
    // Ends the written frames whose answers are overdue: "No answer: " for a
    // write, in the log and the status panel.
    void expireWrites();
    bool expired(const WrittenFrame &written) const;
    // The outcome, for the gateway the request was meant for: the one in use
    // unless it was written to another.
    void finish(RequestId id, RequestOutcome::Kind kind, const QByteArray &request, const QString &why = {},
                const QString &gateway = {});
    QString gatewayText() const;
    bool counterInUse(quint8 counter, quint8 tag) const;
    // event names the occasion in the log ("Restart"), why the requests'
    // outcome ("the link restarted").
    void dropQueue(const QString &event, const QString &why);
    // The frames taken from the queue, each in the log, then said as one
    // event and status, then a requestDropped each: the queue is settled by
    // then.
    void sayDropped(const QList<QueuedFrame> &dropped, const QString &said, const QString &why);
    // A line for the traffic log, and for the logging category.
    void sayNotice(const QString &line);
    // An event for the log, and for the logging category.
    void sayEvent(const QString &text);
    // Closes the connection ourselves, so that its end is not taken for the
    // gateway's doing.
    void closeSocket();
    // Failed attempts in a row with the same error are said once, and how
    // many more there were when that ends.
    void sayRepeatedFailures();
    void endFailedAttempts();
    void voidWrittenFrames();
    qint64 now() const;
    bool activate();
    // Why no attempt can start at the address in use, as the status panel
    // says it; empty when one can.
    QString addressRefusal() const;
    void showStatus(const QString &text);
    void deliverHeldBytes();

    platform::ClientSocket *m_socket = nullptr;
    // The settled text when it can be used, empty otherwise.
    QString m_ipAddress;
    // The settled text the link follows, usable or not.
    QString m_inUse;
    // Why the address in use cannot be connected to; empty when it can.
    QString m_addressProblem;
    QList<QueuedFrame> m_sendQueue;
    // Frames written on this connection whose answers may still come.
    QList<WrittenFrame> m_written;
    RequestId m_lastId = 0;
    RequestId m_answering = 0;
    QByteArray m_answeringFrame;
    qint64 m_answeringResponseUs = -1;
    // Response times are measured on a clock of their own: the frames'
    // ages may run on a test's clock, a response time never does.
    QElapsedTimer m_responseClock;
    bool m_closingOurselves = false;
    int m_failedAttempts = 0;
    int m_repeatedFailures = 0;
    QString m_lastFailure;
    quint8 m_transactionCounter = 0;
    FrameHandler m_onReceive;
    FrameHandler m_onSend;
    MbapFramer m_framer;
    QTimer *m_heldBytesTimer = nullptr;

public:
    // The clock the ages of queued and written frames are read from, in ms;
    // tests give their own so that ten seconds need not pass.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    std::function<qint64()> m_clock;
};
