#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// korvane-sim as a child process on a free loopback port.
class SimProcess
{
public:
    ~SimProcess() { stop(); }

    // port 0 picks a free one; the chosen port is read from the simulator.
    bool start(const QStringList &options, quint16 port = 0)
    {
        m_log.clear();
        m_process.setProgram(QStringLiteral(KORVANE_SIM_PATH));
        m_process.setArguments(QStringList{QStringLiteral("--port"), QString::number(port)} + options);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        const QRegularExpression listening(QStringLiteral("^listening .*:(\\d+)$"),
                                           QRegularExpression::MultilineOption);
        return QTest::qWaitFor([&] {
            m_log += QString::fromLocal8Bit(m_process.readAllStandardOutput());
            const auto match = listening.match(m_log);
            if (match.hasMatch())
                m_port = quint16(match.captured(1).toUInt());
            return match.hasMatch();
        }, 10000);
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

private:
    QProcess m_process;
    QString m_log;
    quint16 m_port = 0;
};
