#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the program. Decided before the window
// toolkit starts, so that --help and --version work without a display.
struct CommandLineRequest
{
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    // What to print: the help or version text (standard output), or why the
    // command line was refused (standard error).
    QString text;
    // --record-log FILE: the traffic log is recorded to FILE from the start,
    // appended; --record-polls: with the polls.
    QString recordLogPath;
    bool recordPolls = false;
};

// arguments as main received them, the program's name first. The toolkit's
// own options (-platform, -style, -geometry and the like) pass through.
CommandLineRequest parseCommandLine(const QStringList &arguments, const QString &version);
