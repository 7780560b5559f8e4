#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Splits the bytes of the configuration file into lines: CR LF, lone CR and
// lone LF end a line, NUL ends the text, no empty line after a final line end.
// Bytes are taken as Latin-1 so that every one survives.
QStringList splitConfigText(const QByteArray &bytes);

// Holds the lines of "Korvane.conf", read once at start-up.
class TModConf final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TModConf)
public:
    static constexpr const char *FileName = "Korvane.conf";

    explicit TModConf(QObject *owner = nullptr);

    // Reads the file whole; false with a readable reason when it cannot be opened.
    bool load(const QString &path, QString *error);

    QStringList Lines;

    int count() const { return Lines.size(); }
    QString line(int index) const { return Lines.at(index); }
    int indexOfHeader(const QString &header) const;
};

extern TModConf *ModConf;
