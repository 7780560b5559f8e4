#include "gui/mainwindow.h"

#include "core/bus/buscore.h"
#include "core/config/confgrammar.h"
#include "core/config/configuration.h"
#include "core/config/unusedlines.h"
#include "core/layout/mainlayout.h"
#include "core/layout/viewlayout.h"
#include "core/link/gatewaylink.h"
#include "gui/grid/modulegrid.h"
#include "gui/link/linkbinding.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/parameters/parameterpages.h"
#include "gui/platform/messagebox.h"
#include "gui/trafficlog.h"
#include "gui/trend/trendwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>

namespace {
// Pages are sized by hand as well, so that what is built on them before the
// window is first shown sees the size it will have.
void sizePages(QTabWidget *pages)
{
    const QSize size = tabSheetSize(pages->size());
    for (int i = 0; i < pages->count(); ++i)
        pages->widget(i)->resize(size);
}

QString describeProblem(const ConfigProblem &problem)
{
    return QStringLiteral("Korvane.conf line %1: %2\n    %3")
        .arg(problem.lineNumber)
        .arg(ProblemReport::shortened(problem.message), ProblemReport::shortened(problem.line));
}
} // namespace

MainWindow::MainWindow(const Configuration &configuration, GatewayLink &link, BusCore &core, LivePage &livePage,
                       ModuleGrid &moduleGrid, const QString &addressProblem, QWidget *parent)
    : QMainWindow(parent)
    , Core(&core)
    , m_configuration(configuration)
    , m_link(link)
    , m_livePage(livePage)
    , m_moduleGrid(moduleGrid)
{
    if (!addressProblem.isEmpty())
        m_startupProblems.add(addressProblem);
    createComponents();
    createParts();
}

MainWindow::~MainWindow()
{
    onDestroy();
}

void MainWindow::createComponents()
{
    setWindowTitle(QStringLiteral("Korvane v.1.1 - TCP"));
    setObjectName(QStringLiteral("MainForm"));

    Client = new QWidget(this);
    setCentralWidget(Client);

    // A plain strip of three panels rather than a layout-managed status bar:
    // the counters change twenty times a second, and a layout pass on every
    // change cost more than the poll itself.
    StatusLine = new QWidget(Client);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setGeometry(0, 600, 953, 23);
    for (QLabel *&panel : StatusPanels) {
        panel = new QLabel(StatusLine);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(&panel - StatusPanels));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
        // Opaque, so that a new text repaints the panel alone and not the
        // strip and the window beneath it.
        panel->setAutoFillBackground(true);
    }
    placeStatusPanels();

    PageControl2 = new QTabWidget(Client);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setGeometry(0, 8, 617, 585);
    CommunicationSheet = new QWidget;
    DataSheet = new QWidget;
    VelkSheet = new QWidget;
    PageControl2->addTab(CommunicationSheet, QStringLiteral("Communication"));
    PageControl2->addTab(DataSheet, QStringLiteral("Modbus Data"));
    PageControl2->addTab(VelkSheet, QStringLiteral("Velk Data"));
    PageControl2->setCurrentWidget(VelkSheet);
    sizePages(PageControl2);

    lbIpAddr = new QLabel(QStringLiteral("IP Addr."), CommunicationSheet);
    lbIpAddr->setGeometry(360, 8, 38, 13);
    // Our font may be wider than the one the 38 pixels were measured in.
    lbIpAddr->resize(qMax(38, lbIpAddr->sizeHint().width()), 13);
    m_trafficLog = new TrafficLog(CommunicationSheet);
    m_trafficLog->setGeometry(8, 112, 481, 337);
    edbxIpAddr = new QLineEdit(CommunicationSheet);
    edbxIpAddr->setObjectName(QStringLiteral("edbxIpAddr"));
    edbxIpAddr->setGeometry(360, 24, 121, 21);

    bgParameters = new QGroupBox(QStringLiteral("Parameters"), Client);
    bgParameters->setGeometry(624, 0, 329, 593);
    PageControl1 = new QTabWidget(bgParameters);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 16, 313, 513);
    ttStdParam = new QWidget;
    ttTrigParam = new QWidget;
    ttFillParams = new QWidget;
    ttMassFlow = new QWidget;
    PageControl1->addTab(ttStdParam, QStringLiteral("Standard"));
    PageControl1->addTab(ttTrigParam, QStringLiteral("Trigger"));
    PageControl1->addTab(ttFillParams, QStringLiteral("Filling"));
    PageControl1->addTab(ttMassFlow, QStringLiteral("Mass Flow"));
    PageControl1->setCurrentWidget(ttStdParam);
    ttStdParam->setObjectName(QStringLiteral("ttStdParam"));
    ttTrigParam->setObjectName(QStringLiteral("ttTrigParam"));
    ttFillParams->setObjectName(QStringLiteral("ttFillParams"));
    ttMassFlow->setObjectName(QStringLiteral("ttMassFlow"));
    sizePages(PageControl1);

    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FileOpenItem = FileMenu->addAction(QStringLiteral("&Open..."), this, &MainWindow::fileOpen);
    FileOpenItem->setStatusTip(QStringLiteral("Open an existing file"));
    FileSaveItem = FileMenu->addAction(QStringLiteral("&Save"), this, &MainWindow::fileSave);
    FileSaveItem->setStatusTip(QStringLiteral("Save current file"));
    FileMenu->addSeparator();
    FileExitItem = FileMenu->addAction(QStringLiteral("E&xit"), this, &MainWindow::fileExit);
    FileExitItem->setStatusTip(QStringLiteral("Exit this application"));
    FileExitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    ViewTrendItem = ViewMenu->addAction(QStringLiteral("&Trend"), this, &MainWindow::viewTrend);
    ViewTrendItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    ViewTrendItem->setStatusTip(QStringLiteral("Show the weights of the module in the live view over time"));
    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpAboutItem = HelpMenu->addAction(QStringLiteral("&About..."), this, &MainWindow::helpAbout);
    HelpAboutItem->setStatusTip(QStringLiteral("Show program information"));

    connect(PageControl2, &QTabWidget::currentChanged, this, [this] { onDataPageChanged(); });

    // Keep the pages' contents in step with the pages themselves, whoever resizes them.
    VelkSheet->installEventFilter(this);
    DataSheet->installEventFilter(this);
    CommunicationSheet->installEventFilter(this);

    m_menuHeight = menuBar()->sizeHint().height();
    resize(InitialWidth - FrameWidth, InitialHeight - FrameHeight + m_menuHeight);
}

void MainWindow::createParts()
{
    // Hints of controls and menu items reach us as status tips (see event()).

    attachAddressEdit(&m_link, edbxIpAddr);

    m_livePage.buildSheet(VelkSheet);
    // Every line of the file that neither the buttons nor the sheets use,
    // the button section's own errors among them, in line order.
    QStringList sheetCaptions;
    for (int i = 0; i < PageControl1->count(); ++i)
        sheetCaptions.append(PageControl1->tabText(i));
    const UnusedLines unused = findUnusedLines(m_configuration.Lines, sheetCaptions, ProblemReport::ShownLimit);
    for (const ConfigProblem &p : unused.listed) {
        if (m_startupProblems.full())
            m_startupProblems.addUnshown();
        else
            m_startupProblems.add(describeProblem(p));
    }
    for (qint64 i = 0; i < unused.unlisted; ++i)
        m_startupProblems.addUnshown();
    m_moduleGrid.buildSheet(DataSheet);

    Params = new ParameterPages(PageControl1, m_configuration.Lines);
    Params->setOnRequest([this](QObject *sender) { onParameterRequest(sender); });
    for (const QString &refused : Params->refusalReport())
        m_startupProblems.add(refused);

    bindCore();
}

void MainWindow::showSelectedModule()
{
    // Sheets, dialogs and direct buttons all act on the module chosen on
    // "Velk Data"; the sheets say which.
    const int module = m_livePage.selectedModule();
    bgParameters->setTitle(QStringLiteral("Parameters - ") + moduleName(module));
}

void MainWindow::bindCore()
{
    BusCore::Views views;
    views.scanEnabled = [this] { return m_livePage.LivePanel->scanEnabled(); };
    views.selectedModule = [this] { return m_livePage.selectedModule(); };
    views.sheetRows = [this](int sheetIndex) { return Params ? Params->rowCount(sheetIndex) : -1; };
    Core->setViews(std::move(views));

    showSelectedModule();
    if (m_livePage.LivePanel->ModuleSelector) {
        connect(m_livePage.LivePanel->ModuleSelector, &QComboBox::currentIndexChanged, this, [this] {
            showSelectedModule();
            // What the sheets show was read from the module before.
            if (Params)
                Params->clearValues();
        });
    }

    connect(Core, &BusCore::liveAnswer, &m_livePage, &LivePage::showLiveData);
    connect(Core, &BusCore::gridAnswer, &m_moduleGrid, &ModuleGrid::showModules);
    connect(Core, &BusCore::paramValue, this, [this](int sheet, int entry, const QString &text) {
        if (Params)
            Params->showValue(sheet, entry, text);
    });
    connect(Core, &BusCore::paramEmptied, this, [this](int sheet, int entry) {
        if (Params)
            Params->showNoValue(sheet, entry);
    });
    // The counters change as a poll goes out, and its answer repaints the
    // live view a moment later. Shown in the answer's pass, the two cost one
    // repaint and one flush to the display instead of two; a request that
    // no answer follows still shows its count, a little later.
    m_countersLate = new QTimer(this);
    m_countersLate->setSingleShot(true);
    m_countersLate->setInterval(CountersLateMs);
    connect(m_countersLate, &QTimer::timeout, this, &MainWindow::showPendingCounters);
    connect(Core, &BusCore::countersChanged, this, [this](const QString &text) {
        m_pendingCounters = text;
        if (!m_countersLate->isActive())
            m_countersLate->start();
    });
    connect(Core, &BusCore::frameRouted, this, &MainWindow::showPendingCounters);
    connect(Core, &BusCore::statusText, StatusPanels[0], &QLabel::setText);
    connect(Core, &BusCore::statusText, StatusPanels[0], &QLabel::setToolTip);
    connect(Core, &BusCore::logLine, m_trafficLog, &TrafficLog::appendLine);
}

void MainWindow::reportStartupProblems() const
{
    if (m_startupProblems.isEmpty())
        return;
    showMessageBox(QStringLiteral("Korvane - start-up"),
                   QStringLiteral("Start-up went on, but not everything could be used:\n\n") + m_startupProblems.text(),
                   MessageBoxRequest::Icon::Warning);
}

void MainWindow::onFirstShow()
{
    onDataPageChanged();
    startConnection(&m_link, StatusPanels[0]);
}

void MainWindow::onClose()
{
    Core->stopPolling();
}

void MainWindow::onDestroy()
{
    // The core outlives the window; it must not ask it anything again.
    Core->stopPolling();
    Core->setViews({});
}

QSize MainWindow::outerSize() const
{
    // The client area is what lies below the menu bar; measured from the
    // window itself, so it holds before the window has ever been laid out.
    return QSize(width() + FrameWidth, height() - m_menuHeight + FrameHeight);
}

void MainWindow::arrangeParts()
{
    if (!Client)
        return;
    MainLayoutInput in;
    in.outer = outerSize();
    in.pageControl2 = PageControl2->geometry();
    in.bgParameters = bgParameters->geometry();
    in.pageControl1 = PageControl1->geometry();
    in.communicationSheet = CommunicationSheet->size();
    in.memo1 = m_trafficLog->geometry();
    const MainLayout out = computeMainLayout(in);

    StatusLine->setGeometry(out.statusLine);
    placeStatusPanels();
    bgParameters->setGeometry(out.bgParameters);
    PageControl2->setGeometry(out.pageControl2);
    sizePages(PageControl2);
    PageControl1->setGeometry(out.pageControl1);
    sizePages(PageControl1);
    // The log follows its page, which has only just taken its new size.
    in.communicationSheet = CommunicationSheet->size();
    m_trafficLog->setGeometry(computeMainLayout(in).memo1);

    m_livePage.arrangeControls();
    m_moduleGrid.arrangeControls();
}

void MainWindow::placeStatusPanels()
{
    const QList<QRect> panels = statusPanelRects(StatusLine->size());
    // A fixed size, so that a new text asks the strip for no layout pass.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i]->setFixedSize(panels.at(i).size());
        StatusPanels[i]->move(panels.at(i).topLeft());
    }
}

void MainWindow::showPendingCounters()
{
    m_countersLate->stop();
    if (m_pendingCounters.isNull())
        return;
    StatusPanels[2]->setText(m_pendingCounters);
    m_pendingCounters = QString();
}

void MainWindow::showHint(const QString &hint)
{
    StatusPanels[1]->setText(hint);
}

void MainWindow::fileOpen()
{
    // Offered for habit's sake: whatever is chosen, nothing changes.
    // Made on first use, as a file dialog takes long to build.
    if (!OpenDialog) {
        OpenDialog = new QFileDialog(this);
        OpenDialog->setFileMode(QFileDialog::ExistingFile);
        OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    }
    OpenDialog->exec();
}

void MainWindow::fileSave()
{
    if (!SaveDialog) {
        SaveDialog = new QFileDialog(this);
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    }
    SaveDialog->exec();
}

void MainWindow::fileExit()
{
    close();
}

void MainWindow::exitWithoutAsking()
{
    m_exitWithoutAsking = true;
    close();
}

void MainWindow::helpAbout() {}

void MainWindow::viewTrend()
{
    if (!m_trendWindow) {
        m_trendWindow = new TrendWindow(this);
        connect(m_livePage.LivePanel, &LiveView::sampleDecoded, m_trendWindow.data(), &TrendWindow::addSample);
    }
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void MainWindow::onDataPageChanged()
{
    Core->showPage(PageControl2->currentIndex());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        onFirstShow();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A recording stopped by a slip of the hand is a shift's evidence cut
    // short; the rows written so far are kept either way.
    if (!m_exitWithoutAsking && m_trendWindow && m_trendWindow->recording()
        && !askYesNo(QStringLiteral("Korvane - quit"),
                     QStringLiteral("%1.\n\nQuit anyway? The rows recorded so far are kept.")
                         .arg(m_trendWindow->recordText()))) {
        event->ignore();
        return;
    }
    onClose();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    arrangeParts();
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // Hints go to the middle panel of our own status line.
        showHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == VelkSheet)
            m_livePage.arrangeControls();
        else if (watched == DataSheet)
            m_moduleGrid.arrangeControls();
        else if (watched == CommunicationSheet && m_trafficLog)
            m_trafficLog->setGeometry(memoRect(CommunicationSheet->size(), m_trafficLog->y()));
    }
    return QMainWindow::eventFilter(watched, event);
}
