/*
 * Runs the application against a loopback gateway and checks the main window together with the
 * parts behind it: start-up and shutdown, page changes and polling, the traffic log, reported
 * configuration problems, and reading and writing parameters. AppFixture takes the configuration
 * text and creates the application; a test then shows the window or calls the core directly, and
 * finds widgets by object name with partOf. Showing the window starts the polling, so tests that
 * count frames or log lines stop it first. Log lines are appended through a posted call, which is
 * why the helpers here flush pending calls before the log is read or cleared.
 */
#include "app/application.h"
#include "core/bus/buscore.h"
#include "core/config/configuration.h"
#include "core/link/gatewaylink.h"
#include "core/link/modbusframe.h"
#include "core/platform/tickclock.h"
#include "core/settings/addressstore.h"
#include "gui/dialogs/dialogmanager.h"
#include "gui/grid/modulecell.h"
#include "gui/grid/modulegrid.h"
#include "gui/live/functionbutton.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/live/valuerow.h"
#include "gui/mainwindow.h"
#include "gui/parameters/parameterpages.h"
#include "gui/parameters/parameterrow.h"
#include "gui/parameters/parametersheet.h"
#include "gui/paramfiles/parameterfiles.h"
#include "gui/platform/messagebox.h"
#include "gui/trafficlog.h"
#include "gui/trend/trendwindow.h"
#include "support/appfixture.h"
#include "support/testpaths.h"
#include "support/windowparts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace {
// Upper limit in milliseconds for waits on the connection or on timers. The waiting macros go on
// as soon as their condition holds, so a generous value costs time only on failure.
constexpr int kWait = 10000;

// Smallest configuration that fills both sides of the window: sheet Standard with Gain as row 0
// and Offset as row 1, and function button 0. It has five lines, a count the first test checks.
const QByteArray kConfig = "Sheet Standard\r\n"
                           "item 'Gain'\r\n"
                           "item 'Offset'\r\n"
                           "[FunctionButtons]\r\n"
                           "fbutton 0 'Go' 'Go' 'Start it',00010300,DIRECT,NULL\r\n";

// The log shows a pass's lines when the pass is over; this ends the pass.
void endPass()
{
    // Delivers queued calls that are already posted, without running the event loop. Timers and
    // sockets get no turn, so nothing new can happen between an action and the look at its log
    // lines.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void clearLog(MainWindow &form)
{
    // Pending lines have to be flushed before the log is cleared. Otherwise they would be appended
    // afterwards and turn up among the lines the test expects.
    endPass();
    form.trafficLog()->clear();
}

// The log's lines but the connection's events, which come with their time
// whenever the link connects or closes.
QStringList logLines(const MainWindow &form)
{
    endPass();
    // Matches a time such as "12:34:56.789 " at the start of a line. Frame lines begin with "Tx= "
    // or "R<-  " and are therefore kept.
    static const QRegularExpression event(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
    QStringList lines = form.trafficLog()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return event.match(line).hasMatch(); });
    return lines;
}
} // namespace

// Each test creates a fixture of its own. Where a slot has a partner ending in _data, the test
// runs once for each row of that table.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startUpAndShutDownTwice();
    void partsGoLastCreatedFirst();
    void missingConfigurationStopsStartUp();
    void windowAsDefined();
    void formCreateLeavesTimersReady();
    void showStartsPollingAndConnects();
    void countersShowWithTheAnswer();
    void pageChangeSetsPolling_data();
    void pageChangeSetsPolling();
    void resizeLaysOutToTheOuterSize();
    void logWrapsAndFollowsItsPage();
    void hintsGoToTheMiddlePanel();
    void fileDialogsAskForAParameterFile();
    void exitClosesAndStopsPolling();
    void exitHasCtrlQ();
    void quittingWhileRecordingAsks_data();
    void quittingWhileRecordingAsks();
    void moduleChangeIsSaidAndEmptiesTheSheets();
    void overviewCellsChooseTheModule();
    void allModulesBoxBelongsToTheOverview();
    void aboutSaysWhatAndWhichVersion();
    void smallestSizeShowsEverything();
    void startupProblemsAreCollected();
    void unusedLinesAreReported();
    void unknownButtonKindIsShownNotEnabled();
    void startupReportIsBounded_data();
    void startupReportIsBounded();
    void badStoredAddressIsReportedAndStartUpGoesOn();

    void sendLogsAllButPolls();
    void receiveRoutesByTag_data();
    void receiveRoutesByTag();
    void logKeepsTheNewestLines();
    void logShowsAPassAtItsEnd();

    void readShowsAnswersInTheRows();
    void setQueuesWrite_data();
    void setQueuesWrite();
    void setRejectsText_data();
    void setRejectsText();
    void otherSendersAreIgnored();
};

// Starts and stops the application twice in one process, so that anything the first round left
// behind would disturb the second. It also checks that the address typed last is stored at
// shutdown.
void TestMainWindow::startUpAndShutDownTwice()
{
    for (int round = 0; round < 2; ++round) {
        AppFixture app(kConfig);
        QVERIFY(app.create());
        QVERIFY(app.application.configuration() && app.livePage() && app.link() && app.core() && app.dialogs()
                && app.moduleGrid() && app.form);
        QCOMPARE(app.application.configuration()->lines().size(), 5);
        // The window shows the pages the start-up made.
        QCOMPARE(app.livePage()->sheet().data(), partOf<QWidget>(app.form, QStringLiteral("VelkSheet")));
        QCOMPARE(app.moduleGrid()->sheet().data(), partOf<QWidget>(app.form, QStringLiteral("DataSheet")));
        QCOMPARE(partOf<QLineEdit>(app.form, QStringLiteral("edbxIpAddr"))->text(), QStringLiteral("127.0.0.1"));
        // The last digit is 2 in the first round and 3 in the second, so the second round cannot
        // pass on the value the first one stored.
        partOf<QLineEdit>(app.form, QStringLiteral("edbxIpAddr"))->setText(QStringLiteral("127.0.0.%1").arg(round + 2));
        // The fixture's pointer to the window is dropped before stop(), after which the
        // application has no main window any more.
        app.form = nullptr;
        app.application.stop();
        QVERIFY(!app.application.configuration() && !app.livePage() && !app.link() && !app.core() && !app.dialogs()
                && !app.moduleGrid() && !app.application.mainWindow());
        // The text typed as the window closed is the one remembered.
        platform::Registry reg(platform::Registry::RootKey::LocalMachine);
        // The stored address is read straight from the registry and not through the application,
        // whose parts are gone by this point.
        QVERIFY(reg.openKeyReadOnly(QLatin1String(AddressStore::MachineKey)));
        QString stored;
        QVERIFY(reg.readString(QLatin1String(AddressStore::ValueName), &stored, nullptr));
        QCOMPARE(stored, QStringLiteral("127.0.0.%1").arg(round + 2));
    }
}

// Records the order in which the parts are destroyed. It has to be the reverse of their creation,
// so that a part can still rely on those it was given while it is being taken down.
void TestMainWindow::partsGoLastCreatedFirst()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    QStringList gone;
    const QList<QPair<QObject *, QString>> parts = {{app.application.configuration(), QStringLiteral("configuration")},
                                                    {app.link(), QStringLiteral("link")},
                                                    {app.core(), QStringLiteral("core")},
                                                    {app.livePage(), QStringLiteral("live page")},
                                                    {app.moduleGrid(), QStringLiteral("module grid")},
                                                    {app.form, QStringLiteral("window")},
                                                    {app.dialogs(), QStringLiteral("dialogs")}};
    for (const auto &part : parts)
        QObject::connect(part.first, &QObject::destroyed, [&gone, name = part.second] { gone.append(name); });
    app.form = nullptr;
    app.application.stop();
    // Each goes before whatever it was handed.
    QCOMPARE(gone, (QStringList{QStringLiteral("dialogs"), QStringLiteral("window"), QStringLiteral("module grid"),
                                QStringLiteral("live page"), QStringLiteral("core"), QStringLiteral("link"),
                                QStringLiteral("configuration")}));
}

// Without a configuration file create() has to fail, name the file and its folder in the error,
// and leave no part and no window behind.
void TestMainWindow::missingConfigurationStopsStartUp()
{
    AppFixture app(QByteArray(), false); // no file written
    QVERIFY(!app.create());
    QVERIFY(app.startError.contains(QStringLiteral("Korvane.conf")));
    // Either spelling of the folder will do, because the canonical path differs from the plain one
    // when a symbolic link lies on the way.
    QVERIFY2(app.startError.contains(QDir(app.workingDir()).canonicalPath())
                 || app.startError.contains(app.workingDir()),
             qPrintable(app.startError));
    QVERIFY(!app.application.configuration() && !app.livePage() && !app.link() && !app.core() && !app.dialogs()
            && !app.moduleGrid());
    QVERIFY(!app.form);
}

// Pins the titles, tabs, menus, hints and basic sizes of a window that has been created but not
// shown.
void TestMainWindow::windowAsDefined()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Korvane v.1.1 - TCP"));
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->count(), 3);
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->tabText(0), QStringLiteral("Communication"));
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->tabText(1), QStringLiteral("Modbus Data"));
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->tabText(2), QStringLiteral("Velk Data"));
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->currentWidget(),
             partOf<QWidget>(&f, QStringLiteral("VelkSheet")));
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl1"))->count(), 4);
    const QStringList params{QStringLiteral("Standard"), QStringLiteral("Trigger"), QStringLiteral("Filling"),
                             QStringLiteral("Mass Flow")};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl1"))->tabText(i), params.at(i));
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl1"))->currentWidget(),
             partOf<QWidget>(&f, QStringLiteral("ttStdParam")));
    // The sheets name the module they read and write.
    QCOMPARE(partOf<QGroupBox>(&f, QStringLiteral("bgParameters"))->title(), QStringLiteral("Parameters - Velk0"));
    QCOMPARE(partOf<QLabel>(&f, QStringLiteral("lbIpAddr"))->text(), QStringLiteral("IP Addr."));
    QCOMPARE(partOf<QLineEdit>(&f, QStringLiteral("edbxIpAddr"))->geometry(), QRect(360, 24, 121, 21));
    QCOMPARE(partOf<QLabel>(&f, QStringLiteral("StatusPanel0"))->width(), 200);
    QCOMPARE(partOf<QLabel>(&f, QStringLiteral("StatusPanel1"))->width(), 600);
    f.arrangeParts();
    // QRect::right() is x + width - 1, so a panel that reaches the end of the line has its right
    // edge at the line's width minus one.
    QCOMPARE(partOf<QLabel>(&f, QStringLiteral("StatusPanel2"))->geometry().right(),
             partOf<QWidget>(&f, QStringLiteral("StatusLine"))->width() - 1); // counters run to the end
    QCOMPARE(f.outerSize(), QSize(962, 673));

    QCOMPARE(partOf<QMenu>(&f, QStringLiteral("FileMenu"))->title(), QStringLiteral("&File"));
    QCOMPARE(partOf<QMenu>(&f, QStringLiteral("HelpMenu"))->title(), QStringLiteral("&Help"));
    const QList<QAction *> items = partOf<QMenu>(&f, QStringLiteral("FileMenu"))->actions();
    // The separator counts as an action, which makes four items and puts Exit at index 3.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0)->text(), QStringLiteral("&Open..."));
    QCOMPARE(items.at(0)->statusTip(), QStringLiteral("Open an existing file"));
    QCOMPARE(items.at(1)->text(), QStringLiteral("&Save"));
    QCOMPARE(items.at(1)->statusTip(), QStringLiteral("Save current file"));
    QVERIFY(items.at(2)->isSeparator());
    QCOMPARE(items.at(3)->text(), QStringLiteral("E&xit"));
    QCOMPARE(items.at(3)->statusTip(), QStringLiteral("Exit this application"));
    QCOMPARE(partOf<QAction>(&f, QStringLiteral("HelpAboutItem"))->text(), QStringLiteral("&About..."));
    QCOMPARE(partOf<QAction>(&f, QStringLiteral("HelpAboutItem"))->statusTip(),
             QStringLiteral("Show program information"));
}

// Checks the state between creation and show: both clocks are set up but stopped, the counters are
// 0, and the link is already trying to connect.
void TestMainWindow::formCreateLeavesTimersReady()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    QVERIFY(app.core() && f.parameterPages());
    // The window runs its core on real timers: a precise one for polls.
    auto *poll = dynamic_cast<TimerClock *>(app.core()->pollClock());
    auto *param = dynamic_cast<TimerClock *>(app.core()->paramClock());
    QVERIFY(poll && param);
    QVERIFY(!poll->isActive());
    QVERIFY(!param->isActive());
    QCOMPARE(poll->interval(), 50);
    QCOMPARE(poll->timerType(), Qt::PreciseTimer);
    QCOMPARE(param->interval(), 2000);
    QVERIFY(app.core()->state().pollReady);
    QCOMPARE(app.core()->state().txCount, 0);
    QCOMPARE(app.core()->state().rxCount, 0);
    QCOMPARE(app.core()->paramState().paramCursor, 0u);
    QVERIFY(f.startupProblems().isEmpty());
    // The connection attempt is under way before the window is shown.
    QTRY_COMPARE_WITH_TIMEOUT(app.gateway.connections(), 1, kWait);
}

// show() starts polling at once, while the connection and the counters follow through the event
// loop. Page 2 is "Velk Data", the page the window opens on.
void TestMainWindow::showStartsPollingAndConnects()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    app.form->show();
    QVERIFY(app.core()->pollClock()->isActive());
    QCOMPARE(app.core()->state().pollPage, 2);
    QVERIFY(app.core()->state().pollEnabled);
    QTRY_COMPARE_WITH_TIMEOUT(partOf<QLabel>(app.form, QStringLiteral("StatusPanel0"))->text(),
                              QStringLiteral("Connected"), kWait);
    QVERIFY(app.gateway.peer());
    // The counters of the polls that go out reach the right-hand panel.
    QTRY_VERIFY_WITH_TIMEOUT(
        partOf<QLabel>(app.form, QStringLiteral("StatusPanel2"))->text().startsWith(QLatin1String("TxC=")), kWait);
    // This test sends no answer from the gateway, so the received counter must stay at 0 however
    // many polls have gone out.
    QVERIFY(partOf<QLabel>(app.form, QStringLiteral("StatusPanel2"))->text().endsWith(QLatin1String(" RxC=0")));
}

// Checks when the counters panel is repainted, by noting its text at the moment a poll is sent and
// again at the moment its answer is routed.
void TestMainWindow::countersShowWithTheAnswer()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    // Connected after the window's own: what the panel shows at each moment.
    QStringList asSent;
    QStringList asAnswered;
    // Qt calls slots in the order they were connected. This one comes after the window's own slot
    // and therefore sees the panel as that slot left it.
    connect(app.core(), &BusCore::countersChanged, &f,
            [&](const QString &) { asSent << partOf<QLabel>(&f, QStringLiteral("StatusPanel2"))->text(); });
    connect(app.core(), &BusCore::frameRouted, &f,
            [&](const QByteArray &) { asAnswered << partOf<QLabel>(&f, QStringLiteral("StatusPanel2"))->text(); });
    f.show();
    QTRY_VERIFY_WITH_TIMEOUT(!app.gateway.frames().isEmpty(), kWait);
    // The gateway answers the poll it has recorded. The data starts with 000003E8, so the gross
    // field must show 1000.
    app.gateway.send(
        LoopbackGateway::answer(app.gateway.frames().first(), QByteArray::fromHex("040a000003e8000003840000")));
    QTRY_COMPARE_WITH_TIMEOUT(asAnswered.size(), 1, kWait);
    // Not repainted as the poll went out, but together with its answer.
    QCOMPARE(asSent.value(0), QString());
    // With the first answer the panel turns from empty to one frame sent, and its text still
    // counts no frame received.
    QCOMPARE(asAnswered.first(), QStringLiteral("TxC=1 RxC=0"));
    QCOMPARE(app.livePage()->liveView()->grossRow()->valueField()->text(), QStringLiteral("1000"));
}

// Page 0 keeps the clock running with polling disabled; pages 1 and 2 enable polling under their
// own number.
void TestMainWindow::pageChangeSetsPolling_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("running");
    QTest::newRow("Communication") << 0 << 0 << false;
    QTest::newRow("Modbus Data") << 1 << 1 << true;
    QTest::newRow("Velk Data") << 2 << 2 << true;
}

// Changes the page while a poll is waiting for its answer. The page has to set what is polled
// next, but must leave the waiting state and the count of silent ticks alone.
void TestMainWindow::pageChangeSetsPolling()
{
    QFETCH(int, page);
    QFETCH(int, tag);
    QFETCH(bool, running);
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.show();
    // A poll out and unanswered, then a few silent ticks.
    for (int i = 0; i < 8; ++i)
        app.core()->onPollTick();
    const int silent = app.core()->state().silentTicks;
    QVERIFY(!app.core()->state().pollReady);
    QVERIFY(silent >= 7);
    // Goes to a different page first. The window opens on page 2, and QTabWidget does not report a
    // change when the page it already shows is set again.
    partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->setCurrentIndex(page == 0 ? 1 : 0);
    partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->setCurrentIndex(page);
    QCOMPARE(app.core()->state().pollPage, tag);
    // The clock runs on every page; on "Communication" for the queue alone.
    QVERIFY(app.core()->pollClock()->isActive());
    QCOMPARE(app.core()->state().pollEnabled, running);
    // A wait that a page change interrupts goes on afterwards.
    QVERIFY(!app.core()->state().pollReady);
    // An exact comparison is possible because the event loop does not run between the two
    // readings, so no further tick can come in.
    QCOMPARE(app.core()->state().silentTicks, silent);
}

// Pins the layout at the opening size. The left pages end at x 621 and the parameters start at
// 623; both end at y 602, two pixels above the status line. Inside the group the tabs keep four
// pixels at the sides and below: 4 + 321 + 4 = 329 and 16 + 582 + 4 = 602.
void TestMainWindow::resizeLaysOutToTheOuterSize()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.show();
    f.arrangeParts();
    QCOMPARE(partOf<QWidget>(&f, QStringLiteral("StatusLine"))->geometry(), QRect(0, 604, 954, 23));
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->geometry(), QRect(0, 8, 621, 594));
    QCOMPARE(partOf<QGroupBox>(&f, QStringLiteral("bgParameters"))->geometry(), QRect(623, 0, 329, 602));
    QCOMPARE(partOf<QTabWidget>(&f, QStringLiteral("PageControl1"))->geometry(), QRect(4, 16, 321, 582));
    QCOMPARE(f.trafficLog()->x(), 4);
    QCOMPARE(f.trafficLog()->width(), partOf<QWidget>(&f, QStringLiteral("CommunicationSheet"))->width() - 8);
    // bottom() is y + height - 1, so one is added to get the first pixel below the log. Four
    // pixels must remain under it.
    QCOMPARE(f.trafficLog()->geometry().bottom() + 1,
             partOf<QWidget>(&f, QStringLiteral("CommunicationSheet"))->height() - 4);
}

// Checks that the log wraps long frames, has no horizontal scroll bar, and follows its page when
// something other than the window resizes that page.
void TestMainWindow::logWrapsAndFollowsItsPage()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.show();
    QCOMPARE(f.trafficLog()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(f.trafficLog()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.trafficLog()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Whoever resizes the page, the log keeps its 4-pixel margins.
    partOf<QTabWidget>(&f, QStringLiteral("PageControl2"))->setCurrentIndex(0);
    // The top edge is read and not assumed; it has to stay where it is while width and height
    // change. A page of 700 x 500 then gives a log 700 - 8 = 692 wide that ends at 496.
    const int top = f.trafficLog()->y();
    partOf<QWidget>(&f, QStringLiteral("CommunicationSheet"))->resize(700, 500);
    QCOMPARE(f.trafficLog()->geometry(), QRect(4, top, 692, 500 - top - 4));
    partOf<QWidget>(&f, QStringLiteral("CommunicationSheet"))->resize(300, 260);
    QCOMPARE(f.trafficLog()->geometry(), QRect(4, top, 292, 260 - top - 4));

    // A frame longer than the log is wide goes on in the next visual line.
    const QString longLine = QStringLiteral("Tx= ") + frameHexText(QByteArray(120, '\x5A'));
    f.trafficLog()->appendPlainText(longLine);
    // A wrapped line is still one block. The block count stays 1 while the layout of that block
    // has several visual lines, and this matters because the line limit is tested by blocks.
    QCOMPARE(f.trafficLog()->blockCount(), 1);
    QVERIFY(f.trafficLog()->document()->firstBlock().layout()->lineCount() > 1);
}

// Menus and buttons announce their hints with status tip events. Sending one to the window
// directly avoids having to hover over a menu item.
void TestMainWindow::hintsGoToTheMiddlePanel()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    QStatusTipEvent tip(QStringLiteral("Exit this application"));
    QCoreApplication::sendEvent(app.form, &tip);
    QCOMPARE(partOf<QLabel>(app.form, QStringLiteral("StatusPanel1"))->text(), QStringLiteral("Exit this application"));
    // Hints of the configured buttons travel the same way.
    QCOMPARE(app.livePage()->buttons()[0]->statusTip(), QStringLiteral("Go - Start it"));
}

// Opens both file dialogs from the menu, notes the title and the proposed file, and cancels.
// Nothing may be read, written or logged as a result.
void TestMainWindow::fileDialogsAskForAParameterFile()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.show();
    const QStringList log = logLines(f);
    // Each dialog is looked at while it is open, and cancelled.
    const auto cancel = [&f](const QString &name, QString *seen) {
        // trigger() does not return while the dialog is open. The timer is set beforehand and
        // fires in the dialog's own event loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, &f, [name, seen] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != name)
                return;
            *seen = dialog->windowTitle() + QLatin1Char('|') + dialog->selectedFiles().value(0);
            dialog->reject();
        });
    };
    QString open;
    cancel(QStringLiteral("OpenDialog"), &open);
    partOf<QAction>(&f, QStringLiteral("FileOpenItem"))->trigger();
    QString save;
    cancel(QStringLiteral("SaveDialog"), &save);
    partOf<QAction>(&f, QStringLiteral("FileSaveItem"))->trigger();
    // Both name the module they concern; Save proposes a file named after it.
    QVERIFY2(open.startsWith(QLatin1String("Open parameters to compare with Velk0|")), qPrintable(open));
    QVERIFY2(save.startsWith(QLatin1String("Save parameters of Velk0|")), qPrintable(save));
    const QString proposed = QFileInfo(save.section(QLatin1Char('|'), 1)).fileName();
    QVERIFY2(proposed.startsWith(QLatin1String("Velk0-")) && proposed.endsWith(QLatin1String(".kvp")),
             qPrintable(proposed));
    // Cancelled: nothing read, written or shown.
    QVERIFY(!f.parameterFiles()->isBusy());
    QVERIFY(!f.parameterFiles()->comparisonWindow());
    QCOMPARE(logLines(f), log);
    QVERIFY(QDir(app.workingDir()).entryList({QStringLiteral("*.kvp")}, QDir::Files).isEmpty());
}

// File > Exit has to close the window and also stop the poll clock, so that no more polls go out
// from a window that is hidden.
void TestMainWindow::exitClosesAndStopsPolling()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    app.form->show();
    QVERIFY(app.core()->pollClock()->isActive());
    partOf<QAction>(app.form, QStringLiteral("FileExitItem"))->trigger();
    QVERIFY(!app.form->isVisible());
    QVERIFY(!app.core()->pollClock()->isActive());
}

void TestMainWindow::exitHasCtrlQ()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    QCOMPARE(partOf<QAction>(app.form, QStringLiteral("FileExitItem"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// The columns give the way of quitting, the answer to the question, whether the question is
// expected, and whether the window should be closed afterwards.
void TestMainWindow::quittingWhileRecordingAsks_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::newRow("File > Exit, answered Yes") << false << true << true << true;
    QTest::newRow("File > Exit, answered No") << false << false << true << false;
    // Nobody may be there to answer a logout.
    QTest::newRow("a signal") << true << false << false << true;
}

// Quits while the trend window is recording. File > Exit must ask, and a No must leave both the
// window and the polling as they were; the path without a question closes at once.
void TestMainWindow::quittingWhileRecordingAsks()
{
    QFETCH(bool, bySignal);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.show();
    f.viewTrend();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("weights.csv"));
    // The recording has to be running before the exit, since it is the reason for the question.
    QVERIFY(f.trendWindow()->startRecording(path));
    QList<MessageBoxRequest> questions;
    // Stands in for the question box: it keeps the request and returns the answer from the table,
    // so nothing waits for a user.
    setQuestionHandler([&](const MessageBoxRequest &r) {
        questions.append(r);
        return answer;
    });
    if (bySignal)
        f.exitWithoutAsking();
    else
        partOf<QAction>(&f, QStringLiteral("FileExitItem"))->trigger();
    // The handler refers to variables of this test, so it has to be removed before the test
    // returns.
    setQuestionHandler(nullptr);

    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked)
        QVERIFY2(questions.first().text.contains(QStringLiteral("weights.csv")), qPrintable(questions.first().text));
    QCOMPARE(f.isVisible(), !closed);
    QCOMPARE(app.core()->pollClock()->isActive(), !closed);
    // The recording is kept either way; the file is there.
    QVERIFY(QFile::exists(path));
}

// Puts a value into the first row without a read and then chooses module 5. The title has to name
// the new module, and the row must lose a value that belonged to the old one.
void TestMainWindow::moduleChangeIsSaidAndEmptiesTheSheets()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.parameterPages()->showValue(0, 0, QStringLiteral("42"));
    QCOMPARE(f.parameterPages()->rowAt(0, 0)->valueEdit()->text(), QStringLiteral("42"));

    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(5);
    QCOMPARE(partOf<QGroupBox>(&f, QStringLiteral("bgParameters"))->title(), QStringLiteral("Parameters - Velk5"));
    // Read from another module: not this one's value.
    QCOMPARE(f.parameterPages()->rowAt(0, 0)->valueEdit()->text(), QString());
}

// A single click on a cell chooses its module and stays on the overview; a double click also goes
// to the module's own page.
void TestMainWindow::overviewCellsChooseTheModule()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.show();
    // The clicks below go to the native window, which has to be on screen with its layout done
    // before positions inside it mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    auto *pages = partOf<QTabWidget>(&f, QStringLiteral("PageControl2"));
    pages->setCurrentIndex(1);
    QComboBox *selector = app.livePage()->liveView()->moduleSelector();
    // Through the window, on the weight field, as the pointer would.
    const auto clickAt = [&f](ModuleCell *cell, bool twice) {
        // The centre of the weight field is translated into window coordinates. Sending the click
        // to the window lets Qt pick the widget under that point, so a field that swallowed the
        // click would make the test fail.
        const QPoint at = cell->mapTo(&f, cell->weightEdit()->geometry().center());
        if (twice)
            QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, at);
    };
    clickAt(app.moduleGrid()->cellOfModule(20), false);
    QCOMPARE(selector->currentIndex(), 20);
    // A click chooses; the overview stays.
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(partOf<QGroupBox>(&f, QStringLiteral("bgParameters"))->title(), QStringLiteral("Parameters - Velk20"));
    clickAt(app.moduleGrid()->cellOfModule(33), true);
    QCOMPARE(selector->currentIndex(), 33);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("VelkSheet"));
}

// The check box may show on page 1 alone, and a click on it must reach the core's state at once,
// in both directions.
void TestMainWindow::allModulesBoxBelongsToTheOverview()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.show();
    auto *pages = partOf<QTabWidget>(&f, QStringLiteral("PageControl2"));
    auto *box = partOf<QCheckBox>(&f, QStringLiteral("cbAllModules"));
    // Off at start: the overview asks for modules 0 to 7 alone.
    QVERIFY(!box->isChecked());
    QVERIFY(!app.core()->state().allModules);
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QCOMPARE(box->isVisible(), page == 1);
    }
    pages->setCurrentIndex(1);
    box->click();
    QVERIFY(app.core()->state().allModules);
    box->click();
    QVERIFY(!app.core()->state().allModules);
}

// The box has to name the program version and two Qt versions: the one it was built with, fixed by
// the QT_VERSION_STR macro, and the one qVersion() reports at run time.
void TestMainWindow::aboutSaysWhatAndWhichVersion()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    partOf<QAction>(app.form, QStringLiteral("HelpAboutItem"))->trigger();
    QCOMPARE(app.boxes.size(), 1);
    const MessageBoxRequest &box = app.boxes.constFirst();
    QCOMPARE(box.caption, QStringLiteral("About Korvane"));
    for (const QString &part :
         {QStringLiteral("Korvane " KORVANE_VERSION), QStringLiteral("Modbus/TCP gateway"), QStringLiteral("Licence: "),
          QStringLiteral("Qt " QT_VERSION_STR), QStringLiteral("running on Qt ") + QString::fromLatin1(qVersion())})
        QVERIFY2(box.text.contains(part), qPrintable(part + QLatin1String(" in ") + box.text));
}

namespace {
// What the window cuts at its present size, in words: function button
// captions too wide or too low for their buttons, live rows off the page or
// under the buttons, the counters panel narrower than five-digit counters or
// past the window's edge. Empty when everything shows whole.
QStringList cutParts(MainWindow &f, LivePage *live)
{
    QStringList cut;
    for (FunctionButton *b : live->buttons()) {
        if (!b || b->text().isEmpty())
            continue;
        // Two pixels are added to the text width, so a caption that would just touch the edges of
        // its button counts as cut.
        if (b->fontMetrics().horizontalAdvance(b->text()) + 2 > b->width())
            cut << QStringLiteral("caption %1 (%2 px wide)").arg(b->text()).arg(b->width());
        if (b->height() < b->sizeHint().height())
            cut << QStringLiteral("caption %1 (%2 px high)").arg(b->text()).arg(b->height());
    }
    QWidget *sheet = partOf<QWidget>(&f, QStringLiteral("VelkSheet"));
    // Buttons and row parts have different parents. Both are translated to the coordinates of the
    // sheet so that their rectangles can be compared.
    const QRect buttons(live->buttonGroup()->mapTo(sheet, QPoint(0, 0)), live->buttonGroup()->size());
    for (ValueRow *row : {live->liveView()->grossRow().data(), live->liveView()->netRow().data(),
                          live->liveView()->qualifierRow().data()}) {
        for (QWidget *part : row->findChildren<QWidget *>()) {
            const QRect at(part->mapTo(sheet, QPoint(0, 0)), part->size());
            // isVisibleTo(sheet) leaves out parts hidden on purpose, such as the qualifier's
            // minimum and maximum fields. A part must lie wholly inside the sheet and must not
            // overlap the buttons.
            if (part->isVisibleTo(sheet) && (!sheet->rect().contains(at) || at.intersects(buttons)))
                cut << QStringLiteral("live row part at %1,%2").arg(at.x()).arg(at.y());
        }
    }
    QWidget *counters = partOf<QWidget>(&f, QStringLiteral("StatusPanel2"));
    const QRect at(counters->mapTo(&f, QPoint(0, 0)), counters->size());
    // The space needed is measured from a sample with five nines on each side, in the panel's own
    // font, so it adapts to the font of the platform.
    const int need = counters->fontMetrics().horizontalAdvance(QStringLiteral("TxC=99999 RxC=99999")) + 2;
    // right() is the last pixel the panel covers. The last pixel inside the window is width - 1,
    // so a value equal to the width is already past the edge.
    if (at.right() >= f.width() || at.width() < need)
        cut << QStringLiteral("counters %1 px of %2 at %3").arg(at.width()).arg(need).arg(at.x());
    return cut;
}
} // namespace

// Checks the window's minimum size from both sides: at the minimum nothing is cut, and 12 pixels
// less in either direction cuts something.
void TestMainWindow::smallestSizeShowsEverything()
{
    // Uses the sample configuration with its full set of captions, because the small one at the
    // top of the file would leave most buttons empty and prove little about widths.
    QFile sample(TestPaths::sampleConfig());
    QVERIFY(sample.open(QIODevice::ReadOnly));
    AppFixture app(sample.readAll());
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Asked to shrink further, it stops at its minimum, within the size the
    // window opens at.
    f.resize(700, 500 - MainWindow::FrameHeight);
    // The window system may apply a resize later, so the sizes are waited for and not compared
    // right after the call.
    QTRY_COMPARE(f.size(), f.minimumSize());
    QVERIFY(f.minimumWidth() <= MainWindow::InitialWidth - MainWindow::FrameWidth);
    QVERIFY(f.minimumHeight() < MainWindow::InitialHeight - MainWindow::FrameHeight);
    QVERIFY2(cutParts(f, app.livePage()).isEmpty(), qPrintable(cutParts(f, app.livePage()).join(QLatin1String("; "))));
    // The minimum is a measure, not a guess: a little less cuts something.
    const QSize minimum = f.minimumSize();
    // The limit has to be lifted first, or the window would refuse the smaller sizes tried next.
    f.setMinimumSize(0, 0);
    // Both sizes are computed before the loop starts, from the window still at its minimum. One is
    // 12 narrower at full height, the other 12 lower at full width, so each direction is tested by
    // itself.
    for (const QSize &less : {f.size() - QSize(12, 0), f.size() - QSize(0, 12)}) {
        f.resize(less);
        QTRY_COMPARE(f.size(), less);
        QVERIFY2(!cutParts(f, app.livePage()).isEmpty(),
                 qPrintable(QStringLiteral("nothing cut at %1 x %2").arg(less.width()).arg(less.height())));
    }
    // At the size it opens at, everything shows too.
    f.resize(MainWindow::InitialWidth - MainWindow::FrameWidth, minimum.height() + 150);
    QTRY_VERIFY(cutParts(f, app.livePage()).isEmpty());
}

// Feeds in one good button line, a button number that is not accepted, a command that is not a
// number, and a good line after it. Start-up must go on, and the problems must be collected with
// their line numbers and shown in a single box.
void TestMainWindow::startupProblemsAreCollected()
{
    const QByteArray config = "[FunctionButtons]\n"
                              "fbutton 1 'A' 'B' 'C',0200,DIALOG_1,INTEGER16\n"
                              "fbutton 120 'X' 'Y' 'Z',0200,DIRECT,NULL\n"
                              "fbutton 2 'A' 'B' 'C',$0200,DIRECT,NULL\n"
                              "fbutton 3 'A' 'B' 'C',0300,DIRECT,NULL\n";
    AppFixture app(config);
    QVERIFY(app.create());
    const QStringList problems = app.form->startupProblems();
    QCOMPARE(problems.size(), 3);
    // The error that switched off the buttons after it comes first.
    QVERIFY2(problems.at(0).contains(QStringLiteral("line 4")), qPrintable(problems.at(0)));
    // The message quotes the command with one more '$' in front: $0200 from the file appears as
    // $$0200.
    QVERIFY(problems.at(0).contains(QStringLiteral("'$$0200' is not a valid integer value")));
    QVERIFY2(problems.at(1).contains(QStringLiteral("line 3")), qPrintable(problems.at(1)));
    // The line the failing one kept from being read is named as well.
    QVERIFY2(problems.at(2).contains(QStringLiteral("line 5: not read")), qPrintable(problems.at(2)));
    // Start-up went on all the same.
    QVERIFY(app.livePage()->buttons()[1]->isEnabled());
    QVERIFY(!app.livePage()->buttons()[3]->isEnabled()); // after the failing line
    QVERIFY(app.core() && app.form->parameterPages());
    QCOMPARE(app.form->parameterPages()->sheets().size(), 4);

    // Reported once, in one box that names both lines.
    QVERIFY(app.boxes.isEmpty());
    app.form->reportStartupProblems();
    QCOMPARE(app.boxes.size(), 1);
    QVERIFY(app.boxes.first().text.contains(QStringLiteral("fbutton 120 'X' 'Y' 'Z',0200,DIRECT,NULL")));
    QVERIFY(app.boxes.first().text.contains(QStringLiteral("'$$0200' is not a valid integer value")));
    QCOMPARE(app.boxes.first().icon, MessageBoxRequest::Icon::Warning);
}

// A mistyped keyword ends the item list of its sheet, so the good item line after it is reported
// too and makes no row. Reading goes on at the next section, where button 0 is still set up.
void TestMainWindow::unusedLinesAreReported()
{
    const QByteArray config = "Sheet Standard\n"
                              "item 'Capacity'\n"
                              "iteem 'Resolution'\n"
                              "item 'Filter'\n"
                              "\n"
                              "[FunctionButtons]\n"
                              "fbutton 0 'Go' 'Go' 'Start it',00010300,DIRECT,NULL\n"
                              "\x01\x02 garbage\n";
    AppFixture app(config);
    QVERIFY(app.create());
    const QStringList problems = app.form->startupProblems();
    // The full texts are compared: file name and line number, the reason, then the line itself,
    // indented by four blanks on a line of its own. The blank lines of the configuration cause no
    // entry.
    QCOMPARE(problems,
             (QStringList{
                 QStringLiteral(
                     "Korvane.conf line 3: not an item line: the keyword 'iteem' is unknown\n    iteem 'Resolution'"),
                 QStringLiteral("Korvane.conf line 4: outside any sheet: line 3 ended the item list of sheet Standard\n"
                                "    item 'Filter'"),
                 QStringLiteral("Korvane.conf line 8: not a configuration line: it holds control characters\n"
                                "    \x01\x02 garbage")}));
    // Only the lines above the mistyped one made rows.
    QCOMPARE(app.form->parameterPages()->rowCount(0), 1);
    QVERIFY(app.livePage()->buttons()[0]->isEnabled());

    app.form->reportStartupProblems();
    QCOMPARE(app.boxes.size(), 1);
    QVERIFY(app.boxes.first().text.contains(problems.first()));
    QVERIFY(app.boxes.first().text.contains(problems.last()));
}

// Separates two mistakes in a button line. An unknown button kind leaves the button visible but
// disabled; an unknown data kind is reported, and the button can still be clicked.
void TestMainWindow::unknownButtonKindIsShownNotEnabled()
{
    const QByteArray config = "[FunctionButtons]\n"
                              "fbutton 5 'Zero' 'Set zero' 'Help.',0300,DIALG_1,NULL\n"
                              "fbutton 6 'Limit' 'Limit' 'Help.',0200,DIALOG_1,INTEGR32\n";
    AppFixture app(config);
    QVERIFY(app.createShownAndConnected());
    FunctionButton *unknown = app.livePage()->buttons()[5];
    QCOMPARE(unknown->text(), QStringLiteral("Zero"));
    QVERIFY(unknown->inUse());
    QVERIFY(unknown->isVisible());
    QVERIFY(!unknown->isEnabled());
    // Clicked, it hands nothing on; a button beside it with an unknown data
    // kind alone can still be used.
    QSignalSpy clicked(app.livePage(), &LivePage::buttonClicked);
    // QTest sends the click to the button whether it is enabled or not, so the empty spy shows
    // that the disabled button itself does not react.
    QTest::mouseClick(unknown, Qt::LeftButton);
    QCOMPARE(clicked.size(), 0);
    QVERIFY(app.livePage()->buttons()[6]->isEnabled());
    QTest::mouseClick(app.livePage()->buttons()[6], Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    // The signal carries the button number, which here is also the number given in the
    // configuration line.
    QCOMPARE(clicked.first().first().toInt(), 6);

    const QStringList problems = app.form->startupProblems();
    QCOMPARE(problems.size(), 2);
    QVERIFY2(problems.at(0).startsWith(QStringLiteral("Korvane.conf line 2: unknown button kind 'DIALG_1'")),
             qPrintable(problems.at(0)));
    QVERIFY2(problems.at(0).contains(QStringLiteral("button 5 is shown but cannot be clicked")),
             qPrintable(problems.at(0)));
    QVERIFY2(problems.at(1).startsWith(QStringLiteral("Korvane.conf line 3: unknown data kind 'INTEGR32'")),
             qPrintable(problems.at(1)));
}

// The first row goes just past the limit, the second far past it, to show that the size of the
// report does not grow with the number of problems.
void TestMainWindow::startupReportIsBounded_data()
{
    QTest::addColumn<int>("badLines");
    QTest::newRow("one over the limit") << ProblemReport::ShownLimit + 1;
    QTest::newRow("ten thousand") << 10000;
}

// Many bad lines must be counted in full while the list and the text of the box stay short.
void TestMainWindow::startupReportIsBounded()
{
    QFETCH(int, badLines);
    QByteArray config = "[FunctionButtons]\n";
    for (int i = 0; i < badLines; ++i)
        config += "fbutton " + QByteArray::number(100 + i) + " 'X' 'Y' 'Z',0200,DIRECT,NULL\n";
    // One more, with a line far too long to show whole.
    config += "fbutton 100 '" + QByteArray(1 << 20, 'L') + "'\n";
    AppFixture app(config);
    QVERIFY(app.create());
    // One is added for the overlong line at the end of the configuration.
    QCOMPARE(app.form->startupProblemCount(), qint64(badLines) + 1);
    const QStringList shown = app.form->startupProblems();
    QCOMPARE(shown.size(), ProblemReport::ShownLimit);
    QVERIFY2(shown.first().contains(QStringLiteral("line 2")), qPrintable(shown.first()));
    QVERIFY(shown.last().contains(QStringLiteral("line %1").arg(ProblemReport::ShownLimit + 1)));

    app.form->reportStartupProblems();
    QCOMPARE(app.boxes.size(), 1);
    const QString text = app.boxes.first().text;
    // The remainder is the total of badLines + 1 less those shown. In the first table row, with
    // one line over the limit, that makes 2 more.
    QVERIFY2(text.endsWith(QStringLiteral("\u2026 and %1 more").arg(badLines + 1 - ProblemReport::ShownLimit)),
             qPrintable(text.right(80)));
    QVERIFY(text.size() < 20000);
}

// Stores the address under the right name but as binary data instead of text. Start-up has to
// report the value by its name, fall back to an address of zeros and go on.
void TestMainWindow::badStoredAddressIsReportedAndStartUpGoesOn()
{
    AppFixture app(kConfig, false);
    {
        // The block closes the registry key before the application starts and opens it for itself.
        platform::Registry reg(platform::Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(QLatin1String(AddressStore::MachineKey), true));
        QVERIFY(
            reg.writeRaw(QLatin1String(AddressStore::ValueName), QStringLiteral("binary"), QStringLiteral("7f000001")));
    }
    QVERIFY(app.create());
    QCOMPARE(app.form->startupProblems().size(), 1);
    QVERIFY(app.form->startupProblems().first().contains(QLatin1String(AddressStore::ValueName)));
    QCOMPARE(partOf<QLineEdit>(app.form, QStringLiteral("edbxIpAddr"))->text(), QStringLiteral("0.0.0.0"));
    QVERIFY(app.core() && app.form->parameterPages());
    // The edit still reconnects as one types.
    app.form->show();
    // Setting the text is enough to start a new connection attempt; no button has to be pressed
    // and nothing restarted.
    partOf<QLineEdit>(app.form, QStringLiteral("edbxIpAddr"))->setText(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(partOf<QLabel>(app.form, QStringLiteral("StatusPanel0"))->text(),
                              QStringLiteral("Connected"), kWait);
}

// Sends a poll, which must leave no line in the log, and then a write, which must leave one. The
// tag in the second byte of the frame tells them apart.
void TestMainWindow::sendLogsAllButPolls()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    MainWindow &f = *app.form;
    app.core()->stopPolling(); // keep the scheduler out of it
    clearLog(f);
    app.link()->sendRequest(1, 255, QByteArray::fromHex("0433000005"));
    QVERIFY(f.trafficLog()->toPlainText().isEmpty());
    // Read before the write is queued, because the frame carries this number in its first byte and
    // the expected line is built from it.
    const quint8 counter = app.link()->transactionCounter();
    app.link()->queueRequest(153, 0, QByteArray::fromHex("0601000001"));
    // With a write waiting, this call sends the write and not the poll it was given. The log shows
    // 99, which is tag 153, and a length of 6 for one unit byte and five bytes of request.
    app.link()->sendRequest(1, 255, QByteArray::fromHex("0433000005")); // the queued write goes instead
    const QString counterHex = QStringLiteral("%1").arg(counter, 2, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(logLines(f),
             QStringList{QStringLiteral("Tx= ") + counterHex + QStringLiteral(" 99 00 00 00 06 00 06 01 00 00 01")});
}

// The second byte of a frame is its tag: 99 for a direct write, 02 for a parameter read, 13 for a
// dialog and 01 for a poll. Of these four, the poll answer alone stays out of the log.
void TestMainWindow::receiveRoutesByTag_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("logged");
    QTest::newRow("direct write echo") << QByteArray::fromHex("009900000006000601000001") << true;
    QTest::newRow("parameter answer, no read running") << QByteArray::fromHex("00020000000705040400000100") << true;
    QTest::newRow("dialog answer") << QByteArray::fromHex("0013000000050504020001") << true;
    QTest::newRow("poll answer") << QByteArray::fromHex("00010000000dff040a000003e8000003840000") << false;
}

// Hands the core answers that belong to no request still open. They are counted and, except for a
// poll answer, logged, but must change neither a dialog nor a displayed value.
void TestMainWindow::receiveRoutesByTag()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, logged);
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    clearLog(f);
    const int dispatched = app.dialogs()->dispatchedOutcomes();
    const QString gross = app.livePage()->liveView()->grossRow()->valueField()->text();
    // Called directly because the window is not shown. Polling is stopped right afterwards, so
    // that no poll of the running clock adds to the counters or the log.
    f.onDataPageChanged(); // the "Velk Data" page is polled
    app.core()->stopPolling();

    app.core()->onFrameReceived(frame);
    QCOMPARE(app.core()->state().rxCount, 1);
    QCOMPARE(logLines(f), logged ? QStringList{QStringLiteral("R<-  ") + frameHexText(frame)} : QStringList());
    // None of them answers a request written: no dialog hears of it, and
    // no page shows its values as any module's.
    QCOMPARE(app.dialogs()->dispatchedOutcomes(), dispatched);
    QCOMPARE(app.livePage()->liveView()->grossRow()->valueField()->text(), gross);
    QCOMPARE(app.moduleGrid()->cells()[0]->weightEdit()->text(), QString());
}

// Sends five frames more than the log holds and checks that the oldest five are dropped, by the
// numbers written into the frames.
void TestMainWindow::logKeepsTheNewestLines()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    clearLog(f);
    const int extra = 5;
    for (int i = 0; i < TrafficLog::LineLimit + extra; ++i) {
        QByteArray frame = QByteArray::fromHex("00990000000300060000");
        // The running number is spread over bytes 0, 8 and 9, lowest part first, so every line is
        // different. Byte 1 keeps the tag 99, without which the frame might not be logged.
        frame[0] = char(i & 0xFF);
        frame[8] = char((i >> 8) & 0xFF);
        frame[9] = char((i >> 16) & 0xFF);
        app.core()->onFrameSent(frame);
    }
    endPass();
    QCOMPARE(f.trafficLog()->blockCount(), TrafficLog::LineLimit);
    // The oldest lines went: the first kept is line number `extra`.
    QCOMPARE(f.trafficLog()->document()->firstBlock().text(), QStringLiteral("Tx= 05 99 00 00 00 03 00 06 00 00"));
    // The last number is the limit plus 4. The line shows it as 54 in byte 0 and C3 in byte 8,
    // that is hex C354 or 50004, which fits a limit of 50000 lines.
    QCOMPARE(f.trafficLog()->document()->lastBlock().text(), QStringLiteral("Tx= 54 99 00 00 00 03 00 06 C3 00"));
}

// Lines are gathered while the program is busy and appended together once control returns to the
// event loop, which saves laying out the text for each frame.
void TestMainWindow::logShowsAPassAtItsEnd()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    clearLog(f);
    const QByteArray first = QByteArray::fromHex("0013000000050504020001");
    const QByteArray second = QByteArray::fromHex("01990000000300060000");
    app.core()->onFrameReceived(first);
    app.core()->onFrameSent(second);
    // Nothing is laid out while the pass goes on...
    QVERIFY(f.trafficLog()->toPlainText().isEmpty());
    // ...and at its end both lines come, in order, as they were written.
    QTRY_COMPARE_WITH_TIMEOUT(logLines(f).size(), 2, 10000);
    QCOMPARE(logLines(f), (QStringList{QStringLiteral("R<-  ") + frameHexText(first),
                                       QStringLiteral("Tx= ") + frameHexText(second)}));
    // A later pass appends after them.
    app.core()->onFrameReceived(first);
    QTRY_COMPARE_WITH_TIMEOUT(logLines(f).size(), 3, 10000);
    QCOMPARE(logLines(f).constLast(), QStringLiteral("R<-  ") + frameHexText(first));
}

// Runs a parameter read with one good answer and one refusal. The first row must show its value,
// the second must be marked as having none, and polling must pause during the read and resume
// after it.
void TestMainWindow::readShowsAnswersInTheRows()
{
    AppFixture app(kConfig);
    // The module answers the first parameter read with 256 and refuses the
    // second with an exception.
    int handled = 0;
    QObject::connect(&app.gateway, &LoopbackGateway::dataArrived, &app.gateway, [&app, &handled] {
        const QList<QByteArray> frames = app.gateway.frames();
        // The counter lives outside the lambda, so frames answered at an earlier signal are
        // skipped, and several frames that arrive together are all looked at.
        for (; handled < frames.size(); ++handled) {
            const QByteArray &request = frames.at(handled);
            // A read request is 12 bytes long: seven of header and five of request, with tag 2 in
            // byte 1. Polls fail this test and get no answer.
            if (request.size() == 12 && quint8(request.at(1)) == 2) {
                // Byte 9 is the low half of the register address. It is 00 for Gain at 2100 and 02
                // for Offset at 2102, so it tells which of the two is being read.
                const bool first = request.at(9) == 0;
                app.gateway.send(
                    LoopbackGateway::answer(request, QByteArray::fromHex(first ? "040400000100" : "8402")));
            }
        }
    });
    QVERIFY(app.createShownAndConnected());
    MainWindow &f = *app.form;
    ParameterSheet *sheet = f.parameterPages()->sheetAt(0);
    sheet->readButton()->click();
    QVERIFY(!app.core()->pollClock()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(sheet->entries().at(1)->showsNoValue(), kWait);
    QCOMPARE(sheet->entries().at(0)->valueEdit()->text(), QStringLiteral("256"));
    QVERIFY(!sheet->entries().at(0)->showsNoValue());
    // The cursor returns to 0 when the read is over, and the poll clock must be running again by
    // then.
    QTRY_COMPARE_WITH_TIMEOUT(app.core()->paramState().paramCursor, 0u, kWait);
    QVERIFY(app.core()->pollClock()->isActive());
}

// The expected bytes are function 10, the register address, two registers, four data bytes and the
// value. Gain is at 2100 and Offset at 2102, since each value takes two registers.
void TestMainWindow::setQueuesWrite_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("pdu");

    // A negative number goes out in two's complement, so -2 becomes FFFFFFFE.
    QTest::newRow("-2 on Offset") << 1 << 0 << "-2"
                                  << QByteArray::fromHex("1021020002"
                                                         "04FFFFFFFE");
    QTest::newRow("$10 is 16") << 0 << 7 << "$10"
                               << QByteArray::fromHex("1021000002"
                                                      "0400000010");
    // A hex text is taken as a bit pattern, so 0x80000000 is accepted although the same number in
    // decimal is too large and is refused in the table further down.
    QTest::newRow("0x pattern") << 1 << 63 << "0x80000000"
                                << QByteArray::fromHex("1021020002"
                                                       "0480000000");
    QTest::newRow("leading blanks") << 0 << 5 << "  +2147483647"
                                    << QByteArray::fromHex("1021000002"
                                                           "047FFFFFFF");
}

// Types a value, presses Set and examines the frame left in the send queue. The window is not
// shown, so no poll clock takes the frame out of the queue first.
void TestMainWindow::setQueuesWrite()
{
    QFETCH(int, index);
    QFETCH(int, module);
    QFETCH(QString, text);
    QFETCH(QByteArray, pdu);
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(module);
    ParameterRow *entry = f.parameterPages()->sheetAt(0)->entries().at(index);

    QTest::keyClicks(entry->valueEdit(), text);
    entry->setButton()->click();

    QVERIFY(app.boxes.isEmpty());
    QCOMPARE(app.link()->sendQueue().size(), 1);
    const QByteArray frame = app.link()->sendQueue().first();
    // char may be signed, in which case tag 153 would read as -103; the cast to quint8 gives the
    // real byte.
    QCOMPARE(quint8(frame.at(1)), quint8(153));
    // Byte 6 is the unit, which carries the number of the chosen module. The request itself starts
    // at byte 7, after the header.
    QCOMPARE(int(quint8(frame.at(6))), module);
    QCOMPARE(frame.mid(7).toHex(), pdu.toHex());
    QVERIFY(!entry->setButton()->isEnabled());
    // A write leaves the cursor at 0, so pressing Set does not begin a read of the sheet.
    QCOMPARE(app.core()->paramState().paramCursor, 0u);
}

// The box is expected to show the parameter's name, a carriage return and its position counted
// from one, so index 0 gives "Gain" and 1. A blank after the number is refused, while blanks
// before it are accepted in the table above.
void TestMainWindow::setRejectsText_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("abc on Gain") << 0 << "abc"
                                 << "Gain\r1";
    QTest::newRow("too large") << 1 << "2147483648"
                               << "Offset\r2";
    QTest::newRow("trailing blank") << 0 << "12 "
                                    << "Gain\r1";
}

// A text that is not a number must bring up one box and queue nothing. The text stays in the field
// for correction, with the Set button off.
void TestMainWindow::setRejectsText()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, boxText);
    AppFixture app(kConfig);
    QVERIFY(app.create());
    ParameterRow *entry = app.form->parameterPages()->sheetAt(0)->entries().at(index);

    QTest::keyClicks(entry->valueEdit(), text);
    entry->setButton()->click();

    QCOMPARE(app.boxes.size(), 1);
    QCOMPARE(app.boxes.first().caption, QStringLiteral("SetButtonClick"));
    QCOMPARE(app.boxes.first().text, boxText);
    QVERIFY(app.link()->sendQueue().isEmpty());
    QCOMPARE(entry->valueEdit()->text(), text);
    QVERIFY(!entry->setButton()->isEnabled());
}

// Requests from something that is not a parameter sheet must neither start a read nor stop the
// polling. A null pointer, the tab widget and the page container are tried in turn.
void TestMainWindow::otherSendersAreIgnored()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    MainWindow &f = *app.form;

    f.onParameterRequest(nullptr);
    f.onParameterRequest(partOf<QTabWidget>(&f, QStringLiteral("PageControl1")));
    f.onParameterRequest(f.parameterPages());
    QCOMPARE(app.core()->paramState().paramCursor, 0u);
    QVERIFY(app.core()->pollClock()->isActive());
    QVERIFY(app.link()->sendQueue().isEmpty());

    // The counterpart: the sheet's own Read button does start a read. The low half of the cursor
    // is 2100, the register address of Gain, the first parameter of the sheet.
    f.parameterPages()->sheetAt(0)->readButton()->click();
    QCOMPARE(app.core()->paramState().paramCursor, 0x02002100u);
}

// Supplies the main function and the QApplication for this test program, which is separate from
// the live view's.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
