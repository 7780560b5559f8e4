#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// What a korvane-cli command line asks for.
struct CliOptions
{
    enum class Command { None, Help, Version, Save, Compare, Restore, Copy };

    Command command = Command::None;
    int module = -1;
    QVector<int> modules;
    QString file;
    QString gateway; // empty: the address the program remembers
    QString config;  // empty: the program's own search for the file
    bool json = false;
    bool dryRun = false;
    bool verbose = false;
    // Why the line cannot be run; empty when it can.
    QString error;
};

// Reads arguments (the program's name first). An unknown command or option,
// a missing or extra argument, a module out of 0..63 or an option another
// command takes sets error.
CliOptions parseCliArguments(const QStringList &arguments);

QString cliUsage();
