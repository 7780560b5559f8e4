#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QString>
#include <QTest>

#include <utility>

// The test's end of the program's automation socket: one command line out,
// one answer line back. It blocks while it waits, so the program must be
// another process.
class AutomationClient
{
public:
    explicit AutomationClient(QString path)
        : m_path(std::move(path))
    {
    }

    // Tries until the program listens: it starts listening only once its
    // window is up, which a busy machine may take a while to get to.
    bool connectToProgram(int ceilingMs = 30000)
    {
        return QTest::qWaitFor(
            [this] {
                if (m_socket.state() == QLocalSocket::ConnectedState)
                    return true;
                m_socket.abort();
                m_socket.connectToServer(m_path);
                return m_socket.waitForConnected(1000);
            },
            ceilingMs);
    }

    bool connected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    // The answer without its line end; a null string when none came within
    // the ceiling or the program went away.
    QString command(const QString &line, int ceilingMs = 20000)
    {
        if (!connected())
            return QString();
        m_socket.write(line.toUtf8() + '\n');
        if (!m_socket.waitForBytesWritten(ceilingMs) && m_socket.bytesToWrite() > 0)
            return QString();
        QElapsedTimer waited;
        waited.start();
        while (!m_socket.canReadLine()) {
            const int left = ceilingMs - int(waited.elapsed());
            if (left <= 0 || !m_socket.waitForReadyRead(left))
                return QString();
        }
        QByteArray answer = m_socket.readLine();
        answer.chop(1);
        return QString::fromUtf8(answer);
    }

private:
    QString m_path;
    QLocalSocket m_socket;
};
