#pragma once

#include <QString>
#include <QStringList>

// Where "Korvane.conf" is looked for, in order: the working directory, as
// always; then, for a program started from the desktop menu in the home
// folder, the user's configuration folder and the system-wide ones, each
// with a folder "Korvane" (configLocations as the platform lists them, the
// user's first).
QStringList configSearchFolders(const QString &workingDirectory, const QStringList &configLocations);

// The path of the file in the first folder where something of that name
// exists, or an empty text when there is none. A file that is there but
// cannot be read is still the one chosen: its reader says what is wrong,
// rather than another file being taken silently.
QString findConfigFile(const QStringList &folders, const QString &fileName);

// The folders searched, for a message that says where the file was missing.
QString describeSearch(const QStringList &folders);

// Where the installed program keeps its example configuration; fixed when
// the program is built, from the prefix it is built for.
QString installedExampleConfig();

// The message for a start-up that found no configuration: the file's name,
// the folders searched, and how to make the example (wherever it is) the
// user's own configuration in userFolder. Says so when there is no example
// either.
QString missingConfigMessage(const QString &fileName, const QStringList &folders, const QString &userFolder,
                             const QString &example);
