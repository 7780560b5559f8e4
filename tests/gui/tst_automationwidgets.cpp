/*
 * Runs the text commands of Automation against a window of plain widgets and checks both the
 * answers and what happens to the widgets. Each row gets a new Automation and a new window from
 * init. Most tests call execute directly, and the later ones go through a local socket. Queries
 * are answered from the widget's present state, whereas an action is answered with "ok" first and
 * carried out once the event loop runs, so its effect has to be waited for. Signals are counted in
 * dynamic properties of the widgets, where probe reads them like built-in ones.
 */
#include "gui/automation/automation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The longest wait in milliseconds. A wait ends as soon as its condition holds, so only a failing
// test takes this long.
constexpr int kWait = 10000;

// Counts a signal in a property of the widget, where a probe can read it.
void countInto(QWidget *widget, const char *property)
{
    // A property never set reads as an invalid QVariant, whose toInt is 0, so the first signal
    // gives 1. A signal that never came leaves the property invalid, and tests compare with
    // QVariant() to show that.
    widget->setProperty(property, widget->property(property).toInt() + 1);
}

// A socket file that nobody listens at, as a program that was killed leaves it.
bool makeStaleSocket(const QString &path)
{
    // Done with plain system calls because QLocalServer removes its socket file when it closes.
    // Here bind creates the file, nobody calls listen, and close leaves the file where it is.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // An equal length is refused as well, to leave room for the terminating zero that the cleared
    // structure supplies.
    if (size_t(name.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

enum class AtPath { Nothing, StaleSocket, RegularFile, LiveServer };
} // namespace
// Lets the enum travel through the QVariants of a data table. It must stand at global scope, hence
// after the namespace is closed.
Q_DECLARE_METATYPE(AtPath)

// The commands against a window of plain widgets in the test's own process:
// what each does to its widget, and what it refuses.
class TestAutomationWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void queriesAnswerAtOnce_data();
    void queriesAnswerAtOnce();
    void actionsTakeEffect_data();
    void actionsTakeEffect();
    void actionsWaitForTheEventLoop();
    void refusesWhatAnOperatorCouldNotDo_data();
    void refusesWhatAnOperatorCouldNotDo();
    void modalWindowKeepsTheOthersOut();
    void triggerAnswersBeforeTheDialogItOpens();
    void socketAnswersLineByLine();
    void overlongLineEndsTheConnection();
    void listensWhereItMay_data();
    void listensWhereItMay();
    void listensOnlyWhenTheEnvironmentSaysWhere();

private:
    QVariant probe(const QString &what) const;

    // Declared before m_automation, so that Automation would be destroyed first, in the same order
    // as cleanup resets them.
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Automation> m_automation;
};

// Qt Test calls this before each data row, so clicks, texts and the current page of one row never
// reach the next.
void TestAutomationWidgets::init()
{
    // Gets no pointer to the window. Widgets are addressed by object name, which is why each one
    // below is given a name.
    m_automation = std::make_unique<Automation>();
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(QStringLiteral("MainForm"));
    m_window->setWindowTitle(QStringLiteral("Automation test"));
    auto *client = new QWidget;
    auto *layout = new QVBoxLayout(client);
    m_window->setCentralWidget(client);

    // Names the widget and puts it into the layout, which hands it to the client widget to own. It
    // returns the plain QWidget, so callers that need more cast it back to the type they have just
    // created.
    auto add = [layout](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        layout->addWidget(widget);
        return widget;
    };
    auto *edit = static_cast<QLineEdit *>(add(new QLineEdit(QStringLiteral("hello")), "edit"));
    connect(edit, &QLineEdit::returnPressed, edit, [edit] { countInto(edit, "returns"); });
    add(new QLineEdit, "other");
    auto *button = static_cast<QPushButton *>(add(new QPushButton(QStringLiteral("Zero")), "button"));
    connect(button, &QPushButton::clicked, button, [button] { countInto(button, "clicks"); });
    auto *box = static_cast<QCheckBox *>(add(new QCheckBox(QStringLiteral("Scan")), "box"));
    // toggled comes only when the state changes, so the count shows whether a second "check box 1"
    // clicked again.
    connect(box, &QCheckBox::toggled, box, [box] { countInto(box, "toggles"); });
    auto *pages = static_cast<QTabWidget *>(add(new QTabWidget, "pages"));
    for (const char *title : {"Communication", "Data", "Service"})
        pages->addTab(new QWidget, QLatin1String(title));
    // The page exists but cannot be chosen, so "tab pages 2" and "tab pages 3" must be refused for
    // different reasons.
    pages->setTabEnabled(2, false);
    auto *combo = static_cast<QComboBox *>(add(new QComboBox, "combo"));
    combo->addItems({QStringLiteral("kg"), QStringLiteral("g"), QStringLiteral("lb")});
    // Starts in the middle, so that selecting 0 or 2 is a change either way.
    combo->setCurrentIndex(1);
    // activated is sent when a user picks an item and not by setCurrentIndex. The property
    // therefore tells a pick from an index that was merely set.
    connect(combo, &QComboBox::activated, combo, [combo](int index) { combo->setProperty("activated", index); });
    add(new QLabel(QStringLiteral("5.00 kg")), "label")->setToolTip(QStringLiteral("a tip"));
    add(new QPlainTextEdit(QStringLiteral("line 1\nline 2")), "log");
    add(new QPushButton(QStringLiteral("Off")), "disabledButton")->setEnabled(false);
    // Hidden explicitly, so showing the window later does not bring it up.
    add(new QPushButton(QStringLiteral("Away")), "hiddenButton")->setVisible(false);
    // The same name twice: the one on show is meant.
    add(new QLineEdit(QStringLiteral("put away")), "twin")->setVisible(false);
    // Created after the hidden twin, so a search that takes the first match by name would find the
    // wrong one.
    add(new QLineEdit(QStringLiteral("on show")), "twin");

    // Menu items are actions, not widgets.
    QMainWindow *window = m_window.get();
    QMenu *menu = window->menuBar()->addMenu(QStringLiteral("&File"));
    menu->setObjectName(QStringLiteral("fileMenu"));
    auto addItem = [menu](const char *name) {
        // The object name doubles as the text of the item.
        QAction *item = menu->addAction(QLatin1String(name));
        item->setObjectName(QLatin1String(name));
        return item;
    };
    connect(addItem("openItem"), &QAction::triggered, window, [window] { countInto(window, "opens"); });
    // Opens a dialog with a loop of its own, as File > Open does.
    connect(addItem("dialogItem"), &QAction::triggered, window, [window] {
        // Counted before the dialog opens, while dialogResult is written only after exec returns.
        // Between the two the dialog is open, and the test of the order relies on that.
        countInto(window, "dialogsOpened");
        QDialog dialog(window);
        dialog.setObjectName(QStringLiteral("fileDialog"));
        dialog.setWindowTitle(QStringLiteral("Open file"));
        auto *accept = new QPushButton(QStringLiteral("Open"), &dialog);
        accept->setObjectName(QStringLiteral("acceptButton"));
        connect(accept, &QPushButton::clicked, &dialog, &QDialog::accept);
        window->setProperty("dialogResult", dialog.exec());
    });
    QAction *disabledItem = addItem("disabledItem");
    disabledItem->setEnabled(false);
    // Connected although it must never run: if a disabled or hidden item were triggered,
    // MainForm.opens would show it.
    connect(disabledItem, &QAction::triggered, window, [window] { countInto(window, "opens"); });
    QAction *hiddenItem = addItem("hiddenItem");
    hiddenItem->setVisible(false);
    connect(hiddenItem, &QAction::triggered, window, [window] { countInto(window, "opens"); });

    m_window->show();
    // Visibility and focus mean something only once the window is on screen, so no command is sent
    // before.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestAutomationWidgets::cleanup()
{
    // Both go now, not at the next init, which would otherwise build a second window with the same
    // names while this one still exists.
    m_automation.reset();
    m_window.reset();
}

// "name.property" of a widget, or "focus": the name of the window's focus widget.
QVariant TestAutomationWidgets::probe(const QString &what) const
{
    if (what == QLatin1String("focus"))
        return m_window->focusWidget() ? m_window->focusWidget()->objectName() : QString();
    // Split at the first dot: "button.clicks" is the property clicks of the widget button.
    const QString name = what.section(QLatin1Char('.'), 0, 0);
    const QByteArray property = what.section(QLatin1Char('.'), 1).toLatin1();
    // findChild looks at descendants only, so the window's own name is tested first.
    QObject *widget = name == m_window->objectName() ? m_window.get() : m_window->findChild<QWidget *>(name);
    // An unknown name gives a text, not an invalid QVariant. A misspelt name can then not pass for
    // a signal that never came.
    return widget ? widget->property(property.constData()) : QVariant(QStringLiteral("<no %1>").arg(name));
}

void TestAutomationWidgets::queriesAnswerAtOnce_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QTest::newRow("text of a line edit") << "text edit"
                                         << "ok hello";
    QTest::newRow("text of a label") << "text label"
                                     << "ok 5.00 kg";
    QTest::newRow("text of a button") << "text button"
                                      << "ok Zero";
    QTest::newRow("text of a check box") << "text box"
                                         << "ok Scan";
    QTest::newRow("current text of a combo box") << "text combo"
                                                 << "ok g";
    // The line break inside the text comes back as a backslash and an n, because a real one would
    // end the answer early for a client that reads by lines.
    QTest::newRow("lines of a log, on one line") << "text log"
                                                 << "ok line 1\\nline 2";
    QTest::newRow("title of a window") << "text MainForm"
                                       << "ok Automation test";
    QTest::newRow("the twin on show") << "text twin"
                                      << "ok on show";
    QTest::newRow("text of a hidden widget") << "text hiddenButton"
                                             << "ok Away";
    QTest::newRow("tip of a widget") << "tip label"
                                     << "ok a tip";
    // An empty result leaves the bare "ok", without a blank after it.
    QTest::newRow("no tip") << "tip edit"
                            << "ok";
    QTest::newRow("visible") << "visible edit"
                             << "ok 1";
    QTest::newRow("hidden") << "visible hiddenButton"
                            << "ok 0";
    QTest::newRow("visible though disabled") << "visible disabledButton"
                                             << "ok 1";
    QTest::newRow("a page has no text") << "text pages"
                                        << "error \"pages\" has no text";
    QTest::newRow("unknown widget") << "visible nothing"
                                    << "error no widget named \"nothing\"";
    // Where names repeat (every dialog has its value edit), the path of
    // ancestors says which.
    QTest::newRow("by path") << "text MainForm/edit"
                             << "ok hello";
    QTest::newRow("by path, the twin on show") << "text MainForm/twin"
                                               << "ok on show";
    // Both names exist, but edit is not below log. The answer repeats the whole path as it was
    // asked for.
    QTest::newRow("by a path that does not lead there") << "text log/edit"
                                                        << "error no widget named \"log/edit\"";
    QTest::newRow("unknown command") << "frob edit"
                                     << "error unknown command \"frob\"";
}

void TestAutomationWidgets::queriesAnswerAtOnce()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);
    // The event loop does not run between the command and its answer, so a query must not depend
    // on it.
    QCOMPARE(m_automation->execute(line), answer);
}

void TestAutomationWidgets::actionsTakeEffect_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("click") << QStringList{QStringLiteral("click button")} << "button.clicks" << QVariant(1);
    QTest::newRow("click twice") << QStringList{QStringLiteral("click button"), QStringLiteral("click button")}
                                 << "button.clicks" << QVariant(2);
    QTest::newRow("check on") << QStringList{QStringLiteral("check box 1")} << "box.checked" << QVariant(true);
    // check sets a state: it clicks only if the box is not in that state yet, so the second line
    // changes nothing.
    QTest::newRow("check on twice clicks once")
        << QStringList{QStringLiteral("check box 1"), QStringLiteral("check box 1")} << "box.toggles" << QVariant(1);
    QTest::newRow("check on and off") << QStringList{QStringLiteral("check box 1"), QStringLiteral("check box 0")}
                                      << "box.checked" << QVariant(false);
    // The box must never have toggled. The click on the button is there as a marker that the
    // earlier line has been dealt with.
    QTest::newRow("check off when off clicks not")
        << QStringList{QStringLiteral("check box 0"), QStringLiteral("click button")} << "box.toggles" << QVariant();
    QTest::newRow("clear") << QStringList{QStringLiteral("clear edit")} << "edit.text" << QVariant(QString());
    // Only the first blank separates the name from the text. The second belongs to the text, which
    // is added to the "hello" already there.
    QTest::newRow("type after the text there")
        << QStringList{QStringLiteral("type edit  x y")} << "edit.text" << QVariant(QStringLiteral("hello x y"));
    // The characters go beyond Latin-1, and the last one takes two UTF-16 units, so text must not
    // be cut or sent unit by unit with halves lost.
    QTest::newRow("type into a cleared edit")
        << QStringList{QStringLiteral("clear edit"),
                       QStringLiteral("type edit Gr\u00fc\u00dfe \u2248 5 \u00b5g \U0001F600")}
        << "edit.text" << QVariant(QStringLiteral("Gr\u00fc\u00dfe \u2248 5 \u00b5g \U0001F600"));
    QTest::newRow("type gives focus") << QStringList{QStringLiteral("type other 1")} << "focus"
                                      << QVariant(QStringLiteral("other"));
    QTest::newRow("key Backspace") << QStringList{QStringLiteral("key edit Backspace")} << "edit.text"
                                   << QVariant(QStringLiteral("hell"));
    QTest::newRow("key Return") << QStringList{QStringLiteral("key edit Return")} << "edit.returns" << QVariant(1);
    QTest::newRow("key Enter") << QStringList{QStringLiteral("key edit Enter")} << "edit.returns" << QVariant(1);
    // Focus moves in the order in which the widgets were created, and other comes right after
    // edit.
    QTest::newRow("key Tab moves the focus on")
        << QStringList{QStringLiteral("key edit Tab")} << "focus" << QVariant(QStringLiteral("other"));
    QTest::newRow("tab") << QStringList{QStringLiteral("tab pages 1")} << "pages.currentIndex" << QVariant(1);
    QTest::newRow("select sets the index")
        << QStringList{QStringLiteral("select combo 2")} << "combo.currentIndex" << QVariant(2);
    QTest::newRow("select says it was picked")
        << QStringList{QStringLiteral("select combo 0")} << "combo.activated" << QVariant(0);
    QTest::newRow("minimize") << QStringList{QStringLiteral("minimize")} << "MainForm.minimized" << QVariant(true);
    QTest::newRow("minimize and restore") << QStringList{QStringLiteral("minimize"), QStringLiteral("restore")}
                                          << "MainForm.minimized" << QVariant(false);
    QTest::newRow("trigger a menu item") << QStringList{QStringLiteral("trigger openItem")} << "MainForm.opens"
                                         << QVariant(1);
    QTest::newRow("trigger twice") << QStringList{QStringLiteral("trigger openItem"),
                                                  QStringLiteral("trigger openItem")}
                                   << "MainForm.opens" << QVariant(2);
    QTest::newRow("quit closes the main window")
        << QStringList{QStringLiteral("quit")} << "MainForm.visible" << QVariant(false);
}

void TestAutomationWidgets::actionsTakeEffect()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, what);
    QFETCH(QVariant, expected);
    // All lines are given before the event loop runs again, so several actions are waiting at once
    // and must take effect in the order they came.
    for (const QString &line : std::as_const(lines))
        QCOMPARE(m_automation->execute(line), QStringLiteral("ok"));
    // An invalid value is also what the property holds at the start. Comparing at once would pass
    // before the command had a chance to do harm.
    if (!expected.isValid()) {
        // Nothing to wait for: the last line's effect shows the ones before have run.
        QTRY_COMPARE_WITH_TIMEOUT(probe(QStringLiteral("button.clicks")), QVariant(1), kWait);
    }
    QTRY_COMPARE_WITH_TIMEOUT(probe(what), expected, kWait);
}

void TestAutomationWidgets::actionsWaitForTheEventLoop()
{
    // A click may open a dialog with a loop of its own; it must not run
    // inside the socket's read handler, so it has not run on the answer.
    QCOMPARE(m_automation->execute(QStringLiteral("click button")), QStringLiteral("ok"));
    QCOMPARE(m_automation->execute(QStringLiteral("type edit !")), QStringLiteral("ok"));
    // Nothing has let the event loop run so far, so both widgets must still be as init left them.
    QCOMPARE(probe(QStringLiteral("button.clicks")), QVariant());
    QCOMPARE(probe(QStringLiteral("edit.text")), QVariant(QStringLiteral("hello")));
    QTRY_COMPARE_WITH_TIMEOUT(probe(QStringLiteral("button.clicks")), QVariant(1), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(probe(QStringLiteral("edit.text")), QVariant(QStringLiteral("hello!")), kWait);
}

void TestAutomationWidgets::refusesWhatAnOperatorCouldNotDo_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QTest::newRow("hidden button") << "click hiddenButton"
                                   << "error \"hiddenButton\" is hidden";
    QTest::newRow("disabled button") << "click disabledButton"
                                     << "error \"disabledButton\" is disabled";
    QTest::newRow("typing into a hidden edit") << "type hiddenButton x"
                                               << "error \"hiddenButton\" is hidden";
    // Pages and items are counted from 0: page 2 is the third and is disabled by init, while page
    // 3 in the next row does not exist.
    QTest::newRow("disabled page") << "tab pages 2"
                                   << "error page 2 of \"pages\" is disabled";
    QTest::newRow("page past the last") << "tab pages 3"
                                        << "error \"pages\" has 3 pages, no page 3";
    QTest::newRow("item past the last") << "select combo 3"
                                        << "error \"combo\" has 3 items, no item 3";
    QTest::newRow("clear a label") << "clear label"
                                   << "error \"label\" is not a line edit";
    QTest::newRow("check a plain button") << "check button 1"
                                          << "error \"button\" cannot be checked";
    QTest::newRow("click a label") << "click label"
                                   << "error \"label\" is not a button";
    QTest::newRow("select on an edit") << "select edit 0"
                                       << "error \"edit\" is not a combo box";
    QTest::newRow("disabled menu item") << "trigger disabledItem"
                                        << "error \"disabledItem\" is disabled";
    QTest::newRow("hidden menu item") << "trigger hiddenItem"
                                      << "error \"hiddenItem\" is hidden";
    QTest::newRow("no such menu item") << "trigger saveItem"
                                       << "error no action named \"saveItem\"";
    // Commands look up their names in separate places: trigger knows only actions and click only
    // widgets. This row and the next cross the two.
    QTest::newRow("a button is no menu item") << "trigger button"
                                              << "error no action named \"button\"";
    QTest::newRow("a menu item is no button") << "click openItem"
                                              << "error no widget named \"openItem\"";
    // Anything but 0 or 1 is refused and not taken for one of them, so the box stays as it was.
    QTest::newRow("bad line") << "check box yes"
                              << "error check needs 0 or 1, not \"yes\"";
}

void TestAutomationWidgets::refusesWhatAnOperatorCouldNotDo()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);
    QCOMPARE(m_automation->execute(line), answer);
    // Nothing was queued: a click after it is the first thing to happen.
    QCOMPARE(m_automation->execute(QStringLiteral("click button")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(probe(QStringLiteral("button.clicks")), QVariant(1), kWait);
    // The values from here on are those that init set up: no toggle, page 0, item 1 and no menu
    // item run.
    QCOMPARE(probe(QStringLiteral("box.toggles")), QVariant());
    QCOMPARE(probe(QStringLiteral("pages.currentIndex")), QVariant(0));
    QCOMPARE(probe(QStringLiteral("combo.currentIndex")), QVariant(1));
    QCOMPARE(probe(QStringLiteral("label.text")), QVariant(QStringLiteral("5.00 kg")));
    QCOMPARE(probe(QStringLiteral("MainForm.opens")), QVariant());
}

void TestAutomationWidgets::modalWindowKeepsTheOthersOut()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Set value"));
    // Application modal but opened with show, not exec. It shuts out the other windows without a
    // loop of its own, so the test can go on below.
    dialog.setWindowModality(Qt::ApplicationModal);
    auto *value = new QLineEdit(&dialog);
    value->setObjectName(QStringLiteral("dialogValue"));
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The answer names the window in the way by its title; this dialog has no object name.
    QCOMPARE(m_automation->execute(QStringLiteral("click button")),
             QStringLiteral("error \"button\" is behind the open window \"Set value\""));
    // Looking is still allowed.
    QCOMPARE(m_automation->execute(QStringLiteral("text edit")), QStringLiteral("ok hello"));
    QCOMPARE(m_automation->execute(QStringLiteral("type dialogValue 12.5")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(value->text(), QStringLiteral("12.5"), kWait);
    // Escape goes from the edit, which does not want it, up to the dialog.
    QCOMPARE(m_automation->execute(QStringLiteral("key dialogValue Escape")), QStringLiteral("ok"));
    // wait runs the event loop, and only there does the queued key reach the dialog.
    QVERIFY(rejected.wait(kWait));
    QVERIFY(!dialog.isVisible());
    // With the dialog closed the same command is accepted again. Only the answer matters here.
    QCOMPARE(m_automation->execute(QStringLiteral("click button")), QStringLiteral("ok"));
}

void TestAutomationWidgets::triggerAnswersBeforeTheDialogItOpens()
{
    // The dialog's loop runs inside the event loop this test waits in, so
    // what is done while it is open is done from a timer, as a client's
    // lines would arrive through the socket in that loop.
    QStringList whileOpen;
    // Declared after whileOpen and so destroyed before it: the timer cannot fire into a list that
    // is gone.
    QTimer operatorHand;
    operatorHand.setInterval(20);
    connect(&operatorHand, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // Acts a single time, and only once the expected dialog is the modal one. Ticks before it
        // opens, and those after the list is filled, do nothing.
        if (!whileOpen.isEmpty() || !modal || modal->objectName() != QLatin1String("fileDialog"))
            return;
        // The first line has to be refused. The second is queued and, once it runs, accepts the
        // dialog and lets exec return.
        whileOpen << m_automation->execute(QStringLiteral("trigger openItem"))
                  << m_automation->execute(QStringLiteral("click fileDialog/acceptButton"));
    });
    operatorHand.start();

    QCOMPARE(m_automation->execute(QStringLiteral("trigger dialogItem")), QStringLiteral("ok"));
    // Answered before the dialog was even opened, let alone closed.
    QCOMPARE(probe(QStringLiteral("MainForm.dialogsOpened")), QVariant());
    QCOMPARE(probe(QStringLiteral("MainForm.dialogResult")), QVariant());
    // The wait starts the event loop, which runs the menu item, which opens the dialog. The timer
    // goes on firing inside the dialog's own loop, where it closes the dialog, and the result is
    // then stored.
    QTRY_COMPARE_WITH_TIMEOUT(probe(QStringLiteral("MainForm.dialogResult")), QVariant(int(QDialog::Accepted)), kWait);
    // While it was open, the menu of the window behind it was out of reach.
    QCOMPARE(whileOpen, QStringList({QStringLiteral("error \"openItem\" is behind the open window \"Open file\""),
                                     QStringLiteral("ok")}));
    QCOMPARE(probe(QStringLiteral("MainForm.dialogsOpened")), QVariant(1));
    QCOMPARE(probe(QStringLiteral("MainForm.opens")), QVariant());
    // And within reach again once it is closed.
    QCOMPARE(m_automation->execute(QStringLiteral("trigger openItem")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(probe(QStringLiteral("MainForm.opens")), QVariant(1), kWait);
}

void TestAutomationWidgets::socketAnswersLineByLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("automation.sock"));
    QString error;
    QVERIFY2(m_automation->listen(path, &error), qPrintable(error));
    QVERIFY(m_automation->isListening());
    // Text outside ASCII, to check that answers go over the socket as UTF-8.
    qobject_cast<QLabel *>(m_window->findChild<QWidget *>(QStringLiteral("label")))
        ->setText(QStringLiteral("\u2248 5 \u00b5g"));

    QLocalSocket client;
    client.connectToServer(path);
    QVERIFY(client.waitForConnected(kWait));
    QStringList answers;
    connect(&client, &QLocalSocket::readyRead, &client, [&] {
        // One readyRead may stand for several lines, so all complete ones are taken. readLine
        // keeps the line break, which is why the expected answers end with it.
        while (client.canReadLine())
            answers.append(QString::fromUtf8(client.readLine()));
    });
    // Two commands in one write, then one split over two writes.
    client.write("text label\nvisible hiddenButton\r\ntext ed");
    // Waiting for both answers first makes sure that "text ed" has gone out alone and is held back
    // as an unfinished line. The \r before the second line break must not become part of the
    // widget's name.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, kWait);
    client.write("it\n");
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, kWait);
    QCOMPARE(answers, QStringList({QStringLiteral("ok \u2248 5 \u00b5g\n"), QStringLiteral("ok 0\n"),
                                   QStringLiteral("ok hello\n")}));
}

void TestAutomationWidgets::overlongLineEndsTheConnection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("automation.sock"));
    QString error;
    QVERIFY2(m_automation->listen(path, &error), qPrintable(error));
    QLocalSocket client;
    client.connectToServer(path);
    QVERIFY(client.waitForConnected(kWait));
    QSignalSpy disconnected(&client, &QLocalSocket::disconnected);
    // No line break is sent, so the limit must apply to an unfinished line. Otherwise the server
    // would go on collecting a line that never ends.
    client.write(QByteArray(Automation::LineLimit + 2, 'x'));
    QVERIFY(disconnected.wait(kWait));
    // The reason is sent before the connection is closed, and the client can still read it
    // afterwards.
    QVERIFY(client.readAll().startsWith("error line longer than"));
}

void TestAutomationWidgets::listensWhereItMay_data()
{
    QTest::addColumn<AtPath>("atPath");
    QTest::addColumn<bool>("listens");
    QTest::newRow("nothing there") << AtPath::Nothing << true;
    // A leftover socket file is replaced. The two rows after it stand for things that belong to
    // someone else and must survive.
    QTest::newRow("socket of a program that was killed") << AtPath::StaleSocket << true;
    QTest::newRow("a file of the user's") << AtPath::RegularFile << false;
    QTest::newRow("a program that listens still") << AtPath::LiveServer << false;
}

void TestAutomationWidgets::listensWhereItMay()
{
    QFETCH(AtPath, atPath);
    QFETCH(bool, listens);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("automation.sock"));
    QLocalServer other;
    switch (atPath) {
    case AtPath::Nothing: break;
    case AtPath::StaleSocket: QVERIFY(makeStaleSocket(path)); break;
    case AtPath::RegularFile: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed at the end of this block, so its content is on disk before Automation
        // meets it.
        file.write("keep me");
        break;
    }
    case AtPath::LiveServer: QVERIFY(other.listen(path)); break;
    }
    // Checks the preparation itself: a case that failed to put its file there would otherwise pass
    // or fail for the wrong reason.
    QVERIFY(QFile::exists(path) == (atPath != AtPath::Nothing));

    QString error;
    QCOMPARE(m_automation->listen(path, &error), listens);
    QCOMPARE(m_automation->isListening(), listens);
    // An error text is expected exactly when listening is refused, never along with success.
    QCOMPARE(error.isEmpty(), listens);
    if (listens) {
        QLocalSocket client;
        client.connectToServer(path);
        QVERIFY(client.waitForConnected(kWait));
        client.write("visible edit\n");
        // Waits by running the event loop, as Automation answers in this same thread and would get
        // no turn if the test blocked.
        QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), kWait);
        QCOMPARE(client.readLine(), QByteArray("ok 1\n"));
    }
    if (atPath == AtPath::RegularFile) {
        // The refusal must come without opening the file for writing or removing it, so its
        // content is compared.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }
    if (atPath == AtPath::LiveServer) {
        QLocalSocket client;
        client.connectToServer(path);
        // Connecting succeeds only if the path still leads to a listening server, so the refused
        // attempt has not taken the socket file away.
        QVERIFY(client.waitForConnected(kWait));
        QTRY_VERIFY_WITH_TIMEOUT(other.hasPendingConnections(), kWait);
    }
}

void TestAutomationWidgets::listensOnlyWhenTheEnvironmentSaysWhere()
{
    // The surroundings of the test run may have set it, so the case without the variable is made
    // sure of first.
    qunsetenv(Automation::EnvironmentVariable);
    QString error;
    // No variable counts as success: there is nothing to open, and isListening tells that nothing
    // was.
    QVERIFY(m_automation->listenFromEnvironment(&error));
    QVERIFY(!m_automation->isListening());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("automation.sock"));
    // Encoded as a file name, so that the path matches the one that QFile::exists looks for below.
    qputenv(Automation::EnvironmentVariable, QFile::encodeName(path));
    QVERIFY2(m_automation->listenFromEnvironment(&error), qPrintable(error));
    qunsetenv(Automation::EnvironmentVariable);
    QVERIFY(m_automation->isListening());
    QVERIFY(QFile::exists(path));
}

// Widgets need a full QApplication, which the variant without a GUI does not create.
QTEST_MAIN(TestAutomationWidgets)
#include "tst_automationwidgets.moc"
