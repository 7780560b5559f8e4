#pragma once

#include "options.h"
#include "registermodel.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <modbus.h>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Owns the listening socket and the one client being served.
//
// libmodbus decodes every request and builds every answer, but it never
// touches the client socket: it talks to one end of a socketpair, and this
// class carries bytes between that and the client. Sitting in the middle is
// what lets it delay, split, merge or corrupt answers without framing Modbus
// by hand; it only reads the MBAP length to know where a request ends.
class Gateway
{
public:
    using Clock = std::chrono::steady_clock;

    Gateway(const Options &options, RegisterModel &model);
    ~Gateway();
    Gateway(const Gateway &) = delete;
    Gateway &operator=(const Gateway &) = delete;

    // Binds and prints the 'listening' line; false with a message on stderr.
    bool listen();
    // Serves clients until stopFd becomes readable.
    void run(int stopFd);

private:
    struct Outgoing
    {
        std::vector<std::uint8_t> bytes;
        Clock::time_point due;
    };
    struct Held
    {
        std::vector<std::uint8_t> bytes;
        Clock::time_point due;
        Clock::time_point flushAt;
        bool garbageFollows = false;
    };
    struct Request
    {
        std::uint16_t tid = 0;
        std::uint8_t unit = 0;
        std::uint8_t function = 0;
        std::uint16_t address = 0;
        int count = 0;
        std::vector<std::uint16_t> values; // for writes
    };

    void acceptClient();
    void closeClient(const char *why);
    void readClient();
    void handleFrame(const std::uint8_t *frame, std::size_t size);
    std::optional<Request> decode(const std::uint8_t *req, int length) const;
    int exceptionFor(const Request &request) const;
    std::vector<std::uint8_t> collectReply();
    void logRequest(const Request &request) const;
    // Stops reading and lets whatever is already answered go out; the loop
    // closes the connection once nothing is left to send.
    void finishConnection(std::string why);
    bool closeDeadlinePassed(Clock::time_point now) const;

    void queueReply(std::vector<std::uint8_t> bytes, Clock::time_point now, bool garbageFollows);
    void emit(std::vector<std::uint8_t> bytes, Clock::time_point due, bool garbageFollows);
    void releaseHeld();
    // False when the client went away while writing.
    bool sendDue(Clock::time_point now);
    int pollTimeoutMs(Clock::time_point now) const;

    const Options &m_options;
    RegisterModel &m_model;
    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_mapping = nullptr;
    int m_listenFd = -1;

    int m_clientFd = -1;
    int m_forwardFd = -1; // our end of the socketpair
    int m_serverFd = -1;  // libmodbus's end
    std::string m_peer;
    std::vector<std::uint8_t> m_inbox;
    std::deque<Outgoing> m_outbox;
    std::size_t m_headSent = 0;
    bool m_waitWritable = false;
    std::optional<Held> m_held;
    int m_requests = 0;
    bool m_garbageSent = false;
    bool m_closing = false;
    std::string m_closeReason;
    Clock::time_point m_closeAt; // only with --close-every
    // Outlives every connection: --drop-write counts over the whole run.
    int m_writes = 0;
};

} // namespace sim
