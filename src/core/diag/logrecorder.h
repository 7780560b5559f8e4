#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

// Appends the log's lines to a file as they happen, so that a whole shift
// can be kept beyond what the window holds. Lines wait in memory for at most
// a second (or until enough of them gather); a write that fails stops the
// recording and says why, once.
class LogRecorder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogRecorder)
public:
    static constexpr int FlushIntervalMs = 1000;
    // Written at once beyond this, rather than at the next flush.
    static constexpr qsizetype FlushBytes = qsizetype(64) * 1024;

    explicit LogRecorder(QObject *parent = nullptr);
    ~LogRecorder() override;

    // Opens path for appending (made when missing) and writes a line that
    // says from when; false, with the reason in *error, when it cannot.
    bool start(const QString &path, QString *error = nullptr);
    // Writes what waits, a closing line, and closes the file.
    void stop();
    bool isRecording() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }

    // Lines without their end; a text of several lines is kept as it is.
    void append(const QString &lines);
    // Writes what waits now; false once a write failed.
    bool flush();

Q_SIGNALS:
    // The recording stopped because the file could not be written.
    void failed(const QString &why);

private:
    void fail(const QString &why);
    bool writePending();

    QFile m_file;
    QByteArray m_pending;
    QTimer m_flushTimer;
};
