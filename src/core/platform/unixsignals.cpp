#include "core/platform/unixsignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {
static_assert(std::atomic<int>::is_always_lock_free, "the handler may touch only lock-free atomics");
static_assert(NSIG <= 256, "a signal number travels through the pipe as one byte");

// The write end of the pipe of the object that owns each signal, plus one, so
// that the zero a static array starts with means "nobody". The handler may read
// nothing but this.
std::atomic<int> g_writeEnds[NSIG];

void forwardSignal(int signo)
{
    const int savedErrno = errno;
    const int stored = signo > 0 && signo < NSIG ? g_writeEnds[signo].load() : 0;
    if (stored > 0) {
        const auto byte = static_cast<unsigned char>(signo);
        // The write end does not block: with the pipe full, a storm of
        // signals has said all it can already, and the handler must return.
        const ssize_t written = ::write(stored - 1, &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

bool setFlags(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    const int descriptor = ::fcntl(fd, F_GETFD);
    return status != -1 && descriptor != -1 && ::fcntl(fd, F_SETFL, status | O_NONBLOCK) != -1
           && ::fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) != -1;
}

QString systemError(const char *what, int signo = 0)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    return signo ? QStringLiteral("%1 for signal %2: %3").arg(QLatin1String(what)).arg(signo).arg(reason)
                 : QStringLiteral("%1: %2").arg(QLatin1String(what), reason);
}
} // namespace

UnixSignals::UnixSignals(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent)
{
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) {
        m_error = systemError("pipe");
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    if (!setFlags(m_readEnd) || !setFlags(m_writeEnd)) {
        m_error = systemError("fcntl");
        return;
    }
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignals::readPending);

    for (const int signo : signalNumbers) {
        if (signo <= 0 || signo >= NSIG) {
            m_error = QStringLiteral("no such signal: %1").arg(signo);
            continue;
        }
        Taken taken;
        taken.signo = signo;
        if (::sigaction(signo, nullptr, &taken.previous) != 0) {
            m_error = systemError("sigaction", signo);
            continue;
        }
        if (taken.previous.sa_handler == SIG_IGN)
            continue;
        taken.previousWriteEnd = g_writeEnds[signo].exchange(m_writeEnd + 1);
        struct sigaction action = {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        // Reads and writes of the GUI thread that the signal interrupts go
        // on rather than fail with EINTR in code that never expected it.
        action.sa_flags = SA_RESTART;
        if (::sigaction(signo, &action, nullptr) != 0) {
            m_error = systemError("sigaction", signo);
            g_writeEnds[signo].store(taken.previousWriteEnd);
            continue;
        }
        m_taken.push_back(taken);
    }
}

UnixSignals::~UnixSignals()
{
    // The dispositions first: from here on a signal goes where it went
    // before, and nothing writes into a pipe about to be closed.
    for (auto it = m_taken.rbegin(); it != m_taken.rend(); ++it) {
        ::sigaction(it->signo, &it->previous, nullptr);
        g_writeEnds[it->signo].store(it->previousWriteEnd);
    }
    delete m_notifier;
    if (m_readEnd != -1)
        ::close(m_readEnd);
    if (m_writeEnd != -1)
        ::close(m_writeEnd);
}

QList<int> UnixSignals::handled() const
{
    QList<int> out;
    out.reserve(qsizetype(m_taken.size()));
    for (const Taken &taken : m_taken)
        out.append(taken.signo);
    return out;
}

void UnixSignals::readPending()
{
    QList<int> pending;
    unsigned char buffer[64];
    for (;;) {
        const ssize_t count = ::read(m_readEnd, buffer, sizeof buffer);
        if (count > 0) {
            for (ssize_t i = 0; i < count; ++i)
                pending.append(buffer[i]);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break;
    }
    // A receiver may end the program's objects, this one among them.
    const QPointer<UnixSignals> self(this);
    for (const int signo : std::as_const(pending)) {
        Q_EMIT received(signo);
        if (!self)
            return;
    }
}

} // namespace platform
