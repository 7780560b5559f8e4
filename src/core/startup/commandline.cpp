/*
 * Turns the argument list into a CommandLineRequest and leaves printing and exiting to the caller.
 * Known options are registered first, then parsed, and the checks run in a fixed order: parse
 * errors, help, version, stray arguments, then the recording options. The first check that applies
 * settles the action; when none does, it stays Run.
 */
#include "core/startup/commandline.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
// Options the window toolkit takes for itself; accepted and left to it.
const char *const kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",      "style",   "stylesheet",    "display",
    "geometry", "qwindowgeometry",    "qwindowtitle",  "qwindowicon", "session", "qmljsdebugger",
};
const char *const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QString programName(const QStringList &arguments)
{
    // Only the last part of the path is kept, so "/opt/bin/korvane" gives "korvane". An empty list
    // or an empty first argument gives the fallback name.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("korvane") : name;
}
} // namespace

CommandLineRequest parseCommandLine(const QStringList &arguments, const QString &version)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Monitors and services up to 64 weighing modules behind one Modbus/TCP gateway.\n\n"
                       "Reads Korvane.conf from the working directory, else from the user's configuration\n"
                       "folder (~/.config/Korvane), else from the system-wide one (/etc/xdg/Korvane).\n"
                       "The gateway address is typed into \"IP Addr.\" on the \"Communication\" page;\n"
                       "KORVANE_GATEWAY_PORT replaces port 502."));
    // Toolkit options are single-dash words ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption showVersion(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                         QStringLiteral("Shows the version and exits."));
    const QCommandLineOption recordLog(
        QStringLiteral("record-log"),
        QStringLiteral("Records the traffic log to <file> from the start, with the time of each line, appended "
                       "to what the file holds (as the log's \"Record log...\")."),
        QStringLiteral("file"));
    const QCommandLineOption recordPolls(QStringLiteral("record-polls"),
                                         QStringLiteral("With --record-log: records the polls and their answers "
                                                        "too (as \"Include polls\")."));
    parser.addOption(help);
    parser.addOption(showVersion);
    parser.addOption(recordLog);
    parser.addOption(recordPolls);
    // Unregistered names would make parse() fail. The value name makes the parser take the next
    // word as well: in "-platform offscreen", "offscreen" would otherwise count as a stray
    // argument and be refused below.
    for (const char *name : kToolkitOptionsWithValue) {
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : kToolkitFlags) {
        QCommandLineOption option{QString::fromLatin1(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const QString name = programName(arguments);
    CommandLineRequest request;
    // parse() only reports failure, whereas process() would print and end the program itself and
    // needs an application object. It fails on an unknown option or a missing value, even when
    // --help is also given.
    if (!parser.parse(arguments)) {
        request.action = CommandLineRequest::Action::Refuse;
        request.text = QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(name, parser.errorText());
        return request;
    }
    // Tested before version and stray arguments, so "--help --version extra" still shows the help.
    if (parser.isSet(help)) {
        request.action = CommandLineRequest::Action::ShowHelp;
        // The parser names the program after the application object, which
        // does not exist yet; the usage line is ours.
        const QString text = parser.helpText();
        // Everything before the first line break of the parser's text is replaced; the break
        // itself is kept, so the description follows on its own line.
        request.text = QStringLiteral("Usage: %1 [options]").arg(name) + text.mid(text.indexOf(QLatin1Char('\n')));
        return request;
    }
    if (parser.isSet(showVersion)) {
        request.action = CommandLineRequest::Action::ShowVersion;
        request.text = QStringLiteral("%1 %2\n").arg(name, version);
        return request;
    }
    if (!parser.positionalArguments().isEmpty()) {
        request.action = CommandLineRequest::Action::Refuse;
        request.text = QStringLiteral("%1: unexpected argument '%2'\nTry '%1 --help'.\n")
                           .arg(name, parser.positionalArguments().first());
        return request;
    }
    // value() is empty when the option is absent and gives the last value when it is repeated.
    request.recordLogPath = parser.value(recordLog);
    request.recordPolls = parser.isSet(recordPolls);
    // "--record-log=" parses without error but carries an empty value, so isSet() is needed to
    // tell it from an option that was not given.
    if (parser.isSet(recordLog) && request.recordLogPath.isEmpty()) {
        request.action = CommandLineRequest::Action::Refuse;
        request.text = QStringLiteral("%1: --record-log needs a file\nTry '%1 --help'.\n").arg(name);
    } else if (request.recordPolls && request.recordLogPath.isEmpty()) {
        // Reached only when --record-log is absent, since an empty file name was caught by the
        // branch above.
        request.action = CommandLineRequest::Action::Refuse;
        request.text = QStringLiteral("%1: --record-polls goes with --record-log FILE\nTry '%1 --help'.\n").arg(name);
    }
    return request;
}
