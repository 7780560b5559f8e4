#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// The traffic log of the "Communication" page: hex lines of what went over
// the link, at most LineLimit of them, the oldest going first, with a
// context menu that saves them.
class TrafficLog final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficLog)
public:
    static constexpr int LineLimit = 50000;

    explicit TrafficLog(QWidget *parent = nullptr);

    // Shown with the other lines of this pass of the event loop.
    void appendLine(const QString &line);
    // Shows what waits now.
    void flush();

    // Asks for a file and writes the lines to it; writeTo does it for a path
    // chosen already. False, with a box, when it cannot.
    void saveAs();
    bool writeTo(const QString &path);

private:
    QStringList m_pending;
    bool m_flushPosted = false;
};
