#pragma once

#include "core/config/problemreport.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class StatusLine;
class StatisticsPanel;
class TrafficLog;
class QTabWidget;
class QTimer;
class QWidget;
class AddressTyping;
class BusCore;
class Configuration;
class GatewayLink;
class LivePage;
class ModuleGrid;
class ParameterFiles;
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
    // The smallest client area at which every function button's caption, the
    // live rows and the counters panel still show whole, measured with the
    // sample configuration: narrower clips "Clear tare" and pushes the
    // counters out of the status line, lower squeezes the buttons below the
    // height their text needs. Below the menu bar, whose height the font
    // decides.
    static constexpr int MinimumWidth = InitialWidth - FrameWidth;
    static constexpr int MinimumClientHeight = 484;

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
    // A cell of the overview: that module in the live view, and with
    // goThere its page too.
    void showModule(int module, bool goThere);
    // "Read" of a sheet or "Set" of a row (the sender says which).
    void onParameterRequest(QObject *sender);

    // Outer size used by the layout arithmetic.
    QSize outerSize() const;

    // Parts the window made; tests find its widgets by their object names.
    TrafficLog *trafficLog() const { return m_trafficLog; }
    // The address edit's typing, which the link follows once it settles.
    AddressTyping *addressTyping() const { return m_addressTyping; }
    StatisticsPanel *statisticsPanel() const { return m_statisticsPanel; }
    ParameterPages *parameterPages() const;
    ParameterFiles *parameterFiles() const { return m_parameterFiles; }
    // Null until View > Trend made it.
    TrendWindow *trendWindow() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void createParts();
    void onFirstShow();
    void onClose();
    void onDestroy();
    void bindCore();
    void showSelectedModule();

    BusCore *const m_core;
    const Configuration &m_configuration;
    GatewayLink &m_link;
    LivePage &m_livePage;
    ModuleGrid &m_moduleGrid;
    ProblemReport m_startupProblems;
    // Components, with the object names the window definition gives them.
    QWidget *m_client = nullptr;
    StatusLine *m_statusLine = nullptr;
    QTabWidget *m_dataPages = nullptr;
    QCheckBox *m_allModulesCheck = nullptr;
    QWidget *m_communicationPage = nullptr;
    QLabel *m_addressLabel = nullptr;
    TrafficLog *m_trafficLog = nullptr;
    StatisticsPanel *m_statisticsPanel = nullptr;
    QLineEdit *m_addressEdit = nullptr;
    AddressTyping *m_addressTyping = nullptr;
    QWidget *m_modbusDataPage = nullptr;
    QWidget *m_velkDataPage = nullptr;
    QGroupBox *m_parametersBox = nullptr;
    QTabWidget *m_parameterPages = nullptr;
    QWidget *m_standardSheet = nullptr;
    QWidget *m_triggerSheet = nullptr;
    QWidget *m_fillingSheet = nullptr;
    QWidget *m_massFlowSheet = nullptr;
    QMenu *m_fileMenu = nullptr;
    QAction *m_fileOpenAction = nullptr;
    QAction *m_fileSaveAction = nullptr;
    QAction *m_fileExitAction = nullptr;
    QMenu *m_viewMenu = nullptr;
    QAction *m_viewTrendAction = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_helpAboutAction = nullptr;
    ParameterFiles *m_parameterFiles = nullptr;
    QPointer<TrendWindow> m_trendWindow;
    QPointer<ParameterPages> m_parameters;
    bool m_shown = false;
    bool m_exitWithoutAsking = false;
    int m_menuHeight = 0;
};
