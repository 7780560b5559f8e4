#pragma once

#include <QTest>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A loopback port whose connection requests go unanswered, as behind a
// router or firewall that drops them: a listening socket that never accepts,
// its queue of established connections filled by the test itself. Linux
// drops a connection request (SYN) that meets a full queue without a word,
// and the requester's attempt runs on until its own timeout. Nothing leaves
// the machine, and the port is one of the test's own.
class UnansweredListener
{
public:
    UnansweredListener() = default;
    ~UnansweredListener()
    {
        closeFillers();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    Q_DISABLE_COPY_MOVE(UnansweredListener)

    // True once the queue is full: from then on requests go unanswered.
    bool start(int ceilingMs = 10000)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A backlog of one holds two connections, whether the system answers
        // with SYN cookies or not; a third request finds the queue full.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (filler < 0)
                return false;
            m_fillers.push_back(filler);
            // In progress, as a non-blocking connect is; the queue says when it is full.
            (void)::connect(filler, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        }
        return QTest::qWaitFor([this] { return queueFull(); }, ceilingMs);
    }

    quint16 port() const { return m_port; }

    // Requests are answered from now on: the test's own connections go and
    // the queue gets room. Nothing is ever accepted; the handshake alone is
    // the system's.
    void open()
    {
        closeFillers();
        ::listen(m_listener, 16);
    }

private:
    bool queueFull() const
    {
        // For a listening socket Linux gives the queue's length and its
        // limit in these two fields.
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(m_listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return false;
        return info.tcpi_unacked > info.tcpi_sacked;
    }

    void closeFillers()
    {
        for (int filler : m_fillers)
            ::close(filler);
        m_fillers.clear();
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};
