/*
 * Lists the folders that may hold the configuration, picks the first one that does, and words the
 * message for when none does. findConfigFile and missingConfigMessage take the folder list in the
 * form configSearchFolders returns it, so the message can name the places in the order they were
 * tried. The message also offers a shell command, for which shellWord quotes the paths.
 */
#include "core/config/configsearch.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#ifndef KORVANE_EXAMPLE_CONFIG
#error "KORVANE_EXAMPLE_CONFIG, the installed example's path, comes from src/app/CMakeLists.txt"
#endif

namespace {
bool isPlainShellWord(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("_./+-,:@%").contains(c);
    });
}

// A path as one word of a command to paste into a shell: the home folder
// written "~", which the user recognises, and quotes only where the shell
// would split or expand the rest.
QString shellWord(const QString &path)
{
    const QString home = QDir::homePath();
    QString lead;
    QString rest = QDir::toNativeSeparators(path);
    // The added slash keeps "/home/user2" from matching a home of "/home/user". The "~/" is kept
    // apart because the shell does not expand it inside quotes.
    if (!home.isEmpty() && home != QLatin1String("/") && rest.startsWith(home + QLatin1Char('/'))) {
        lead = QStringLiteral("~/");
        rest = rest.mid(home.size() + 1);
    }
    if (isPlainShellWord(rest))
        return lead + rest;
    // A single quote cannot stand inside single quotes, so each one closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    rest.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return lead + QLatin1Char('\'') + rest + QLatin1Char('\'');
}
} // namespace

QStringList configSearchFolders(const QString &workingDirectory, const QStringList &configLocations)
{
    QStringList folders{QDir::cleanPath(workingDirectory)};
    for (const QString &location : configLocations) {
        // An empty location would turn into "/Korvane" at the root of the file system.
        if (location.isEmpty())
            continue;
        const QString folder = QDir::cleanPath(location + QLatin1String("/Korvane"));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QString findConfigFile(const QStringList &folders, const QString &fileName)
{
    for (const QString &folder : folders) {
        QString path = QDir(folder).filePath(fileName);
        // A folder of that name counts as found too; Configuration::load has its own reason text
        // for that case.
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString describeSearch(const QStringList &folders)
{
    QString text;
    // The path goes in with the last arg(), so a "%1" inside it is not taken for a place to fill.
    for (int i = 0; i < folders.size(); ++i)
        text += QStringLiteral("\n  %1. %2").arg(i + 1).arg(QDir::toNativeSeparators(folders.at(i)));
    return text;
}

QString installedExampleConfig()
{
    return QStringLiteral(KORVANE_EXAMPLE_CONFIG);
}

QString missingConfigMessage(const QString &fileName, const QStringList &folders, const QString &userFolder,
                             const QString &example)
{
    // Ends without a full stop because both branches below continue the sentence.
    QString text = QStringLiteral("Cannot find the configuration file \"%1\". It was looked for in these "
                                  "folders, in this order:%2\nThere is no built-in configuration")
                       .arg(fileName, describeSearch(folders));
    if (!QFileInfo(example).isFile()) {
        return text
               + QStringLiteral(", and the example that comes with the program is missing too (it belongs in %1).")
                     .arg(QDir::toNativeSeparators(example));
    }
    const QString folder = shellWord(QDir::cleanPath(userFolder));
    return text
           + QStringLiteral(". The program comes with an example:\n  %1\nTo start from it, copy it into your "
                            "configuration folder, then edit it:\n  mkdir -p %2 && cp %3 %2/")
                 .arg(QDir::toNativeSeparators(example), folder, shellWord(example));
}
