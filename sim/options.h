#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ExceptionRule
{
    std::uint16_t reg = 0;
    std::uint8_t code = 0;
};

struct Options
{
    std::string host = "127.0.0.1";
    int port = 1502;
    bool fixed = false;
    // Every unit id holds values of its own in the dialog registers, the
    // calibration banks and the parameter sheets, and a selector of its own.
    bool perModule = false;
    // Unset means "the mode's default list", which differs between modes.
    std::optional<std::vector<int>> missing;
    // Modules no longer behind the gateway: their requests get exception 11.
    std::vector<int> absent;
    bool silent = false;
    int delayMs = 0;
    int dropAfter = 0;
    // Counted over the whole run; 0: no write is dropped.
    int dropWrite = 0;
    std::optional<int> splitMs;
    bool merge = false;
    std::vector<ExceptionRule> exceptions;
    // Like exceptions, for writes alone: reads of the register are answered.
    std::vector<ExceptionRule> refusedWrites;
    int garbageAfter = 0;
    // 0: connections stay open for as long as the client wants.
    int closeEveryMs = 0;
    bool verbose = false;
};

enum class ParseOutcome { Run, Help, Version, Error };

struct ParseResult
{
    ParseOutcome outcome = ParseOutcome::Run;
    Options options;
    std::string error;
};

ParseResult parseOptions(int argc, char **argv);
std::string helpText(const char *program);

} // namespace sim
