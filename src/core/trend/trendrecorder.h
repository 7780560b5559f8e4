#pragma once

#include "core/trend/trendlogic.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

// Appends one CSV row per live answer to a file until stopped. Rows go
// through a buffer that is written at least once a second, so that a crash
// loses at most the last second.
class TrendRecorder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrendRecorder)
public:
    static constexpr int FlushIntervalMs = 1000;

    explicit TrendRecorder(QObject *parent = nullptr);
    ~TrendRecorder() override;

    // Opens path for appending; a new or empty file gets the header line.
    // False, with the reason, when it cannot be opened.
    bool start(const QString &path, QString *error);
    void stop();
    bool recording() const { return m_file.isOpen(); }
    void add(const TrendSample &sample);

    qint64 rows() const { return m_rows; }
    QString path() const { return m_path; }

Q_SIGNALS:
    // The file could not be written; recording has stopped.
    void failed(const QString &why);

private:
    bool flush();

    QFile m_file;
    QString m_path;
    QByteArray m_buffer;
    QTimer m_flushTimer;
    qint64 m_rows = 0;
};
