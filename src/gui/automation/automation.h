#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

struct AutomationCommand;

// A local socket through which a test drives the running program as an
// operator would, one command a line (core/automation/automationcommand.h names them),
// one answer a line: "ok", "ok <value>" or "error <reason>". Off unless
// KORVANE_AUTOMATION_SOCKET names where to listen.
//
// What changes the window is queued and runs from the event loop, as a
// click of the operator would, not inside the socket's read handler: a
// dialog it opens runs its own loop, which serves the socket in turn. The
// answer says the action was queued, not that it has had its effect.
//
// Widgets are found by objectName among all widgets; a visible one is
// preferred. Acting on a widget an operator could not reach (hidden,
// disabled, or behind a modal window) is refused; looking at it is not.
// trigger finds a menu item's action by objectName among the actions of the
// top-level windows, refused on the same grounds.
// minimize, restore and quit act on the window named "MainForm" as the
// window manager would, whatever is open over it.
class Automation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Automation)
public:
    static constexpr const char *EnvironmentVariable = "KORVANE_AUTOMATION_SOCKET";
    // A line longer than this is not a command; the connection is closed.
    static constexpr int LineLimit = 64 * 1024;

    explicit Automation(QObject *parent = nullptr);
    ~Automation() override;

    // Listens where the environment says. False, with the reason, when it
    // names a place that cannot be listened at; true when it names none, and
    // then nothing listens.
    bool listenFromEnvironment(QString *error);
    // A stale socket file at path is removed first. Only this user may connect.
    bool listen(const QString &path, QString *error);
    bool isListening() const;

    // One command line without its line end, and its answer line.
    QString execute(const QString &line);

private:
    void acceptConnections();
    void readCommands(QLocalSocket *socket);
    QString act(const AutomationCommand &command, QWidget *widget);
    QString trigger(const AutomationCommand &command);
    QString query(const AutomationCommand &command, QWidget *widget);

    QLocalServer *m_server = nullptr;
};
