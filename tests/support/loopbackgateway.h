/*
 * Accepts connections on a loopback port, records what arrives both as one raw stream and as
 * separate frames, and writes bytes back on the newest connection. A test calls listen() first,
 * hands port() to the program, then watches the signals or the recorded lists. No reply is
 * automatic: the test builds one, for instance with answer(), and passes it to send().
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A gateway on loopback for tests: accepts the program's connection, keeps
// what it receives, and writes whatever the test tells it to.
class LoopbackGateway final : public QObject
{
    Q_OBJECT
public:
    explicit LoopbackGateway(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++m_connections;
                // A newer connection takes over as the target of send() and dropPeer(), while
                // bytes from an earlier one still land in the same lists.
                m_peer = s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    const QByteArray bytes = s->readAll();
                    m_received.append(bytes);
                    m_frames.append(splitFrames(bytes));
                    Q_EMIT dataArrived();
                });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++m_disconnects; });
                Q_EMIT accepted();
            }
        });
    }

    // Port 0 lets the system pick a free port, so port() is meaningful only after this succeeds.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    void close() { m_server.close(); }

    QTcpSocket *peer() const { return m_peer; }
    int connections() const { return m_connections; }
    int disconnects() const { return m_disconnects; }
    QByteArray received() const { return m_received; }
    QList<QByteArray> frames() const { return m_frames; }
    void clearReceived()
    {
        m_received.clear();
        m_frames.clear();
    }

    void send(const QByteArray &bytes)
    {
        if (m_peer) {
            m_peer->write(bytes);
            m_peer->flush();
        }
    }
    void dropPeer()
    {
        if (m_peer)
            m_peer->disconnectFromHost();
    }

    // An answer that echoes a request's header with the given PDU.
    static QByteArray answer(const QByteArray &request, const QByteArray &pdu)
    {
        // The seventh byte is kept from the request but counted in the length, hence the + 1: a
        // 5-byte PDU gives length 6 and a 12-byte frame.
        QByteArray frame = request.left(7);
        const int length = int(pdu.size()) + 1;
        frame[4] = char(length >> 8);
        frame[5] = char(length & 0xFF);
        return frame + pdu;
    }

Q_SIGNALS:
    void accepted();
    void dataArrived();

private:
    // The program sends whole frames; the server may still read two at once.
    static QList<QByteArray> splitFrames(const QByteArray &bytes)
    {
        QList<QByteArray> out;
        int at = 0;
        while (bytes.size() - at >= 6) {
            // The big-endian length counts what follows the first six bytes; quint8 keeps values
            // from 0x80 up from going negative where char is signed.
            const int length = quint8(bytes.at(at + 4)) * 256 + quint8(bytes.at(at + 5));
            out.append(bytes.mid(at, 6 + length));
            at += 6 + length;
        }
        return out;
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_received;
    QList<QByteArray> m_frames;
    int m_connections = 0;
    int m_disconnects = 0;
};
