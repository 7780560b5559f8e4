#pragma once

#include "core/params/paramcompare.h"
#include "core/params/parameterlist.h"
#include "core/params/paramfile.h"
#include "core/params/transferreport.h"
#include "gui/paramfiles/comparisonwindow.h"
#include "gui/paramfiles/transfersummary.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>
#include <memory>

class BusCore;
class ParameterTransfer;
class QWidget;

// File > Save and File > Open: a module's parameters kept as a file,
// compared with the module, written back, copied to other modules. The
// reads and writes are the core's own, through a ParameterTransfer; a
// progress dialog shows them and can cancel them.
class ParameterFiles final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParameterFiles)
public:
    static constexpr const char *FileFilter = "Parameter files (*.kvp);;All files (*)";
    static constexpr const char *Suffix = "kvp";

    // selectedModule: the module the live view has chosen, asked at each
    // start. clearSheets: empties the sheets on screen before a read that
    // they show. window: parent of the dialogs.
    ParameterFiles(BusCore &core, ParameterList list, std::function<int()> selectedModule,
                   std::function<void()> clearSheets, QWidget *window);
    ~ParameterFiles() override;

    // Ask for a file, then save to it or open it.
    void save();
    void open();
    // The same without the file dialog.
    void saveTo(const QString &path);
    void openFrom(const QString &path);
    // From the comparison window.
    void writeDifferences();
    void copyToModules();
    void copyTo(const QVector<int> &modules);

    bool isBusy() const;
    ParameterTransfer *transfer() const { return m_transfer.get(); }
    ComparisonWindow *comparisonWindow() const { return m_comparison; }
    TransferSummary *summary() const { return m_summary; }
    QProgressDialog *progressDialog() const { return m_progress; }

Q_SIGNALS:
    // For the status line: what was done, in a few words.
    void statusText(const QString &text);
    // For the traffic log: the same, in full.
    void logLine(const QString &line);

private:
    enum class Action { None, Save, Compare, Restore, Copy };

    void startProgress(const QString &title, const QString &text);
    void endProgress();
    void onProgress(const QString &text, int step, int steps);
    void onReadFinished(int module, const ModuleValues &values, bool complete, bool cancelled);
    void onWriteFinished(const QVector<ModuleReport> &reports, bool cancelled);
    void finishSave(const ModuleValues &values);
    void showComparison(const ModuleValues &values);
    QString askPath(bool saving);
    void say(const QString &status, const QStringList &lines);

    BusCore &m_core;
    ParameterList m_list;
    std::function<int()> m_selectedModule;
    std::function<void()> m_clearSheets;
    QWidget *m_window;
    std::unique_ptr<ParameterTransfer> m_transfer;
    Action m_action = Action::None;
    int m_module = 0;
    QString m_path;
    ParamFile m_file;
    Comparison m_result;
    QString m_lastFolder;
    QPointer<QProgressDialog> m_progress;
    QPointer<ComparisonWindow> m_comparison;
    QPointer<TransferSummary> m_summary;
};
