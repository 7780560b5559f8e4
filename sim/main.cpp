/*
 * Turns the command line into a running simulator and maps each way out to an exit status: 2 for
 * bad options, 1 when the stop pipe or the listening socket cannot be set up, 0 otherwise. SIGINT
 * and SIGTERM become a byte in a pipe whose read end goes to run(), so a stop leaves through
 * main's normal return.
 */
#include "gateway.h"
#include "options.h"
#include "registermodel.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_stopWrite = -1;

extern "C" void onStopSignal(int)
{
    // Only async-signal-safe work here: wake the poll loop, which then
    // returns and lets every destructor run.
    const char byte = 1;
    // The pipe is non-blocking, so a burst of signals cannot hang here: if it is full, unread
    // bytes already make the read end readable.
    [[maybe_unused]] const ssize_t ignored = write(g_stopWrite, &byte, 1);
}

bool installStopHandlers(int &readEnd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    readEnd = fds[0];
    // Has to be set before the handlers below are installed, since a signal may arrive at once.
    g_stopWrite = fds[1];

    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // A client that vanishes mid-answer must cost a failed write, not the process.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const sim::ParseResult parsed = sim::parseOptions(argc, argv);
    switch (parsed.outcome) {
    case sim::ParseOutcome::Help: std::fputs(sim::helpText(argv[0]).c_str(), stdout); return 0;
    case sim::ParseOutcome::Version: std::printf("korvane-sim %s\n", KORVANE_VERSION); return 0;
    case sim::ParseOutcome::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", argv[0], parsed.error.c_str(), argv[0]);
        return 2;
    case sim::ParseOutcome::Run: break;
    }
    const sim::Options &options = parsed.options;

    int stopFd = -1;
    if (!installStopHandlers(stopFd)) {
        std::perror("pipe");
        return 1;
    }

    sim::RegisterModel model(options.fixed, options.missing.value_or(sim::RegisterModel::defaultMissing(options.fixed)),
                             options.perModule);
    // The gateway keeps references to options and model, so both are declared earlier and
    // destroyed later.
    sim::Gateway gateway(options, model);
    if (!gateway.listen())
        return 1;
    gateway.run(stopFd);
    return 0;
}
