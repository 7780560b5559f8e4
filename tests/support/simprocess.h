#pragma once

#include "support/testpaths.h"

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTime>

// korvane-sim as a child process on a free loopback port.
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    // port 0 picks a free one; the chosen port is read from the simulator.
    bool start(const QStringList &options, quint16 port = 0)
    {
        m_log.clear();
        m_errors.clear();
        m_process.setProgram(TestPaths::simulator());
        m_process.setArguments(QStringList{QStringLiteral("--port"), QString::number(port)} + options);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        const QRegularExpression listening(QStringLiteral("^listening .*:(\\d+)$"),
                                           QRegularExpression::MultilineOption);
        return QTest::qWaitFor(
            [&] {
                m_log += QString::fromLocal8Bit(m_process.readAllStandardOutput());
                const auto match = listening.match(m_log);
                if (match.hasMatch())
                    m_port = quint16(match.captured(1).toUInt());
                return match.hasMatch();
            },
            10000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    quint16 port() const { return m_port; }

    // Everything the simulator printed so far (one line per request with --verbose).
    QString log()
    {
        m_log += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return m_log;
    }

    // Connection events and complaints (stderr).
    QString errors()
    {
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_errors;
    }
    int connectionsAccepted() { return int(errors().count(QStringLiteral(" connected\n"))); }

    // The request lines of --verbose that contain filter, in arrival order.
    QStringList requests(const QString &filter = QString())
    {
        QStringList out;
        const QStringList lines = log().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            if (requestTime(line).isValid() && line.contains(filter))
                out.append(line);
        return out;
    }

    // The simulator's own clock reading at the head of a request line.
    static QTime requestTime(const QString &line)
    {
        return line.size() > 12 && line.at(12) == QLatin1Char(' ')
                   ? QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz"))
                   : QTime();
    }

    // A free loopback port for a simulator that is started later.
    static quint16 freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_log;
    QString m_errors;
    quint16 m_port = 0;
};

// Milliseconds from one time of day to another, across midnight too.
inline int msBetween(const QTime &from, const QTime &to)
{
    int ms = from.msecsTo(to);
    if (ms < -12 * 3600 * 1000)
        ms += 24 * 3600 * 1000;
    return ms;
}

// The requests of sim's log that match filter and reached it at or after since.
inline QStringList requestsSince(SimProcess &sim, const QString &filter, const QTime &since)
{
    QStringList out;
    const QStringList lines = sim.requests(filter);
    for (const QString &line : lines)
        if (msBetween(since, SimProcess::requestTime(line)) >= 0)
            out.append(line);
    return out;
}
