#include "core/diag/logrecorder.h"

#include "core/platform/isotime.h"

#include <QDateTime>

LogRecorder::LogRecorder(QObject *parent)
    : QObject(parent)
{
    m_flushTimer.setInterval(FlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogRecorder::flush);
}

LogRecorder::~LogRecorder()
{
    if (isRecording())
        stop();
}

bool LogRecorder::start(const QString &path, QString *error)
{
    if (isRecording())
        stop();
    m_file.setFileName(path);
    // Appended, so that a shift recorded in parts stays one file, and never
    // truncated: what an earlier recording kept is evidence too.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    m_pending = "# recording started " + isoTimeWithOffset(QDateTime::currentDateTime()) + '\n';
    // A file that takes not even this line is said by the caller, at once.
    if (!writePending()) {
        if (error)
            *error = m_file.errorString();
        m_pending.clear();
        m_file.close();
        return false;
    }
    m_flushTimer.start();
    return true;
}

void LogRecorder::stop()
{
    if (!isRecording())
        return;
    append(QStringLiteral("# recording stopped ")
           + QString::fromLatin1(isoTimeWithOffset(QDateTime::currentDateTime())));
    if (flush())
        m_file.close();
    m_flushTimer.stop();
}

void LogRecorder::append(const QString &lines)
{
    if (!isRecording())
        return;
    m_pending += lines.toUtf8();
    m_pending += '\n';
    if (m_pending.size() >= FlushBytes)
        flush();
}

bool LogRecorder::flush()
{
    if (!isRecording())
        return false;
    if (m_pending.isEmpty())
        return true;
    if (!writePending()) {
        fail(m_file.errorString());
        return false;
    }
    return true;
}

bool LogRecorder::writePending()
{
    // QFile buffers too: only its flush shows whether the bytes reached
    // the file system (a full disk answers there, not at write).
    if (m_file.write(m_pending) != m_pending.size() || !m_file.flush())
        return false;
    m_pending.clear();
    return true;
}

void LogRecorder::fail(const QString &why)
{
    const QString path = m_file.fileName();
    m_flushTimer.stop();
    m_pending.clear();
    m_file.close();
    Q_EMIT failed(QStringLiteral("The log can no longer be recorded to %1 (%2); recording stopped.").arg(path, why));
}
