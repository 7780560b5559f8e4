#include "gui/automation/automation.h"

#include "core/automation/automationcommand.h"
#include "gui/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>

#include <sys/stat.h>

namespace {
using Verb = AutomationCommand::Verb;

QString ok()
{
    return QStringLiteral("ok");
}

QString okValue(const QString &value)
{
    // An empty value is a bare "ok", not one with a blank that a line-based
    // reader may or may not keep.
    if (value.isEmpty())
        return ok();
    return QStringLiteral("ok ") + escapeAutomationValue(value);
}

QString refuse(const QString &reason)
{
    return QStringLiteral("error ") + escapeAutomationValue(reason);
}

// "DialogForm1/edbxValue": the names of ancestors, outermost first, then the
// widget's own; every dialog has an edit of the same name.
bool matchesPath(const QWidget *widget, const QStringList &path)
{
    if (widget->objectName() != path.constLast())
        return false;
    qsizetype next = path.size() - 2;
    for (const QWidget *up = widget->parentWidget(); up && next >= 0; up = up->parentWidget()) {
        if (up->objectName() == path.at(next))
            --next;
    }
    return next < 0;
}

// Several widgets may share a name (a page built twice, a dialog made and
// hidden again); the one the operator can see is the one meant.
QWidget *findWidget(const QString &name)
{
    QWidget *first = nullptr;
    const QStringList path = name.split(QLatin1Char('/'));
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (!matchesPath(widget, path))
            continue;
        if (widget->isVisible())
            return widget;
        if (!first)
            first = widget;
    }
    return first;
}

// A menu item is a QAction, which allWidgets() does not list: the actions
// live under the windows (the menus are children of theirs). The window it
// was found under comes along, to tell whether a modal window is in the way.
// As with widgets, an action of a window on show is preferred.
QAction *findAction(const QString &name, QWidget **window)
{
    QAction *first = nullptr;
    QWidget *firstWindow = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *top : windows) {
        const QList<QAction *> actions = top->findChildren<QAction *>(name);
        if (actions.isEmpty())
            continue;
        if (top->isVisible()) {
            *window = top;
            return actions.constFirst();
        }
        if (!first) {
            first = actions.constFirst();
            firstWindow = top;
        }
    }
    *window = firstWindow;
    return first;
}

// From the event loop, and not at all once the widget is gone.
template <typename Widget, typename Action> void later(Widget *widget, Action action)
{
    QMetaObject::invokeMethod(
        widget, [widget, action] { action(widget); }, Qt::QueuedConnection);
}

// Typed keys go the way the keyboard's do, through the application's event
// filters and the widget's own handlers.
void postKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

void focus(QWidget *widget)
{
    widget->window()->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
}

QString keyText(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Escape: return QString(QChar(0x1b));
    case Qt::Key_Backspace: return QString(QChar(0x08));
    case Qt::Key_Tab: return QStringLiteral("\t");
    default: break;
    }
    return QString();
}

QWidget *parentWindow(QWidget *window)
{
    return window->parentWidget() ? window->parentWidget()->window() : nullptr;
}

// The modal window that keeps the operator away from widget, if any: an
// application-modal one blocks every window but itself and those it opened,
// a window-modal one only the windows it was opened from.
QWidget *blockedBy(QWidget *widget)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return nullptr;
    for (QWidget *window = widget->window(); window; window = parentWindow(window)) {
        if (window == modal)
            return nullptr;
    }
    if (modal->windowModality() != Qt::WindowModal)
        return modal;
    for (QWidget *window = parentWindow(modal); window; window = parentWindow(window)) {
        if (window == widget->window())
            return modal;
    }
    return nullptr;
}

enum class PathHolds { Nothing, Socket, Other };

PathHolds whatPathHolds(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return PathHolds::Nothing;
    return S_ISSOCK(status.st_mode) ? PathHolds::Socket : PathHolds::Other;
}
} // namespace

Automation::Automation(QObject *parent)
    : QObject(parent)
{
}

Automation::~Automation() = default;

bool Automation::listenFromEnvironment(QString *error)
{
    const QString path = qEnvironmentVariable(EnvironmentVariable);
    if (path.isEmpty())
        return true;
    return listen(path, error);
}

bool Automation::listen(const QString &path, QString *error)
{
    switch (whatPathHolds(path)) {
    case PathHolds::Nothing: break;
    case PathHolds::Other:
        // The server would put its socket in the file's place.
        if (error)
            *error = QStringLiteral("%1 is there already and is no socket").arg(path);
        return false;
    case PathHolds::Socket: {
        // Left by a program that did not end normally, unless one still
        // listens there: that one keeps it.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            if (error)
                *error = QStringLiteral("another program listens at %1").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
        break;
    }
    }
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &Automation::acceptConnections);
    }
    if (!m_server->listen(path)) {
        if (error)
            *error = QStringLiteral("cannot listen at %1: %2").arg(path, m_server->errorString());
        return false;
    }
    return true;
}

bool Automation::isListening() const
{
    return m_server && m_server->isListening();
}

void Automation::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommands(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readCommands(socket);
    }
}

void Automation::readCommands(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine();
        line.chop(1);
        socket->write(execute(QString::fromUtf8(line)).toUtf8() + '\n');
    }
    if (socket->bytesAvailable() > LineLimit) {
        socket->write(refuse(QStringLiteral("line longer than %1 bytes").arg(LineLimit)).toUtf8() + '\n');
        socket->flush();
        socket->disconnectFromServer();
        return;
    }
    // Now, not at the next pass of the loop: a quit may end the program first.
    socket->flush();
}

QString Automation::execute(const QString &line)
{
    const AutomationCommand command = parseAutomationCommand(line);
    switch (command.verb) {
    case Verb::Invalid: return refuse(command.error);
    case Verb::Minimize:
    case Verb::Restore:
    case Verb::Quit: {
        QWidget *mainWindow = findWidget(QStringLiteral("MainForm"));
        if (!mainWindow)
            return refuse(QStringLiteral("there is no main window"));
        return act(command, mainWindow);
    }
    case Verb::Trigger: return trigger(command);
    default: break;
    }
    QWidget *widget = findWidget(command.name);
    if (!widget)
        return refuse(QStringLiteral("no widget named \"%1\"").arg(command.name));
    if (command.verb == Verb::Text || command.verb == Verb::Tip || command.verb == Verb::Visible)
        return query(command, widget);
    // What the operator cannot reach, a test must not reach either.
    if (!widget->isVisible())
        return refuse(QStringLiteral("\"%1\" is hidden").arg(command.name));
    if (!widget->isEnabled())
        return refuse(QStringLiteral("\"%1\" is disabled").arg(command.name));
    if (QWidget *modal = blockedBy(widget))
        return refuse(
            QStringLiteral("\"%1\" is behind the open window \"%2\"").arg(command.name, modal->windowTitle()));
    return act(command, widget);
}

QString Automation::trigger(const AutomationCommand &command)
{
    QWidget *window = nullptr;
    QAction *action = findAction(command.name, &window);
    if (!action)
        return refuse(QStringLiteral("no action named \"%1\"").arg(command.name));
    // Neither a menu item put away nor one of a window that is not on show
    // can be picked.
    if (!action->isVisible() || !window->isVisible())
        return refuse(QStringLiteral("\"%1\" is hidden").arg(command.name));
    if (!action->isEnabled())
        return refuse(QStringLiteral("\"%1\" is disabled").arg(command.name));
    // The menu bar of a window behind a modal one does not open.
    if (QWidget *modal = blockedBy(window))
        return refuse(
            QStringLiteral("\"%1\" is behind the open window \"%2\"").arg(command.name, modal->windowTitle()));
    // Queued like a click: an action that opens a modal dialog must answer
    // first, or the test would wait on the dialog and the dialog on the test.
    later(action, [](QAction *a) { a->trigger(); });
    return ok();
}

QString Automation::act(const AutomationCommand &command, QWidget *widget)
{
    const QString &name = command.name;
    switch (command.verb) {
    case Verb::Click: {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (!button)
            return refuse(QStringLiteral("\"%1\" is not a button").arg(name));
        later(button, [](QAbstractButton *b) { b->click(); });
        return ok();
    }
    case Verb::Check: {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (!button || !button->isCheckable())
            return refuse(QStringLiteral("\"%1\" cannot be checked").arg(name));
        const bool wanted = command.number == 1;
        // Decided when the click runs: a click queued before may change it.
        later(button, [wanted](QAbstractButton *b) {
            if (b->isChecked() != wanted)
                b->click();
        });
        return ok();
    }
    case Verb::Type: {
        focus(widget);
        const QList<uint> codePoints = command.argument.toUcs4();
        for (const uint codePoint : codePoints) {
            const auto character = static_cast<char32_t>(codePoint);
            // A character key's code is its upper-case letter, as the keyboard reports it.
            postKey(widget, int(QChar::toUpper(character)), Qt::NoModifier, QString::fromUcs4(&character, 1));
        }
        return ok();
    }
    case Verb::Key:
        focus(widget);
        postKey(widget, command.key, command.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier,
                keyText(command.key));
        return ok();
    case Verb::Clear: {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        if (!edit)
            return refuse(QStringLiteral("\"%1\" is not a line edit").arg(name));
        later(edit, [](QLineEdit *e) { e->clear(); });
        return ok();
    }
    case Verb::Tab: {
        auto *pages = qobject_cast<QTabWidget *>(widget);
        if (!pages)
            return refuse(QStringLiteral("\"%1\" is not a tab widget").arg(name));
        const int index = command.number;
        if (index >= pages->count())
            return refuse(QStringLiteral("\"%1\" has %2 pages, no page %3").arg(name).arg(pages->count()).arg(index));
        if (!pages->isTabEnabled(index))
            return refuse(QStringLiteral("page %1 of \"%2\" is disabled").arg(index).arg(name));
        later(pages, [index](QTabWidget *p) { p->setCurrentIndex(index); });
        return ok();
    }
    case Verb::Select: {
        auto *combo = qobject_cast<QComboBox *>(widget);
        if (!combo)
            return refuse(QStringLiteral("\"%1\" is not a combo box").arg(name));
        const int index = command.number;
        if (index >= combo->count())
            return refuse(QStringLiteral("\"%1\" has %2 items, no item %3").arg(name).arg(combo->count()).arg(index));
        // A pick of the operator's says so as well; setting the index alone does not.
        later(combo, [index](QComboBox *c) {
            c->setCurrentIndex(index);
            Q_EMIT c->activated(index);
            Q_EMIT c->textActivated(c->itemText(index));
        });
        return ok();
    }
    case Verb::Minimize: later(widget, [](QWidget *w) { w->showMinimized(); }); return ok();
    case Verb::Restore: later(widget, [](QWidget *w) { w->showNormal(); }); return ok();
    case Verb::Quit:
        later(widget, [](QWidget *w) {
            if (auto *form = qobject_cast<MainWindow *>(w))
                form->fileExit();
            else
                w->close();
        });
        return ok();
    case Verb::Text:
    case Verb::Tip:
    case Verb::Visible: return query(command, widget);
    case Verb::Trigger: return trigger(command);
    case Verb::Invalid: break;
    }
    return refuse(command.error);
}

QString Automation::query(const AutomationCommand &command, QWidget *widget)
{
    if (command.verb == Verb::Visible)
        return okValue(widget->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    // What a widget says of itself under the pointer: stale values say since when.
    if (command.verb == Verb::Tip)
        return okValue(widget->toolTip());
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return okValue(edit->text());
    if (auto *label = qobject_cast<QLabel *>(widget))
        return okValue(label->text());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return okValue(button->text());
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return okValue(combo->currentText());
    if (auto *log = qobject_cast<QPlainTextEdit *>(widget))
        return okValue(log->toPlainText());
    if (widget->isWindow())
        return okValue(widget->windowTitle());
    return refuse(QStringLiteral("\"%1\" has no text").arg(command.name));
}
