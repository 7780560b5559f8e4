#include "gateway.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

constexpr std::size_t MbapSize = 7;
// Unit id plus the largest PDU: anything longer cannot be a Modbus/TCP frame,
// and the stream can no longer be trusted to find the next one.
constexpr int MaxMbapLength = 1 + MODBUS_MAX_PDU_LENGTH;
constexpr auto MergeHold = std::chrono::milliseconds(200);
// Transaction 0xDEAD, protocol id 0x1234: no client may take this for an answer.
const std::vector<std::uint8_t> Garbage = {0xDE, 0xAD, 0x12, 0x34, 0x00};

std::uint16_t word(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::string describe(const sockaddr *addr, socklen_t len)
{
    char host[NI_MAXHOST] = {};
    char serv[NI_MAXSERV] = {};
    if (getnameinfo(addr, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    if (addr->sa_family == AF_INET6)
        return std::string("[") + host + "]:" + serv;
    return std::string(host) + ":" + serv;
}

bool sendAll(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Wall-clock time of day, HH:MM:SS.mmm: the stdout request lines and the
// stderr connection events share it, so the two can be laid side by side.
std::string timeOfDay()
{
    const auto wall = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return text;
}

bool isRead(int function)
{
    return function == MODBUS_FC_READ_HOLDING_REGISTERS || function == MODBUS_FC_READ_INPUT_REGISTERS;
}

bool isWrite(int function)
{
    return function == MODBUS_FC_WRITE_SINGLE_REGISTER || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS;
}

} // namespace

Gateway::Gateway(const Options &options, RegisterModel &model)
    : m_options(options)
    , m_model(model)
{
    m_ctx = modbus_new_tcp("127.0.0.1", 0);
    // libmodbus sleeps for the response timeout before some exception replies
    // to let a serial line settle; over the socketpair that would only stall
    // every other client request, so keep it negligible.
    modbus_set_response_timeout(m_ctx, 0, 1000);
    // A request whose MBAP length promises fewer bytes than its function needs
    // is dropped after this long instead of hanging the gateway.
    modbus_set_byte_timeout(m_ctx, 0, 100000);
    m_mapping = modbus_mapping_new(0, 0, 0x10000, 0x10000);
}

Gateway::~Gateway()
{
    closeClient(nullptr);
    if (m_listenFd >= 0)
        close(m_listenFd);
    if (m_mapping)
        modbus_mapping_free(m_mapping);
    if (m_ctx)
        modbus_free(m_ctx);
}

bool Gateway::listen()
{
    if (!m_ctx || !m_mapping) {
        std::fprintf(stderr, "cannot set up libmodbus: %s\n", modbus_strerror(errno));
        return false;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(m_options.port);
    if (const int rc = getaddrinfo(m_options.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        std::fprintf(stderr, "cannot resolve %s: %s\n", m_options.host.c_str(), gai_strerror(rc));
        return false;
    }

    int lastError = 0;
    for (addrinfo *ai = found; ai && m_listenFd < 0; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 8) == 0) {
            m_listenFd = fd;
        } else {
            lastError = errno;
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (m_listenFd < 0) {
        std::fprintf(stderr, "cannot listen on %s:%d: %s\n", m_options.host.c_str(), m_options.port,
                     std::strerror(lastError));
        return false;
    }

    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&bound), &len);
    // Tests and scripts start us on port 0 and read the real port from here.
    std::printf("listening %s\n", describe(reinterpret_cast<sockaddr *>(&bound), len).c_str());
    std::fflush(stdout);
    return true;
}

void Gateway::run(int stopFd)
{
    for (;;) {
        const auto now = Clock::now();
        if (m_clientFd >= 0) {
            if (closeDeadlinePassed(now))
                finishConnection("closed (close-every)");
            if (m_held && now >= m_held->flushAt)
                releaseHeld();
            if (!sendDue(now))
                continue;
            if (m_closing && m_outbox.empty() && !m_held) {
                // closeClient() clears the reason it is printing.
                const std::string why = m_closeReason;
                closeClient(why.c_str());
                continue;
            }
        }

        pollfd fds[2] = {};
        fds[0].fd = stopFd;
        fds[0].events = POLLIN;
        if (m_clientFd < 0) {
            fds[1].fd = m_listenFd;
            fds[1].events = POLLIN;
        } else {
            fds[1].fd = m_clientFd;
            fds[1].events = static_cast<short>((m_closing ? 0 : POLLIN) | (m_waitWritable ? POLLOUT : 0));
        }
        const int timeout = m_clientFd >= 0 ? pollTimeoutMs(now) : -1;
        const int rc = poll(fds, 2, timeout);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            std::perror("poll");
            return;
        }
        if (fds[0].revents)
            return;
        if (rc == 0)
            continue;

        if (m_clientFd < 0) {
            if (fds[1].revents & POLLIN)
                acceptClient();
            continue;
        }
        if (fds[1].revents & POLLERR) {
            closeClient("connection error");
        } else if (m_closing) {
            if (fds[1].revents & POLLHUP)
                closeClient("client went away");
        } else if (closeDeadlinePassed(Clock::now())) {
            // The deadline passed while poll was waking up: what arrives now
            // came too late to be answered, the top of the loop closes.
            continue;
        } else if (fds[1].revents & (POLLIN | POLLHUP)) {
            readClient();
        }
    }
}

void Gateway::acceptClient()
{
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd = accept(m_listenFd, reinterpret_cast<sockaddr *>(&peer), &len);
    if (fd < 0)
        return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Without this, the kernel may glue the two halves of a split answer
    // back together or hold a small write back, and the faults would lie.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("socketpair");
        close(fd);
        return;
    }
    m_clientFd = fd;
    m_forwardFd = pair[0];
    m_serverFd = pair[1];
    modbus_set_socket(m_ctx, m_serverFd);
    m_peer = describe(reinterpret_cast<sockaddr *>(&peer), len);
    // Counted from here, not from the client's connect: a client waiting in
    // the backlog must still get its full MS once it is served.
    if (m_options.closeEveryMs > 0)
        m_closeAt = Clock::now() + std::chrono::milliseconds(m_options.closeEveryMs);
    if (m_options.verbose)
        std::fprintf(stderr, "%s client %s connected\n", timeOfDay().c_str(), m_peer.c_str());
}

void Gateway::closeClient(const char *why)
{
    if (m_clientFd < 0)
        return;
    if (m_options.verbose && why)
        std::fprintf(stderr, "%s client %s: %s\n", timeOfDay().c_str(), m_peer.c_str(), why);
    close(m_clientFd);
    close(m_forwardFd);
    close(m_serverFd);
    modbus_set_socket(m_ctx, -1);
    m_clientFd = m_forwardFd = m_serverFd = -1;
    // Every fault counter restarts with the next client, so a scripted
    // reconnect meets the same behaviour again.
    m_inbox.clear();
    m_outbox.clear();
    m_headSent = 0;
    m_waitWritable = false;
    m_held.reset();
    m_requests = 0;
    m_garbageSent = false;
    m_closing = false;
    m_closeReason.clear();
}

void Gateway::finishConnection(std::string why)
{
    if (m_closing)
        return;
    m_closing = true;
    m_closeReason = std::move(why);
    // A held answer would otherwise wait for a partner that can no longer come.
    releaseHeld();
}

bool Gateway::closeDeadlinePassed(Clock::time_point now) const
{
    return m_options.closeEveryMs > 0 && m_clientFd >= 0 && !m_closing && now >= m_closeAt;
}

void Gateway::readClient()
{
    std::uint8_t buffer[4096];
    const ssize_t n = recv(m_clientFd, buffer, sizeof buffer, 0);
    if (n == 0) {
        closeClient("client closed the connection");
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            closeClient("read failed");
        return;
    }
    m_inbox.insert(m_inbox.end(), buffer, buffer + n);

    std::size_t offset = 0;
    while (!m_closing && m_inbox.size() - offset >= MbapSize) {
        const int length = word(&m_inbox[offset + 4]);
        if (length < 2 || length > MaxMbapLength) {
            closeClient("request with an impossible MBAP length");
            return;
        }
        const std::size_t frameSize = 6 + static_cast<std::size_t>(length);
        if (m_inbox.size() - offset < frameSize)
            break;
        handleFrame(&m_inbox[offset], frameSize);
        offset += frameSize;
    }
    m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<std::ptrdiff_t>(offset));
}

void Gateway::handleFrame(const std::uint8_t *frame, std::size_t size)
{
    const auto now = Clock::now();
    std::uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
    int length = -1;
    if (sendAll(m_forwardFd, frame, size))
        length = modbus_receive(m_ctx, req);
    // Whatever libmodbus did not consume belongs to no request.
    modbus_flush(m_ctx);
    const auto request = length > 0 ? decode(req, length) : std::nullopt;
    if (!request) {
        std::fprintf(stderr, "ignored a request libmodbus could not read: %s\n",
                     length < 0 ? modbus_strerror(errno) : "too short");
        return;
    }

    ++m_requests;
    if (m_options.verbose)
        logRequest(*request);

    if (isWrite(request->function) && ++m_writes == m_options.dropWrite) {
        // libmodbus never replies to it, so its table and the model stay as
        // they were: the client cannot know whether the write took effect.
        finishConnection("closed (drop-write " + std::to_string(m_writes) + ")");
        return;
    }

    if (!m_options.silent) {
        const int code = exceptionFor(*request);
        if (code != 0) {
            modbus_reply_exception(m_ctx, req, static_cast<unsigned>(code));
        } else {
            if (isRead(request->function) && request->count >= 1 && request->count <= MODBUS_MAX_READ_REGISTERS
                && request->address + request->count <= 0x10000) {
                // libmodbus answers from its own tables; bring the requested
                // window up to date right before it looks.
                std::uint16_t values[MODBUS_MAX_READ_REGISTERS];
                m_model.read(request->unit, request->address, request->count, values);
                std::copy(values, values + request->count, m_mapping->tab_registers + request->address);
                std::copy(values, values + request->count, m_mapping->tab_input_registers + request->address);
            }
            modbus_reply(m_ctx, req, length, m_mapping);
        }
        std::vector<std::uint8_t> reply = collectReply();
        const bool accepted = reply.size() > MbapSize && (reply[MbapSize] & 0x80) == 0;
        if (code == 0 && accepted && isWrite(request->function)) {
            // libmodbus stored the write in its table; the model is what
            // later reads are answered from.
            for (int i = 0; i < request->count; ++i) {
                const auto reg = static_cast<std::uint16_t>(request->address + i);
                m_model.write(request->unit, reg, m_mapping->tab_registers[reg]);
            }
        }
        const bool garbage = m_options.garbageAfter > 0 && !m_garbageSent && m_requests == m_options.garbageAfter;
        if (garbage)
            m_garbageSent = true;
        if (!reply.empty())
            queueReply(std::move(reply), now, garbage);
    }

    if (m_options.dropAfter > 0 && m_requests >= m_options.dropAfter)
        finishConnection("closed after the requested number of requests");
}

std::optional<Gateway::Request> Gateway::decode(const std::uint8_t *req, int length) const
{
    if (length < static_cast<int>(MbapSize) + 1)
        return std::nullopt;
    Request r;
    r.tid = word(req);
    r.unit = req[6];
    r.function = req[7];
    if (length >= 12) {
        r.address = word(req + 8);
        r.count = word(req + 10);
    }
    if (r.function == MODBUS_FC_WRITE_SINGLE_REGISTER) {
        r.values.push_back(static_cast<std::uint16_t>(r.count));
        r.count = 1;
    } else if (r.function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS) {
        for (int i = 0; i < r.count && 13 + 2 * i + 1 < length; ++i)
            r.values.push_back(word(req + 13 + 2 * i));
    }
    return r;
}

int Gateway::exceptionFor(const Request &request) const
{
    if (request.unit != 255 && request.unit >= RegisterModel::ModuleCount)
        return MODBUS_EXCEPTION_GATEWAY_TARGET;
    // An absent module hears nothing, whatever the request asks for.
    if (std::find(m_options.absent.begin(), m_options.absent.end(), request.unit) != m_options.absent.end())
        return MODBUS_EXCEPTION_GATEWAY_TARGET;
    if (!isRead(request.function) && !isWrite(request.function))
        return MODBUS_EXCEPTION_ILLEGAL_FUNCTION;

    const long first = request.address;
    const long end = first + request.count;
    for (const ExceptionRule &rule : m_options.exceptions) {
        if (rule.reg >= first && rule.reg < end)
            return rule.code;
    }
    if (isWrite(request.function)) {
        for (const ExceptionRule &rule : m_options.refusedWrites) {
            if (rule.reg >= first && rule.reg < end)
                return rule.code;
        }
    }

    // Malformed counts are left to libmodbus, which knows the right exception.
    if (isWrite(request.function) && static_cast<int>(request.values.size()) == request.count && end <= 0x10000) {
        for (int i = 0; i < request.count; ++i) {
            const int code = m_model.checkWrite(static_cast<std::uint16_t>(first + i),
                                                request.values[static_cast<std::size_t>(i)]);
            if (code != 0)
                return code;
        }
    }
    return 0;
}

std::vector<std::uint8_t> Gateway::collectReply()
{
    // libmodbus has finished its send() into the socketpair by now, so
    // everything it answered is already waiting here.
    std::vector<std::uint8_t> reply;
    std::uint8_t buffer[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        const ssize_t n = recv(m_forwardFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            reply.insert(reply.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return reply;
}

void Gateway::logRequest(const Request &r) const
{
    std::printf("%s tid=0x%04X unit=%u fn=%u addr=0x%04X count=%d", timeOfDay().c_str(), static_cast<unsigned>(r.tid),
                static_cast<unsigned>(r.unit), static_cast<unsigned>(r.function), static_cast<unsigned>(r.address),
                r.count);
    if (r.function == MODBUS_FC_WRITE_SINGLE_REGISTER && !r.values.empty())
        std::printf(" value=0x%04X", static_cast<unsigned>(r.values.front()));
    // What a multiple write carries, so that a test can tell which value
    // reached which register.
    if (r.function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS && !r.values.empty()) {
        const char *separator = " values=";
        for (const auto value : r.values) {
            std::printf("%s0x%04X", separator, static_cast<unsigned>(value));
            separator = ",";
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

void Gateway::queueReply(std::vector<std::uint8_t> bytes, Clock::time_point now, bool garbageFollows)
{
    const auto due = now + std::chrono::milliseconds(m_options.delayMs);
    if (!m_options.merge) {
        emit(std::move(bytes), due, garbageFollows);
        return;
    }
    if (m_held) {
        std::vector<std::uint8_t> both = std::move(m_held->bytes);
        both.insert(both.end(), bytes.begin(), bytes.end());
        const bool garbage = m_held->garbageFollows || garbageFollows;
        m_held.reset();
        emit(std::move(both), due, garbage);
        return;
    }
    // A lone answer must not wait forever for a partner: a client that sends
    // one request and waits would otherwise never hear back.
    m_held = Held{std::move(bytes), due, due + MergeHold, garbageFollows};
}

void Gateway::emit(std::vector<std::uint8_t> bytes, Clock::time_point due, bool garbageFollows)
{
    if (m_options.splitMs && bytes.size() > 1) {
        const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
        m_outbox.push_back({std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + half), due});
        due += std::chrono::milliseconds(*m_options.splitMs);
        m_outbox.push_back({std::vector<std::uint8_t>(bytes.begin() + half, bytes.end()), due});
    } else {
        m_outbox.push_back({std::move(bytes), due});
    }
    if (garbageFollows)
        m_outbox.push_back({Garbage, due});
}

void Gateway::releaseHeld()
{
    if (!m_held)
        return;
    Held held = std::move(*m_held);
    m_held.reset();
    emit(std::move(held.bytes), held.due, held.garbageFollows);
}

bool Gateway::sendDue(Clock::time_point now)
{
    while (!m_outbox.empty() && m_outbox.front().due <= now) {
        const Outgoing &head = m_outbox.front();
        const ssize_t n = send(m_clientFd, head.bytes.data() + m_headSent, head.bytes.size() - m_headSent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_waitWritable = true;
                return true;
            }
            closeClient("write failed");
            return false;
        }
        m_headSent += static_cast<std::size_t>(n);
        if (m_headSent < head.bytes.size()) {
            m_waitWritable = true;
            return true;
        }
        m_outbox.pop_front();
        m_headSent = 0;
    }
    m_waitWritable = false;
    return true;
}

int Gateway::pollTimeoutMs(Clock::time_point now) const
{
    std::optional<Clock::time_point> next;
    if (!m_outbox.empty() && !m_waitWritable)
        next = m_outbox.front().due;
    if (m_held && (!next || m_held->flushAt < *next))
        next = m_held->flushAt;
    // An idle client sends nothing that would wake us for the close.
    if (m_options.closeEveryMs > 0 && !m_closing && (!next || m_closeAt < *next))
        next = m_closeAt;
    if (!next)
        return -1;
    if (*next <= now)
        return 0;
    // Round up: waking a hair early would only spin once more, but the
    // documented pauses are minimums.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return static_cast<int>(std::min<long long>(wait, 60000));
}

} // namespace sim
