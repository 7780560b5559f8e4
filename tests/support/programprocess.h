/*
 * Runs the program in a temporary directory and ends it again. The constructor writes the address
 * store and a default configuration, start() builds an environment pointing at them, and stop() or
 * the destructor shuts the process down. Calls to setAutomation() take effect at the next start(),
 * because the environment is assembled there.
 */
#pragma once

#include "core/settings/addressstore.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The korvane executable as a process of its own, headless, with its real
// pauses and timers: its own working directory with a configuration, its own
// address store saying 127.0.0.1, and the gateway port it is told.
class ProgramProcess
{
public:
    ProgramProcess()
    {
        // QFile does not create missing directories, so this one has to exist before the store is
        // opened.
        QDir(m_dir.path()).mkpath(QStringLiteral("registry"));
        QFile store(m_dir.filePath(QStringLiteral("registry/local-machine.reg")));
        if (store.open(QIODevice::WriteOnly))
            store.write(AddressStore::storeFileText("127.0.0.1"));
        writeConfig("Sheet Standard\nitem 'Capacity'\nitem 'Resolution'\n");
    }
    // Stopping here comes before the members are destroyed, so the directory is not removed under
    // a running program.
    ~ProgramProcess() { stop(); }

    void writeConfig(const QByteArray &text)
    {
        QFile file(m_dir.filePath(QStringLiteral("Korvane.conf")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }

    bool start(quint16 gatewayPort, const QStringList &arguments = {})
    {
        // Starts from the test's own environment, so whatever is not overridden below is
        // inherited.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
        env.insert(QStringLiteral("KORVANE_REGISTRY_DIR"), m_dir.filePath(QStringLiteral("registry")));
        env.insert(QStringLiteral("KORVANE_GATEWAY_PORT"), QString::number(gatewayPort));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("user-config")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_dir.filePath(QStringLiteral("system-config")));
        // The removal matters because the copied environment may already carry this variable.
        if (m_automation)
            env.insert(QStringLiteral("KORVANE_AUTOMATION_SOCKET"), automationSocket());
        else
            env.remove(QStringLiteral("KORVANE_AUTOMATION_SOCKET"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setProgram(TestPaths::program());
        m_process.setArguments(arguments);
        m_process.start();
        // True means the process has launched, not that its window or socket is ready;
        // AutomationClient::connectToProgram() retries for that reason.
        return m_process.waitForStarted(10000);
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // The program gets ten seconds to end by itself before it is killed; the last wait
        // collects the killed process.
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    QString output()
    {
        // Reading drains both channels, so each call returns only what came since the previous
        // one, standard output ahead of standard error whatever order they were written in.
        return QString::fromLocal8Bit(m_process.readAllStandardOutput() + m_process.readAllStandardError());
    }
    QString directory() const { return m_dir.path(); }
    // Where the program listens for a test's commands (support/automationclient.h).
    QString automationSocket() const { return m_dir.filePath(QStringLiteral("automation.sock")); }
    // Off, the program is started without being told where to listen.
    void setAutomation(bool on) { m_automation = on; }
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_automation = true;
};
