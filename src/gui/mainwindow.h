#pragma once

#include <QByteArray>
#include <QMainWindow>

#include "core/config/problemreport.h"
#include <QPointer>
#include <QString>
#include <QStringList>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class TrafficLog;
class QTabWidget;
class QTimer;
class QWidget;
class BusCore;
class Configuration;
class GatewayLink;
class LivePage;
class ModuleGrid;
class ParameterPages;

class QAction;
class QMenu;
class TrendWindow;

// The main window: traffic log, address edit, data pages, parameter pages and
// status bar. What goes over the link, and when, is its core's business; the
// window builds the controls and binds them to what the core emits.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    static constexpr int InitialWidth = 962;
    static constexpr int InitialHeight = 673;
    // Outer frame the layout numbers assume around the client area.
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 46;
    // How long the counters of a request wait for its answer to be shown with.
    static constexpr int CountersLateMs = 40;

    // Shows and works what it is given; all of it outlives the window.
    // addressProblem: the remembered address could not be used (reported
    // with the other start-up problems).
    MainWindow(const Configuration &configuration, GatewayLink &link, BusCore &core, LivePage &livePage,
               ModuleGrid &moduleGrid, const QString &addressProblem = QString(), QWidget *parent = nullptr);
    ~MainWindow() override;

    // Problems met while the window was created (bad stored address, faulty
    // configuration lines); reported once when start-up has finished.
    // At most the first ProblemReport::ShownLimit of them; the rest are counted.
    QStringList startupProblems() const { return m_startupProblems.shown(); }
    qint64 startupProblemCount() const { return m_startupProblems.count(); }
    // One message box naming every problem, if there were any.
    void reportStartupProblems() const;

    // Handlers, public so that tests can drive them the way the toolkit would.
    void createParts();
    void onFirstShow();
    void onClose();
    void onDestroy();
    void arrangeParts();
    void showHint(const QString &hint);
    void fileOpen();
    void fileSave();
    void fileExit();
    // As File > Exit, but never asks: for a signal, when nobody may be there
    // to answer.
    void exitWithoutAsking();
    void helpAbout();
    // Opens the trend window, made on first use.
    void viewTrend();
    void onDataPageChanged();

    // The link's handlers and the clocks' ticks, handed to the core.
    // "Read" of a sheet or "Set" of a row (the sender says which).
    void onParameterRequest(QObject *sender);

    // Outer size used by the layout arithmetic.
    QSize outerSize() const;

    // Components, named as the window definition names them.
    QWidget *Client = nullptr;
    QWidget *StatusLine = nullptr;
    QLabel *StatusPanels[3] = {nullptr, nullptr, nullptr};
    QTabWidget *PageControl2 = nullptr;
    QWidget *CommunicationSheet = nullptr;
    QLabel *lbIpAddr = nullptr;
    TrafficLog *trafficLog() const { return m_trafficLog; }
    QLineEdit *edbxIpAddr = nullptr;
    QWidget *DataSheet = nullptr;
    QWidget *VelkSheet = nullptr;
    QGroupBox *bgParameters = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *ttStdParam = nullptr;
    QWidget *ttTrigParam = nullptr;
    QWidget *ttFillParams = nullptr;
    QWidget *ttMassFlow = nullptr;
    QMenu *FileMenu = nullptr;
    QAction *FileOpenItem = nullptr;
    QAction *FileSaveItem = nullptr;
    QAction *FileExitItem = nullptr;
    QMenu *ViewMenu = nullptr;
    QAction *ViewTrendItem = nullptr;
    QMenu *HelpMenu = nullptr;
    QAction *HelpAboutItem = nullptr;
    // Made on first use.
    QFileDialog *OpenDialog = nullptr;
    QFileDialog *SaveDialog = nullptr;
    QPointer<TrendWindow> m_trendWindow;

    QPointer<ParameterPages> Params;
    // Routing, poll scheduler and parameter cycle.
    BusCore *const Core;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void bindCore();
    void placeStatusPanels();
    void showPendingCounters();
    void showSelectedModule();

    const Configuration &m_configuration;
    GatewayLink &m_link;
    LivePage &m_livePage;
    ModuleGrid &m_moduleGrid;
    ProblemReport m_startupProblems;
    TrafficLog *m_trafficLog = nullptr;
    // Counters not shown yet, null when there are none.
    QString m_pendingCounters;
    QTimer *m_countersLate = nullptr;
    bool m_shown = false;
    bool m_exitWithoutAsking = false;
    int m_menuHeight = 0;
};
