#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// The text of the configuration file. It is one byte per character in the
// 8-bit code page such files are written in (Windows-1252); a file that is
// valid UTF-8 and holds non-ASCII bytes was saved by an editor here and is
// read as UTF-8. A UTF-8 byte-order mark at the start is skipped, and NUL
// ends the text.
QString decodeConfigText(const QByteArray &bytes);

// Splits the configuration file into lines of decoded text: CR LF, lone CR
// and lone LF end a line, no empty line after a final line end.
QStringList splitConfigText(const QByteArray &bytes);

// Holds the lines of "Korvane.conf", read once at start-up.
class Configuration final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Configuration)
public:
    static constexpr const char *FileName = "Korvane.conf";

    explicit Configuration(QObject *owner = nullptr);

    // Reads the file whole; false with a readable reason when it cannot be opened.
    bool load(const QString &path, QString *error);

    const QStringList &lines() const { return m_lines; }
    // For a configuration made in code rather than read.
    void setLines(const QStringList &lines) { m_lines = lines; }

    int count() const { return int(m_lines.size()); }
    QString line(int index) const { return m_lines.at(index); }
    int indexOfHeader(const QString &header) const;

private:
    QStringList m_lines;
};
