#include "gui/mainwindow.h"

#include "core/bus/buscore.h"
#include "core/bus/modules.h"
#include "core/config/confgrammar.h"
#include "core/config/configuration.h"
#include "core/config/intconv.h"
#include "core/config/unusedlines.h"
#include "core/layout/mainlayout.h"
#include "core/layout/viewlayout.h"
#include "core/link/gatewaylink.h"
#include "core/params/parameterlist.h"
#include "gui/grid/modulegrid.h"
#include "gui/link/linkbinding.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/parameters/parameterpages.h"
#include "gui/parameters/parameterrow.h"
#include "gui/parameters/parametersheet.h"
#include "gui/paramfiles/parameterfiles.h"
#include "gui/platform/messagebox.h"
#include "gui/statisticspanel.h"
#include "gui/statusline.h"
#include "gui/trafficlog.h"
#include "gui/trend/trendwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QTabWidget>

namespace {
// Pages are sized by hand as well, so that what is built on them before the
// window is first shown sees the size it will have.
void sizePages(QTabWidget *pages)
{
    const QSize size = tabSheetSize(pages->size());
    for (int i = 0; i < pages->count(); ++i)
        pages->widget(i)->resize(size);
}
} // namespace

MainWindow::MainWindow(const Configuration &configuration, GatewayLink &link, BusCore &core, LivePage &livePage,
                       ModuleGrid &moduleGrid, const QString &addressProblem, QWidget *parent)
    : QMainWindow(parent)
    , m_core(&core)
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

ParameterPages *MainWindow::parameterPages() const
{
    return m_parameters;
}

TrendWindow *MainWindow::trendWindow() const
{
    return m_trendWindow;
}

void MainWindow::createComponents()
{
    setWindowTitle(QStringLiteral("Korvane v.1.1 - TCP"));
    setObjectName(QStringLiteral("MainForm"));

    m_client = new QWidget(this);
    setCentralWidget(m_client);

    m_statusLine = new StatusLine(m_client);
    m_statusLine->setGeometry(0, 600, 953, 23);
    m_statusLine->arrangePanels();

    m_dataPages = new QTabWidget(m_client);
    m_dataPages->setObjectName(QStringLiteral("PageControl2"));
    m_dataPages->setGeometry(0, 8, 617, 585);
    m_communicationPage = new QWidget;
    m_modbusDataPage = new QWidget;
    m_velkDataPage = new QWidget;
    m_dataPages->addTab(m_communicationPage, QStringLiteral("Communication"));
    m_dataPages->addTab(m_modbusDataPage, QStringLiteral("Modbus Data"));
    m_dataPages->addTab(m_velkDataPage, QStringLiteral("Velk Data"));
    m_dataPages->setCurrentWidget(m_velkDataPage);
    // Beside the tabs, shown with the overview it belongs to; off at start,
    // so that the overview asks for modules 0 to 7 alone until told more.
    m_allModulesCheck = new QCheckBox(QStringLiteral("All modules"), m_dataPages);
    m_allModulesCheck->setObjectName(QStringLiteral("cbAllModules"));
    m_allModulesCheck->setStatusTip(QStringLiteral("Poll all 64 modules for the overview, eight at a time"));
    m_dataPages->setCornerWidget(m_allModulesCheck, Qt::TopRightCorner);
    sizePages(m_dataPages);

    m_addressLabel = new QLabel(QStringLiteral("IP Addr."), m_communicationPage);
    m_addressLabel->setGeometry(360, 8, 38, 13);
    // Our font may be wider than the one the 38 pixels were measured in.
    m_addressLabel->resize(qMax(38, m_addressLabel->sizeHint().width()), 13);
    m_trafficLog = new TrafficLog(m_communicationPage);
    m_trafficLog->setGeometry(8, 112, 481, 337);
    // In the space left of the address, above the log.
    m_statisticsPanel = new StatisticsPanel(m_communicationPage);
    m_statisticsPanel->setGeometry(8, 4, 344, 104);
    m_addressEdit = new QLineEdit(m_communicationPage);
    m_addressEdit->setObjectName(QStringLiteral("edbxIpAddr"));
    m_addressEdit->setGeometry(360, 24, 121, 21);

    m_parametersBox = new QGroupBox(QStringLiteral("Parameters"), m_client);
    m_parametersBox->setGeometry(624, 0, 329, 593);
    m_parameterPages = new QTabWidget(m_parametersBox);
    m_parameterPages->setObjectName(QStringLiteral("PageControl1"));
    m_parameterPages->setGeometry(8, 16, 313, 513);
    m_standardSheet = new QWidget;
    m_triggerSheet = new QWidget;
    m_fillingSheet = new QWidget;
    m_massFlowSheet = new QWidget;
    m_parameterPages->addTab(m_standardSheet, QStringLiteral("Standard"));
    m_parameterPages->addTab(m_triggerSheet, QStringLiteral("Trigger"));
    m_parameterPages->addTab(m_fillingSheet, QStringLiteral("Filling"));
    m_parameterPages->addTab(m_massFlowSheet, QStringLiteral("Mass Flow"));
    m_parameterPages->setCurrentWidget(m_standardSheet);
    m_standardSheet->setObjectName(QStringLiteral("ttStdParam"));
    m_triggerSheet->setObjectName(QStringLiteral("ttTrigParam"));
    m_fillingSheet->setObjectName(QStringLiteral("ttFillParams"));
    m_massFlowSheet->setObjectName(QStringLiteral("ttMassFlow"));
    sizePages(m_parameterPages);
    m_client->setObjectName(QStringLiteral("Client"));
    m_communicationPage->setObjectName(QStringLiteral("CommunicationSheet"));
    m_modbusDataPage->setObjectName(QStringLiteral("DataSheet"));
    m_velkDataPage->setObjectName(QStringLiteral("VelkSheet"));
    m_addressLabel->setObjectName(QStringLiteral("lbIpAddr"));
    m_parametersBox->setObjectName(QStringLiteral("bgParameters"));

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileOpenAction = m_fileMenu->addAction(QStringLiteral("&Open..."), this, &MainWindow::fileOpen);
    m_fileOpenAction->setStatusTip(QStringLiteral("Open an existing file"));
    m_fileSaveAction = m_fileMenu->addAction(QStringLiteral("&Save"), this, &MainWindow::fileSave);
    m_fileSaveAction->setStatusTip(QStringLiteral("Save current file"));
    m_fileMenu->addSeparator();
    m_fileExitAction = m_fileMenu->addAction(QStringLiteral("E&xit"), this, &MainWindow::fileExit);
    m_fileExitAction->setStatusTip(QStringLiteral("Exit this application"));
    m_fileExitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    m_viewTrendAction = m_viewMenu->addAction(QStringLiteral("&Trend"), this, &MainWindow::viewTrend);
    m_viewTrendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_viewTrendAction->setStatusTip(QStringLiteral("Show the weights of the module in the live view over time"));
    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    m_helpAboutAction = m_helpMenu->addAction(QStringLiteral("&About..."), this, &MainWindow::helpAbout);
    m_helpAboutAction->setStatusTip(QStringLiteral("Show program information"));

    m_fileMenu->setObjectName(QStringLiteral("FileMenu"));
    m_fileOpenAction->setObjectName(QStringLiteral("FileOpenItem"));
    m_fileSaveAction->setObjectName(QStringLiteral("FileSaveItem"));
    m_fileExitAction->setObjectName(QStringLiteral("FileExitItem"));
    m_viewMenu->setObjectName(QStringLiteral("ViewMenu"));
    m_viewTrendAction->setObjectName(QStringLiteral("ViewTrendItem"));
    m_helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    m_helpAboutAction->setObjectName(QStringLiteral("HelpAboutItem"));

    connect(m_dataPages, &QTabWidget::currentChanged, this, [this] { onDataPageChanged(); });

    // Keep the pages' contents in step with the pages themselves, whoever resizes them.
    m_velkDataPage->installEventFilter(this);
    m_modbusDataPage->installEventFilter(this);
    m_communicationPage->installEventFilter(this);

    m_menuHeight = menuBar()->sizeHint().height();
    setMinimumSize(MinimumWidth, MinimumClientHeight + m_menuHeight);
    resize(InitialWidth - FrameWidth, InitialHeight - FrameHeight + m_menuHeight);
}

void MainWindow::createParts()
{
    // Hints of controls and menu items reach us as status tips (see event()).

    m_addressTyping = attachAddressEdit(&m_link, m_addressEdit, m_link.addressInUse());

    m_livePage.buildSheet(m_velkDataPage);
    // Every line of the file that neither the buttons nor the sheets use,
    // the button section's own errors among them: a conversion error first,
    // the others in line order.
    QStringList sheetCaptions;
    for (int i = 0; i < m_parameterPages->count(); ++i)
        sheetCaptions.append(m_parameterPages->tabText(i));
    const UnusedLines unused = findUnusedLines(m_configuration.lines(), sheetCaptions, ProblemReport::ShownLimit);
    m_startupProblems.addUnusedLines(unused);
    m_moduleGrid.buildSheet(m_modbusDataPage);

    m_parameters = new ParameterPages(m_parameterPages, m_configuration.lines());
    m_parameters->setOnRequest([this](QObject *sender) { onParameterRequest(sender); });
    m_parameterFiles = new ParameterFiles(
        *m_core, parameterList(m_configuration.lines()), [this] { return m_livePage.selectedModule(); },
        [this] {
            if (m_parameters)
                m_parameters->clearValues();
        },
        this);
    for (const QString &refused : m_parameters->refusalReport())
        m_startupProblems.add(refused);

    bindCore();
}

void MainWindow::showSelectedModule()
{
    // Sheets, dialogs and direct buttons all act on the module chosen on
    // "Velk Data"; the sheets say which.
    const int module = m_livePage.selectedModule();
    m_parametersBox->setTitle(QStringLiteral("Parameters - ") + moduleName(module));
}

void MainWindow::bindCore()
{
    // What the core needs of the window is pushed to it, and again when
    // it changes; it never reaches into a widget.
    m_core->setScanning(m_livePage.liveView()->scanEnabled());
    if (QCheckBox *scan = m_livePage.liveView()->scanCheck())
        connect(scan, &QCheckBox::toggled, m_core, &BusCore::setScanning);
    QList<int> sheetRows;
    for (int sheet = 0; m_parameters && m_parameters->rowCount(sheet) >= 0; ++sheet)
        sheetRows.append(m_parameters->rowCount(sheet));
    m_core->setSheetRows(sheetRows);

    m_core->moduleSelection()->select(m_livePage.selectedModule());
    showSelectedModule();
    if (m_livePage.liveView()->moduleSelector()) {
        connect(m_livePage.liveView()->moduleSelector(), &QComboBox::currentIndexChanged, this, [this](int module) {
            // The one place the selector's choice enters the core; the
            // sheets' read, the dialogs and the polls follow from there.
            m_core->moduleSelection()->select(module);
            showSelectedModule();
            // What the sheets show was read from the module before.
            if (m_parameters)
                m_parameters->clearValues();
        });
    }

    // Values read from one gateway are not shown as another's.
    connect(&m_link, &GatewayLink::addressChanged, this, [this] {
        if (m_parameters)
            m_parameters->clearValues();
    });
    connect(m_core, &BusCore::liveAnswer, &m_livePage, &LivePage::showLiveData);
    connect(m_core, &BusCore::gridAnswer, &m_moduleGrid, &ModuleGrid::showModules);
    connect(&m_moduleGrid, &ModuleGrid::moduleClicked, this, [this](int module) { showModule(module, false); });
    connect(&m_moduleGrid, &ModuleGrid::moduleActivated, this, [this](int module) { showModule(module, true); });
    connect(m_allModulesCheck, &QCheckBox::toggled, this, [this](bool on) { m_core->setAllModules(on); });
    connect(m_core, &BusCore::paramValue, this, [this](int sheet, int entry, const QString &text) {
        if (m_parameters)
            m_parameters->showValue(sheet, entry, text);
    });
    connect(m_core, &BusCore::paramEmptied, this, [this](int sheet, int entry) {
        if (m_parameters)
            m_parameters->showNoValue(sheet, entry);
    });
    connect(m_core, &BusCore::countersChanged, m_statusLine, &StatusLine::showCountersLater);
    connect(m_core, &BusCore::frameRouted, m_statusLine, &StatusLine::showPendingCounters);
    connect(m_core, &BusCore::statusText, m_statusLine, &StatusLine::showStatus);
    connect(m_parameterFiles, &ParameterFiles::statusText, m_statusLine, &StatusLine::showStatus);
    connect(m_parameterFiles, &ParameterFiles::logLine, m_trafficLog, &TrafficLog::appendLine);
    // The log takes the lines with their frames and time; polls reach it
    // only while it records them.
    m_trafficLog->setParameters(parameterList(m_configuration.lines()));
    for (const LogEntry &entry : m_core->takeUnheardEntries())
        m_trafficLog->appendEntry(entry);
    connect(m_core, &BusCore::logEntry, m_trafficLog, &TrafficLog::appendEntry);
    connect(m_trafficLog, &TrafficLog::pollsWanted, this, [this](bool on) { m_core->setLogPolls(on); });
    connect(m_trafficLog, &TrafficLog::recordingChanged, this, [this](bool recording, const QString &path) {
        m_statusLine->showHint(recording ? QStringLiteral("Recording the log to ") + path
                                         : QStringLiteral("Log recording stopped: ") + path);
    });
    m_statisticsPanel->setSource([this] { return m_core->statistics().snapshot(); },
                                 [this] { m_core->resetStatistics(); });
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
    startConnection(&m_link, m_statusLine->statusPanel());
}

void MainWindow::onClose()
{
    m_core->stopPolling();
}

void MainWindow::onDestroy()
{
    // The core outlives the window: nothing more goes out for it.
    m_core->stopPolling();
}

QSize MainWindow::outerSize() const
{
    // The client area is what lies below the menu bar; measured from the
    // window itself, so it holds before the window has ever been laid out.
    return QSize(width() + FrameWidth, height() - m_menuHeight + FrameHeight);
}

void MainWindow::arrangeParts()
{
    if (!m_client)
        return;
    MainLayoutInput in;
    in.outer = outerSize();
    in.pageControl2 = m_dataPages->geometry();
    in.bgParameters = m_parametersBox->geometry();
    in.pageControl1 = m_parameterPages->geometry();
    in.communicationSheet = m_communicationPage->size();
    in.memo1 = m_trafficLog->geometry();
    const MainLayout out = computeMainLayout(in);

    m_statusLine->setGeometry(out.statusLine);
    m_statusLine->arrangePanels();
    m_parametersBox->setGeometry(out.bgParameters);
    m_dataPages->setGeometry(out.pageControl2);
    sizePages(m_dataPages);
    m_parameterPages->setGeometry(out.pageControl1);
    sizePages(m_parameterPages);
    // The log follows its page, which has only just taken its new size.
    in.communicationSheet = m_communicationPage->size();
    m_trafficLog->setGeometry(computeMainLayout(in).memo1);

    m_livePage.arrangeControls();
    m_moduleGrid.arrangeControls();
}

void MainWindow::showHint(const QString &hint)
{
    m_statusLine->showHint(hint);
}

void MainWindow::fileOpen()
{
    m_parameterFiles->open();
}

void MainWindow::fileSave()
{
    m_parameterFiles->save();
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

void MainWindow::helpAbout()
{
    showMessageBox(QStringLiteral("About Korvane"),
                   QStringLiteral("Korvane %1\n\n"
                                  "Monitor and service weighing modules behind a Modbus/TCP gateway.\n\n"
                                  "Licence: proprietary, all rights reserved "
                                  "(see /usr/share/doc/korvane/copyright).\n"
                                  "Built with Qt %2, running on Qt %3.")
                       .arg(QStringLiteral(KORVANE_VERSION), QStringLiteral(QT_VERSION_STR),
                            QString::fromLatin1(qVersion())),
                   MessageBoxRequest::Icon::Information);
}

void MainWindow::viewTrend()
{
    if (!m_trendWindow) {
        m_trendWindow = new TrendWindow(this);
        connect(m_livePage.liveView(), &LiveView::sampleDecoded, m_trendWindow.data(), &TrendWindow::addSample);
    }
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void MainWindow::onDataPageChanged()
{
    m_allModulesCheck->setVisible(m_dataPages->currentWidget() == m_modbusDataPage);
    m_core->showPage(m_dataPages->currentIndex());
}

void MainWindow::showModule(int module, bool goThere)
{
    if (QComboBox *selector = m_livePage.liveView()->moduleSelector())
        selector->setCurrentIndex(module);
    if (goThere)
        m_dataPages->setCurrentWidget(m_velkDataPage);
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
        if (watched == m_velkDataPage)
            m_livePage.arrangeControls();
        else if (watched == m_modbusDataPage)
            m_moduleGrid.arrangeControls();
        else if (watched == m_communicationPage && m_trafficLog)
            m_trafficLog->setGeometry(memoRect(m_communicationPage->size(), m_trafficLog->y()));
    }
    return QMainWindow::eventFilter(watched, event);
}

// The window's side of the parameter cycle: what a click on "Set" or "Read"
// asks of the core.
void MainWindow::onParameterRequest(QObject *sender)
{
    if (auto *entry = qobject_cast<ParameterRow *>(sender)) {
        const IntConversion value = convertInteger(entry->valueEdit()->text());
        if (!value.ok) {
            // The operator learns which row it was; the text stays for mending.
            showMessageBox(QStringLiteral("SetButtonClick"),
                           entry->nameLabel()->text() + QLatin1Char('\r') + QString::number(entry->tag()));
            return;
        }
        m_core->queueParamWrite(quint8(m_livePage.selectedModule()), entry->address(), value.value);
        return;
    }
    if (auto *sheet = qobject_cast<ParameterSheet *>(sender))
        m_core->startParamRead(sheet->tag());
}
