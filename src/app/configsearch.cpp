/*
 * Turns the working directory and the configuration locations into one ordered folder list, which
 * is searched front to back, so the earliest folder holding the file wins.
 */
#include "app/configsearch.h"

#include <QDir>
#include <QFileInfo>

QStringList configSearchFolders(const QString &workingDirectory, const QStringList &configLocations)
{
    QStringList folders{QDir::cleanPath(workingDirectory)};
    for (const QString &location : configLocations) {
        if (location.isEmpty())
            continue;
        // Cleaned before the comparison, so /etc/xdg and /etc/xdg/ give one entry, not two.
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
        if (QFileInfo::exists(path))
            return path;
    }
    // An empty path means not found, which Application::start() tests for.
    return QString();
}

QString describeSearch(const QStringList &folders)
{
    QString text;
    for (int i = 0; i < folders.size(); ++i)
        text += QStringLiteral("\n  %1. %2").arg(i + 1).arg(QDir::toNativeSeparators(folders.at(i)));
    return text;
}
