/*
 * Turns argv into a ParseResult holding either filled options, a request for help or version, or
 * an error message. parseOptions looks each name up in one of two tables, flags or options with a
 * value, and the matching handler checks the text and writes straight into the result's options.
 * The small parsers above it return false on bad input and leave the wording of the message to
 * parseOptions. Parsing stops at the first problem.
 */
#include "options.h"

#include "registermodel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

namespace sim {

namespace {

// Decimal, or hexadecimal with 0x: a leading zero must not silently mean octal
// when someone types a register as 0100.
bool parseNumber(const std::string &text, long min, long max, long &out)
{
    // An empty text would otherwise pass as the number 0 in lenient parsers; here it also rejects
    // gaps in lists, such as the middle item of "5,,12".
    if (text.empty())
        return false;
    // The prefix counts only when something follows it. A bare "0x" is therefore read as decimal,
    // where strtol stops at the 'x' and the check for leftover characters rejects it.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *begin = text.c_str() + (hex ? 2 : 0);
    // strtol would accept a sign or a leading space by itself. Checking after the prefix also
    // catches "0x-5", and a minus sign never gets as far as the range check.
    if (*begin == '\0' || *begin == '+' || *begin == '-' || *begin == ' ')
        return false;
    char *end = nullptr;
    // strtol reports overflow only through errno and never resets it, so a stale value from an
    // earlier call would reject a good number.
    errno = 0;
    const long value = std::strtol(begin, &end, hex ? 16 : 10);
    // A non-zero errno means overflow, and a character left at end means trailing text as in
    // "12a". Both bounds are inclusive, and out is written only after all checks pass.
    if (errno != 0 || *end != '\0' || value < min || value > max)
        return false;
    out = value;
    return true;
}

// Expands a comma-separated list of module numbers and ranges, so "5,12,40-42" becomes 5, 12, 40,
// 41, 42. Order and duplicates are kept as typed. On failure out may hold the items before the bad
// one, so a caller must not use it then.
bool parseModuleList(const std::string &text, std::vector<int> &out)
{
    // Clearing first means that an option given twice ends up with the last list, not with both
    // joined.
    out.clear();
    // Both spellings succeed with an empty list, which is a real choice and not an error.
    if (text == "none" || text.empty())
        return true;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        // The first dash splits the item. "-5" fails because its left half is empty, and "3-5-7"
        // fails because "5-7" is no number.
        const auto dash = item.find('-');
        long first = 0;
        long last = 0;
        if (dash == std::string::npos) {
            if (!parseNumber(item, 0, RegisterModel::ModuleCount - 1, first))
                return false;
            // A single number is a range of one, so the loop below serves both forms.
            last = first;
        } else if (!parseNumber(item.substr(0, dash), 0, RegisterModel::ModuleCount - 1, first)
                   || !parseNumber(item.substr(dash + 1), 0, RegisterModel::ModuleCount - 1, last) || last < first) {
            return false;
        }
        // Both ends belong to the range; a reversed one such as "42-40" has already been rejected
        // above.
        for (long m = first; m <= last; ++m)
            out.push_back(static_cast<int>(m));
    }
    return true;
}

// Splits REG:CODE at the first colon, so "0x2302:2" gives register 0x2302 and code 2. A second
// colon ends up in the code part and makes it fail as a number. out is untouched unless both
// halves are valid.
bool parseExceptionRule(const std::string &text, ExceptionRule &out)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    long reg = 0;
    long code = 0;
    // libmodbus only sends the codes it knows (1..11); anything else would be
    // silently swallowed, which is a different fault from the one asked for.
    if (!parseNumber(text.substr(0, colon), 0, 0xFFFF, reg) || !parseNumber(text.substr(colon + 1), 1, 11, code))
        return false;
    // The limits checked above, 0xFFFF and 11, fit the narrower types, so neither cast loses bits.
    out.reg = static_cast<std::uint16_t>(reg);
    out.code = static_cast<std::uint8_t>(code);
    return true;
}

} // namespace

// Builds the whole text shown by --help, with program put into the usage line. The names, ranges
// and defaults in it are plain text, not taken from the tables in parseOptions or from the
// register model, so a change there has to be repeated here by hand: the 1..3600000 of
// --close-every, for example, stands in both places.
std::string helpText(const char *program)
{
    std::ostringstream h;
    h << "Usage: " << program << " [options]\n"
      << "\n"
      << "Modbus/TCP gateway simulator with 64 weighing modules behind it.\n"
      << "Serves one client at a time; the next queued client is accepted when the\n"
      << "current one goes. Prints 'listening HOST:PORT' on stdout once ready.\n"
      << "SIGINT or SIGTERM stop it with exit code 0.\n"
      << "\n"
      << "Connection:\n"
      << "  --host ADDR         address to listen on (default 127.0.0.1)\n"
      << "  --port N            TCP port (default 1502); 0 picks a free port\n"
      << "\n"
      << "Data:\n"
      << "  --fixed             hold every module still: module m reads\n"
      << "                      gross = 1000*(m+1), net = gross - 100*m, qualifier = m;\n"
      << "                      the live registers step by one on every read\n"
      << "  --missing LIST      modules that report missing, e.g. 5,12,40-42 or 'none'.\n"
      << "                      Default: 5,12,40 normally, none with --fixed.\n"
      << "                      A missing module reads gross 0, net 0, qualifier 0x7FFF.\n"
      << "  --per-module        every unit id holds values of its own: register r of\n"
      << "                      unit u starts at (r + 0x1000*b + 0x100*u) & 0xFFFF in\n"
      << "                      calibration bank b (b = 0 for the other dialog\n"
      << "                      registers), parameter n of sheet s at\n"
      << "                      s*1000000 + 1000*u + n, and each unit id has a\n"
      << "                      selector of its own (unit 255 too, as u = 255)\n"
      << "\n"
      << "Faults:\n"
      << "  --silent            receive requests but never answer\n"
      << "  --absent LIST       modules that are not there at all, same syntax as\n"
      << "                      --missing (default none): every request with one of\n"
      << "                      their unit ids gets exception 11. Requests with unit\n"
      << "                      255, such as a poll of the module area, are answered\n"
      << "                      as before (--missing is what empties a module there)\n"
      << "  --delay MS          hold every answer back for MS milliseconds\n"
      << "  --drop-after N      close the connection after answering N requests\n"
      << "                      (counted per connection)\n"
      << "  --drop-write N      neither apply nor answer the N-th write request\n"
      << "                      (function 6 or 16, any unit id, counted over the\n"
      << "                      whole run) but close its connection: answers to\n"
      << "                      earlier requests go out first, requests after it\n"
      << "                      on that connection are not read; later writes are\n"
      << "                      handled as usual. --verbose reports the close as\n"
      << "                      'closed (drop-write N)'\n"
      << "  --split MS          send every answer in two TCP writes (first half, then\n"
      << "                      the rest MS milliseconds later)\n"
      << "  --merge             send answers in pairs in one TCP write; an answer with\n"
      << "                      no partner goes out alone after 200 ms\n"
      << "  --exception REG:CODE\n"
      << "                      answer any request whose register range includes REG\n"
      << "                      with exception CODE (1..11), e.g. 0x2302:2; repeatable\n"
      << "  --refuse-write REG:CODE\n"
      << "                      answer any write (function 6 or 16) whose register\n"
      << "                      range includes REG with exception CODE (1..11) and\n"
      << "                      change nothing; reads of REG are answered as usual,\n"
      << "                      e.g. 0x2067:6; repeatable\n"
      << "  --garbage-after N   once per connection, after the answer to request N,\n"
      << "                      send 5 bytes that are no valid frame (protocol id 0x1234)\n"
      << "  --close-every MS    close every connection MS milliseconds (1..3600000) after\n"
      << "                      accepting it, even while no request comes; an answer\n"
      << "                      already under way goes out first, later requests are\n"
      << "                      not read\n"
      << "\n"
      << "Diagnostics:\n"
      << "  --verbose           print one line per request on stdout, e.g.\n"
      << "                      12:00:01.123 tid=0x0001 unit=255 fn=4 addr=0x330F count=5\n"
      << "                      (function 6 adds value=0xNNNN, function 16\n"
      << "                      values=0xNNNN,...); connection events go\n"
      << "                      to stderr with the same time stamp, e.g.\n"
      << "                      12:00:02.456 client 127.0.0.1:40312: closed (close-every)\n"
      << "  --help              show this text\n"
      << "  --version           show the version\n"
      << "\n"
      << "Register map (functions 3 and 4 read the same registers; 6 and 16 write):\n"
      << "  Unit ids 0..63 (modules) and 255 are answered; any other unit id, and\n"
      << "  a module given to --absent, gets exception 11 (gateway target failed\n"
      << "  to respond). The parameter sheets are kept per unit id, unit 255 with\n"
      << "  a set of its own; all other registers are the same for every unit id,\n"
      << "  unless --per-module gives each its own.\n"
      << "  Functions other than 3, 4, 6 and 16 get exception 1.\n"
      << "  0x3300 + 5*m, m = 0..63   module m: gross (2 regs), net (2 regs),\n"
      << "                            qualifier; 32-bit values signed, high word\n"
      << "                            first; read-only (writes: exception 2).\n"
      << "                            Without --fixed the weights drift slowly with\n"
      << "                            a little noise, net = gross - a fixed tare,\n"
      << "                            qualifier 0; modules 2, 17, 33 and 50 read a\n"
      << "                            negative net, module 33 also a negative gross.\n"
      << "  0x2100/0x2400/0x2300/0x2500 + 2*(n-1), n = 1..127\n"
      << "                            parameter sheets 1/2/3/4: 32-bit pairs, high\n"
      << "                            word first, starting at sheet*1000000 + n\n"
      << "                            (0x2100 reads 1000001, 0x2500 + 2*126 reads\n"
      << "                            4000127) on every unit id (see --per-module).\n"
      << "                            A write shows in the next read with the same\n"
      << "                            unit id only.\n"
      << "  0x2067                    selector 0..3 (other values: exception 3),\n"
      << "                            starts at 0; one per unit id with --per-module\n"
      << "  0x0250-0x0251             raw converter value, signed 32-bit, high word\n"
      << "                            first; moves on every read: with --fixed\n"
      << "                            100000, 100001, ... one step per read request,\n"
      << "                            otherwise a fast swing around 524288 with noise.\n"
      << "  0x0260                    temperature in tenths of a degree; with --fixed\n"
      << "                            200, 201, ... (one step per read, back to 200\n"
      << "                            after 249), otherwise about 235 creeping slowly.\n"
      << "                            Both read-only (writes: exception 2), whatever\n"
      << "                            the selector says.\n"
      << "  0x0230-0x024F             calibration-point registers, kept in 4 banks;\n"
      << "                            the selector picks the bank that reads and\n"
      << "                            writes use. Register r of bank b starts at\n"
      << "                            r + 0x1000*b, so 0x0230 reads 0x0230 with\n"
      << "                            selector 0 and 0x1230 with 1.\n"
      << "  every other register      dialog register with one value, starting at its\n"
      << "                            own address (0x0200 reads 0x0200); with\n"
      << "                            --per-module unit u's at address + 0x100*u.\n";
    return h.str();
}

// Walks argv once from left to right and returns at the first error, --help or --version. If it
// gets through, the outcome keeps its initial value and the options hold what was given. Options
// may come in any order, as "--name value" or "--name=value".
ParseResult parseOptions(int argc, char **argv)
{
    ParseResult result;
    // The handlers and flag pointers below refer into this object, so it must stay in place while
    // the tables are in use.
    Options &o = result.options;

    // Returns a copy of the result, including options already set by earlier arguments, so callers
    // have to look at the outcome before using them.
    auto fail = [&result](const std::string &message) {
        result.outcome = ParseOutcome::Error;
        result.error = message;
        return result;
    };

    using Handler = std::function<bool(const std::string &)>;
    // Makes a handler for a plain integer option. The handler outlives this call, so it copies the
    // bounds and refers to the option field itself, not to anything local. A rejected value leaves
    // the field as it was; a repeated option overwrites it.
    auto intInRange = [](int &target, long min, long max) {
        return [&target, min, max](const std::string &value) {
            long n = 0;
            if (!parseNumber(value, min, max, n))
                return false;
            target = static_cast<int>(n);
            return true;
        };
    };

    // Keys are names without the leading dashes. A handler returns false to have the loop report
    // the value as invalid; adding an option with a value means adding an entry here and a
    // paragraph in helpText.
    const std::map<std::string, Handler> withValue = {
        {"host",
         [&o](const std::string &v) {
             // Only emptiness is checked here; whether the address can be used shows when the
             // gateway tries to listen.
             o.host = v;
             return !v.empty();
         }},
        {"port", intInRange(o.port, 0, 65535)},
        {"missing",
         [&o](const std::string &v) {
             // Parsed into a local list so that o.missing is set only on success. "none" still
             // sets it, to an empty list, which keeps main from falling back to the model's
             // default modules.
             std::vector<int> list;
             if (!parseModuleList(v, list))
                 return false;
             o.missing = list;
             return true;
         }},
        {"absent", [&o](const std::string &v) { return parseModuleList(v, o.absent); }},
        {"delay", intInRange(o.delayMs, 0, 600000)},
        {"drop-after", intInRange(o.dropAfter, 1, 1000000000)},
        {"drop-write", intInRange(o.dropWrite, 1, 1000000000)},
        {"split",
         [&o](const std::string &v) {
             long n = 0;
             if (!parseNumber(v, 0, 600000, n))
                 return false;
             o.splitMs = static_cast<int>(n);
             return true;
         }},
        {"exception",
         [&o](const std::string &v) {
             ExceptionRule rule;
             if (!parseExceptionRule(v, rule))
                 return false;
             // Rules are appended, so repeating the option adds one more instead of replacing the
             // earlier ones.
             o.exceptions.push_back(rule);
             return true;
         }},
        {"refuse-write",
         [&o](const std::string &v) {
             ExceptionRule rule;
             if (!parseExceptionRule(v, rule))
                 return false;
             // Same syntax as --exception but a separate list, because these rules concern writes
             // only and leave reads of the register alone.
             o.refusedWrites.push_back(rule);
             return true;
         }},
        {"garbage-after", intInRange(o.garbageAfter, 1, 1000000000)},
        {"close-every", intInRange(o.closeEveryMs, 1, 3600000)},
    };
    // Each flag can only be switched on, and giving it twice changes nothing.
    const std::map<std::string, bool *> flags = {
        {"fixed", &o.fixed}, {"per-module", &o.perModule}, {"silent", &o.silent},
        {"merge", &o.merge}, {"verbose", &o.verbose},
    };

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Acts as soon as it is reached: a mistake before it is reported instead, while anything
        // after it is not looked at. Only the exact spelling matches, so "--help=x" falls through
        // and ends as an unknown option.
        if (arg == "--help" || arg == "-h") {
            result.outcome = ParseOutcome::Help;
            return result;
        }
        if (arg == "--version") {
            result.outcome = ParseOutcome::Version;
            return result;
        }
        // rfind with position 0 tests only the start of the string. Single-dash forms other than
        // -h and stray words are refused here.
        if (arg.rfind("--", 0) != 0)
            return fail("unexpected argument '" + arg + "'");
        std::string name = arg.substr(2);
        // Stays unset when there is no '=', which differs from an empty value: "--missing="
        // carries an empty text and does not take the next argument.
        std::optional<std::string> value;
        // Only the first '=' separates, so later ones stay part of the value.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }

        if (const auto flag = flags.find(name); flag != flags.end()) {
            // Without this, "--fixed=0" would switch the flag on.
            if (value)
                return fail("option --" + name + " takes no value");
            *flag->second = true;
            continue;
        }
        const auto handler = withValue.find(name);
        if (handler == withValue.end())
            return fail("unknown option --" + name);
        if (!value) {
            if (i + 1 >= argc)
                return fail("option --" + name + " needs a value");
            // Takes the next argument whatever it looks like, even if it starts with dashes, and
            // advances i so that the loop does not read it again as an option.
            value = std::string(argv[++i]);
        }
        // By now value is set on either path, so it can be dereferenced. The handler stores the
        // result itself, and only its refusal needs handling here.
        if (!handler->second(*value))
            return fail("invalid value '" + *value + "' for --" + name);
    }
    return result;
}

} // namespace sim
