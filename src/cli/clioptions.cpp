/*
 * Turns the words of a korvane-cli line into a CliOptions. The command word is matched first, the
 * rest goes through QCommandLineParser, and then the options are checked against the command. The
 * first problem found sets error and returns at once, leaving later fields at their defaults, so a
 * caller has to look at error before it uses the rest. Nothing is printed here, and the file,
 * gateway and configuration are passed on as text without being opened or parsed.
 */
#include "cli/clioptions.h"

#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"
#include "core/params/modulelist.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>

namespace {
// The match is exact and case matters: "Save" gives None, which parseCliArguments reports as an
// unknown command.
CliOptions::Command commandOf(const QString &word)
{
    if (word == QLatin1String("save"))
        return CliOptions::Command::Save;
    if (word == QLatin1String("compare"))
        return CliOptions::Command::Compare;
    if (word == QLatin1String("restore"))
        return CliOptions::Command::Restore;
    if (word == QLatin1String("copy"))
        return CliOptions::Command::Copy;
    if (word == QLatin1String("help") || word == QLatin1String("--help") || word == QLatin1String("-h"))
        return CliOptions::Command::Help;
    if (word == QLatin1String("--version"))
        return CliOptions::Command::Version;
    return CliOptions::Command::None;
}
} // namespace

QString cliUsage()
{
    // The parser's options below are declared with empty descriptions, so this text does not
    // follow from them: a new option or command has to be added here by hand.
    return QStringLiteral("Usage: korvane-cli COMMAND [OPTIONS] FILE\n"
                          "\n"
                          "Keeps a weighing module's parameters as a file, through the gateway.\n"
                          "\n"
                          "Commands:\n"
                          "  save --module N FILE        read the module's four sheets into FILE\n"
                          "  compare --module N FILE     compare FILE with the module\n"
                          "  restore --module N FILE     write the values that differ, then read them back\n"
                          "          [--dry-run]         only say what would be written\n"
                          "  copy --modules LIST FILE    write FILE's values to the modules in LIST\n"
                          "                              (e.g. \"4-10, 12\"), reading each back\n"
                          "\n"
                          "Options:\n"
                          "  --gateway ADDR[:PORT]       the gateway (default: the address the program\n"
                          "                              remembers; port 502 or KORVANE_GATEWAY_PORT)\n"
                          "  --config FILE               the configuration (default: Korvane.conf where\n"
                          "                              the program looks for it)\n"
                          "  --json                      print the result as JSON\n"
                          "  --verbose                   print the traffic on standard error\n"
                          "  --help, --version\n"
                          "\n"
                          "Exit status: 0 everything verified (compare: module and file agree);\n"
                          "1 some rows failed, differ or did not answer; 2 wrong input, nothing written.\n");
}

CliOptions parseCliArguments(const QStringList &arguments)
{
    CliOptions options;
    // The first argument is the program's name, so fewer than two means that no command word was
    // given.
    if (arguments.size() < 2) {
        options.error = QStringLiteral("no command given");
        return options;
    }
    options.command = commandOf(arguments.at(1));
    if (options.command == CliOptions::Command::None) {
        options.error = QStringLiteral("unknown command '%1'").arg(arguments.at(1));
        return options;
    }
    if (options.command == CliOptions::Command::Help || options.command == CliOptions::Command::Version) {
        // These two return before the parser runs. After "help save" the command is still Help but
        // error is set, so error has to be looked at first.
        if (arguments.size() > 2)
            options.error = QStringLiteral("'%1' takes nothing more").arg(arguments.at(1));
        return options;
    }

    QCommandLineParser parser;
    // With this mode "-module 4" reads as "--module 4"; by default Qt would take it as a run of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption module(QStringLiteral("module"), QString(), QStringLiteral("N"));
    const QCommandLineOption modules(QStringLiteral("modules"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption gateway(QStringLiteral("gateway"), QString(), QStringLiteral("ADDR"));
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    parser.addOptions({module, modules, gateway, config, json, dryRun, verbose});
    QStringList rest = arguments;
    // Only the command word goes. The parser skips the first element as the program's name, and a
    // command word left in would be counted as a second FILE.
    rest.removeAt(1);
    // parse() hands an unknown option or a missing value back as text, where process() would end
    // the program itself.
    if (!parser.parse(rest)) {
        options.error = parser.errorText();
        return options;
    }
    // An option given twice would leave one of the two values unused.
    for (const QCommandLineOption *option : {&module, &modules, &gateway, &config}) {
        // Only options that carry a value are checked; "--json --json" means the same as one.
        if (parser.values(*option).size() > 1) {
            options.error = QStringLiteral("--%1 given more than once").arg(option->names().constFirst());
            return options;
        }
    }
    const QString &command = arguments.at(1);
    const bool copy = options.command == CliOptions::Command::Copy;
    // The wrong one of the two options is reported before a missing one, so "copy --module 4 f" is
    // told of the mix-up and not merely that --modules is needed.
    if (copy && parser.isSet(module)) {
        options.error = QStringLiteral("copy takes --modules, not --module");
        return options;
    }
    if (!copy && parser.isSet(modules)) {
        options.error = QStringLiteral("%1 takes --module, not --modules").arg(command);
        return options;
    }
    // Refused, not ignored: someone who adds --dry-run to a copy expects no writes, and the copy
    // would do them.
    if (parser.isSet(dryRun) && options.command != CliOptions::Command::Restore) {
        options.error = QStringLiteral("--dry-run belongs to restore");
        return options;
    }
    if (copy) {
        if (!parser.isSet(modules)) {
            options.error = QStringLiteral("copy needs --modules LIST");
            return options;
        }
        QString why;
        const std::optional<QVector<int>> list = parseModuleList(parser.value(modules), &why);
        if (!list) {
            options.error = QStringLiteral("--modules: ") + why;
            return options;
        }
        // A copy leaves module at -1; the other commands leave modules empty.
        options.modules = *list;
    } else {
        if (!parser.isSet(module)) {
            options.error = QStringLiteral("%1 needs --module N").arg(command);
            return options;
        }
        bool ok = false;
        const QString text = parser.value(module);
        const int number = text.toInt(&ok);
        // Plain digits, as the module list takes them: "+2" is a slip.
        const bool digits = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        // Three checks work together. "+2" converts to 2 but fails on digits, "99999999999" has
        // only digits but overflows and clears ok, and 64 passes both but is outside the 0 to 63
        // named in clioptions.h. "007" is taken as 7.
        if (!ok || !digits || number < 0 || number >= kModuleCount) {
            options.error =
                QStringLiteral("--module: '%1' is not a module number 0 to %2").arg(text).arg(kModuleCount - 1);
            return options;
        }
        options.module = number;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        // The separator closes one quote and opens the next: files a and b give "one FILE only,
        // not 'a' 'b'".
        options.error = files.isEmpty()
                            ? QStringLiteral("%1 needs a FILE").arg(command)
                            : QStringLiteral("one FILE only, not '%1'").arg(files.join(QLatin1String("' '")));
        return options;
    }
    options.file = files.constFirst();
    // value() gives an empty string for an option that was not set, which is how gateway and
    // config say "use the program's own".
    options.gateway = parser.value(gateway);
    options.config = parser.value(config);
    options.json = parser.isSet(json);
    options.dryRun = parser.isSet(dryRun);
    options.verbose = parser.isSet(verbose);
    return options;
}
