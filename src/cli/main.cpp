/*
 * Parses the command line, answers help, version and bad arguments itself, and hands the rest to a
 * runner that works inside the Qt event loop. The runner's finished signal and the Unix signals
 * both end that loop with an exit status, so the first to do so decides what the process returns.
 */
#include "cli/clioptions.h"
#include "cli/clirunner.h"
#include "core/platform/unixsignals.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const CliOptions options = parseCliArguments(QCoreApplication::arguments());
    if (!options.error.isEmpty()) {
        err << "korvane-cli: " << options.error << "\nTry 'korvane-cli --help'.\n";
        return CliRunner::ExitBadInput;
    }
    if (options.command == CliOptions::Command::Help) {
        out << cliUsage();
        return CliRunner::ExitOk;
    }
    if (options.command == CliOptions::Command::Version) {
        out << "korvane-cli " << KORVANE_VERSION << '\n';
        return CliRunner::ExitOk;
    }
    CliRunner runner(options, out, err);
    // The first Ctrl+C lets the write in flight finish and reports; a second
    // one ends at once.
    platform::UnixSignals unixSignals({SIGTERM, SIGINT, SIGHUP});
    int interrupts = 0;
    QObject::connect(&unixSignals, &platform::UnixSignals::received, &app, [&](int signo) {
        // A first SIGTERM or SIGHUP does not cancel but leaves with 128 plus its number: SIGTERM,
        // 15, gives 143.
        if (++interrupts > 1 || signo != SIGINT)
            app.exit(128 + signo);
        else
            runner.cancel();
    });
    QObject::connect(&runner, &CliRunner::finished, &app, [&app](int status) { app.exit(status); });
    // Started from inside the loop, because app.exit has no effect before exec: a command refused
    // at once would leave the process waiting.
    QTimer::singleShot(0, &runner, &CliRunner::start);
    return app.exec();
}
