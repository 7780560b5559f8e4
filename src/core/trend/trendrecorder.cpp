/*
 * Collects CSV rows in m_buffer and appends them to the file from flush(), which the timer and
 * stop() call. The open file is the recording state: without it add() and stop() do nothing. A
 * failed write ends the recording.
 */
#include "core/trend/trendrecorder.h"

TrendRecorder::TrendRecorder(QObject *parent)
    : QObject(parent)
{
    m_flushTimer.setInterval(FlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { flush(); });
}

TrendRecorder::~TrendRecorder()
{
    stop();
}

bool TrendRecorder::start(const QString &path, QString *error)
{
    // Must precede setFileName(), so that rows still buffered go to the previous file.
    stop();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    m_path = path;
    m_rows = 0;
    m_buffer.clear();
    if (m_file.size() == 0) {
        const QByteArray header = csvHeader();
        if (m_file.write(header) != header.size() || !m_file.flush()) {
            if (error)
                *error = m_file.errorString();
            m_file.close();
            return false;
        }
    }
    m_flushTimer.start();
    return true;
}

void TrendRecorder::stop()
{
    if (!m_file.isOpen())
        return;
    m_flushTimer.stop();
    flush();
    m_file.close();
}

void TrendRecorder::add(const TrendSample &sample)
{
    if (!m_file.isOpen())
        return;
    m_buffer += csvRow(sample);
    // Counts rows accepted, including those still in the buffer.
    ++m_rows;
}

bool TrendRecorder::flush()
{
    if (!m_file.isOpen() || m_buffer.isEmpty())
        return m_file.isOpen();
    const bool written = m_file.write(m_buffer) == m_buffer.size() && m_file.flush();
    m_buffer.clear();
    if (written)
        return true;
    // Read before close(), which clears the error text. Closing before the signal lets a receiver
    // see recording() as false.
    const QString why = m_file.errorString();
    m_flushTimer.stop();
    m_file.close();
    Q_EMIT failed(why);
    return false;
}
