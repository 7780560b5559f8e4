/*
 * Reads a configuration file whole, cuts its bytes into lines and keeps them for lookup by index
 * or header. A load replaces the earlier lines; a failed one leaves none and gives the reason in
 * words.
 */
#include "config/modconf.h"

#include "config/confgrammar.h"

#include <QFile>
#include <QFileInfo>

QStringList splitConfigText(const QByteArray &bytes)
{
    QByteArray text = bytes;
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);

    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        const char c = text.at(i);
        // Two line ends in a row give an empty line, so line numbers match the file: "a", LF, CR,
        // "b" becomes three lines.
        if (c == '\r' || c == '\n') {
            lines.append(QString::fromLatin1(text.constData() + start, i - start));
            // Only CR LF is one line end; LF CR is two.
            if (c == '\r' && i + 1 < size && text.at(i + 1) == '\n')
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size)
        lines.append(QString::fromLatin1(text.constData() + start, size - start));
    return lines;
}

TModConf *ModConf = nullptr;

TModConf::TModConf(QObject *owner)
    : QObject(owner)
{
}

bool TModConf::load(const QString &path, QString *error)
{
    // A failed load must not leave the lines of an earlier file behind.
    Lines.clear();

    const QFileInfo info(path);
    // The absolute path goes into the message, so that a relative one shows where it was looked
    // for.
    const QString shown = info.absoluteFilePath();
    QString reason;
    // Checked before opening, so that these two cases get plain words instead of the system's
    // error text.
    if (!info.exists()) {
        reason = QStringLiteral("the file does not exist");
    } else if (info.isDir()) {
        reason = QStringLiteral("it is a folder, not a file");
    } else {
        QFile file(shown);
        if (file.open(QIODevice::ReadOnly)) {
            Lines = splitConfigText(file.readAll());
            return true;
        }
        reason = QStringLiteral("the file is not readable (%1)").arg(file.errorString());
    }
    if (error)
        *error = QStringLiteral("Cannot open configuration file \"%1\": %2.").arg(shown, reason);
    return false;
}

int TModConf::indexOfHeader(const QString &header) const
{
    // The leading :: is needed: the member of the same name hides the free function.
    return ::indexOfHeader(Lines, header);
}
