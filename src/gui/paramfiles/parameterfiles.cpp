/*
 * Runs one transfer at a time between a parameter file and one or more modules. A start notes the
 * action and what it works on, opens the progress dialog and hands over to the transfer object;
 * the finished signal brings control back, and the noted action picks what follows: writing the
 * file, filling the comparison window or reporting a write. Restore and copy need a comparison
 * first, since both take their rows from its result.
 */
#include "gui/paramfiles/parameterfiles.h"

#include "core/bus/buscore.h"
#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"
#include "core/params/modulelist.h"
#include "core/params/parametertransfer.h"
#include "core/platform/isotime.h"
#include "gui/paramfiles/comparisonwindow.h"
#include "gui/paramfiles/modulelistdialog.h"
#include "gui/paramfiles/transfersummary.h"
#include "gui/platform/messagebox.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

#include <utility>

// The transfer is built from m_list and not from list, which has been moved from by then; this
// relies on m_list being declared before m_transfer. The window is also the QObject parent, so it
// deletes this object along with its other children.
ParameterFiles::ParameterFiles(BusCore &core, ParameterList list, std::function<int()> selectedModule,
                               std::function<void()> clearSheets, QWidget *window)
    : QObject(window)
    , m_core(core)
    , m_list(std::move(list))
    , m_selectedModule(std::move(selectedModule))
    , m_clearSheets(std::move(clearSheets))
    , m_window(window)
    , m_transfer(std::make_unique<ParameterTransfer>(&core, m_list))
{
    connect(m_transfer.get(), &ParameterTransfer::progress, this, &ParameterFiles::onProgress);
    connect(m_transfer.get(), &ParameterTransfer::readFinished, this, &ParameterFiles::onReadFinished);
    connect(m_transfer.get(), &ParameterTransfer::writeFinished, this, &ParameterFiles::onWriteFinished);
}

// Defined here, where ParameterTransfer is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
ParameterFiles::~ParameterFiles() = default;

bool ParameterFiles::isBusy() const
{
    return m_transfer->isBusy();
}

// Gives an empty string when the dialog is cancelled, which save and open both take as nothing to
// do.
QString ParameterFiles::askPath(bool saving)
{
    // Qt's own dialog: the same on every desktop, and one that the
    // automation channel can type into.
    QFileDialog dialog(m_window);
    dialog.setObjectName(saving ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QLatin1String(FileFilter));
    dialog.setDefaultSuffix(QLatin1String(Suffix));
    // The folder of the last accepted file is shared by save and open and lasts as long as this
    // object; until there is one, the working directory is used.
    dialog.setDirectory(m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder);
    if (saving) {
        dialog.setWindowTitle(QStringLiteral("Save parameters of ") + moduleName(m_selectedModule()));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The proposed name is the module's name, a hyphen, today's date in ISO form and the
        // suffix, so the files of one module sort by day.
        dialog.selectFile(QStringLiteral("%1-%2.%3")
                              .arg(moduleName(m_selectedModule()), QDate::currentDate().toString(Qt::ISODate),
                                   QLatin1String(Suffix)));
    } else {
        dialog.setWindowTitle(QStringLiteral("Open parameters to compare with ") + moduleName(m_selectedModule()));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A file to open has to exist before the dialog accepts it, while AnyFile above lets a new
        // name be typed.
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString path = dialog.selectedFiles().constFirst();
    m_lastFolder = QFileInfo(path).absolutePath();
    return path;
}

void ParameterFiles::save()
{
    // Tested before the dialog, so that nobody picks a file in vain, and once more in saveTo: the
    // dialog runs its own event loop, and saveTo can also be called directly.
    if (isBusy())
        return;
    const QString path = askPath(true);
    if (!path.isEmpty())
        saveTo(path);
}

void ParameterFiles::open()
{
    if (isBusy())
        return;
    const QString path = askPath(false);
    if (!path.isEmpty())
        openFrom(path);
}

// Only starts the read. The file is written by finishSave when the values are in, so a cancelled
// read writes no file.
void ParameterFiles::saveTo(const QString &path)
{
    if (isBusy())
        return;
    // Set before the read starts, because onReadFinished and finishSave work from these members.
    // The module is fixed here: choosing another one in the live view during the read does not
    // change whose name goes into the file.
    m_action = Action::Save;
    m_path = path;
    m_module = m_selectedModule();
    // The sheets show what is read, as a Read does.
    if (m_clearSheets)
        m_clearSheets();
    m_transfer->setShownModule(m_module);
    startProgress(QStringLiteral("Save parameters"), QStringLiteral("Reading ") + moduleName(m_module));
    m_transfer->readModule(m_module);
}

// The file is read before any member is changed, so one that cannot be used leaves the last
// comparison, and what can be written from it, as it was.
void ParameterFiles::openFrom(const QString &path)
{
    if (isBusy())
        return;
    ParamFileError error;
    const std::optional<ParamFile> file = readParamFile(path, &error);
    if (!file) {
        // Nothing is read from the module nor written to it.
        showMessageBox(QStringLiteral("Open parameters"),
                       QStringLiteral("%1 is not a parameter file this program can use:\n\n%2")
                           .arg(QDir::toNativeSeparators(path), error.text()),
                       MessageBoxRequest::Icon::Critical);
        return;
    }
    // Kept until the module's values arrive: showComparison needs both the file's values and its
    // note of where and when it was saved.
    m_file = *file;
    m_path = path;
    m_action = Action::Compare;
    m_module = m_selectedModule();
    if (m_clearSheets)
        m_clearSheets();
    m_transfer->setShownModule(m_module);
    startProgress(QStringLiteral("Compare parameters"), QStringLiteral("Reading ") + moduleName(m_module));
    m_transfer->readModule(m_module);
}

// The dialog is made on first use and then reused. m_progress is a QPointer, so if the dialog was
// deleted along with its parent it reads as null here and a new one is made.
void ParameterFiles::startProgress(const QString &title, const QString &text)
{
    if (!m_progress) {
        m_progress = new QProgressDialog(m_window);
        m_progress->setObjectName(QStringLiteral("TransferProgress"));
        m_progress->setWindowModality(Qt::WindowModal);
        // Left on, these two would let the dialog reset and hide itself as soon as the value
        // reaches the maximum; endProgress decides that instead.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
        m_progress->setMinimumWidth(420);
        // Cancelling neither clears m_action nor enables the comparison window's buttons. That is
        // left to the finished handlers, which learn of it through their cancelled argument.
        connect(m_progress, &QProgressDialog::canceled, this, [this] {
            Q_EMIT statusText(QStringLiteral("Cancelling after the request in flight"));
            m_transfer->cancel();
        });
    }
    // Over the window the operator started from, so that it is seen.
    QWidget *owner = m_comparison && m_comparison->isVisible() ? static_cast<QWidget *>(m_comparison) : m_window;
    // The window flags are passed along because setParent without them would turn the dialog into
    // a plain child embedded in its owner. Changing the parent also hides a widget, hence the show
    // further down.
    if (m_progress->parentWidget() != owner)
        m_progress->setParent(owner, m_progress->windowFlags());
    m_progress->setWindowTitle(title);
    m_progress->setLabelText(text);
    // A range of 0 to 0 gives a bar that moves without a percentage, until the first onProgress
    // brings the number of steps.
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progress->show();
    // Above its owner even where no window manager keeps dialogs on top.
    m_progress->raise();
    if (m_comparison)
        m_comparison->setBusy(true);
}

// Called first in both finished handlers, so that the buttons come back on the cancelled path too
// and no message box opens beneath the progress dialog. Hidden and not deleted, for the next
// transfer to use.
void ParameterFiles::endProgress()
{
    if (m_progress)
        m_progress->hide();
    if (m_comparison)
        m_comparison->setBusy(false);
}

void ParameterFiles::onProgress(const QString &text, int step, int steps)
{
    if (!m_progress)
        return;
    m_progress->setLabelText(text);
    // A maximum of 0 would bring back the bar without a percentage, so it is at least 1, and the
    // step is held to it: 0 of 0 shows as 0 of 1, and 12 of 10 as 10 of 10.
    m_progress->setRange(0, qMax(steps, 1));
    m_progress->setValue(qMin(step, qMax(steps, 1)));
}

void ParameterFiles::onReadFinished(int module, const ModuleValues &values, bool complete, bool cancelled)
{
    // An incomplete read is no reason to stop: rows that did not answer travel on as empty values,
    // which finishSave counts and reports.
    Q_UNUSED(module)
    Q_UNUSED(complete)
    endProgress();
    // Taken and cleared in one step, before any return, so that a cancelled or finished action is
    // not found again by a later signal.
    const Action action = std::exchange(m_action, Action::None);
    if (cancelled) {
        Q_EMIT statusText(action == Action::Save ? QStringLiteral("Save cancelled; no file written")
                                                 : QStringLiteral("Compare cancelled"));
        return;
    }
    if (action == Action::Save)
        finishSave(values);
    else if (action == Action::Compare)
        showComparison(values);
}

void ParameterFiles::finishSave(const ModuleValues &values)
{
    // A file that cannot be written ends the save here, before the status line or the log claims
    // anything.
    const ParamFile file = paramFileFromValues(m_list, values, m_module, QDateTime::currentDateTime());
    QString error;
    if (!writeParamFile(m_path, file, &error)) {
        showMessageBox(QStringLiteral("Save parameters"), QStringLiteral("Nothing was saved:\n\n") + error,
                       MessageBoxRequest::Icon::Critical);
        return;
    }
    // An empty optional is a row without an answer: 120 rows of which 3 are empty give 117 saved
    // and 3 unanswered.
    int unanswered = 0;
    for (const std::optional<qint32> &value : values)
        unanswered += value ? 0 : 1;
    const QString done = QStringLiteral("%1: %2 parameter(s) saved to %3")
                             .arg(moduleName(m_module))
                             .arg(values.size() - unanswered)
                             .arg(QFileInfo(m_path).fileName());
    say(QStringLiteral("%1 saved (%2 rows)").arg(moduleName(m_module)).arg(values.size()),
        {QStringLiteral("%1: %2 of %3 parameter(s) saved to %4")
             .arg(moduleName(m_module))
             .arg(values.size() - unanswered)
             .arg(values.size())
             .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()))});
    if (unanswered > 0) {
        // Saved all the same, marked: the file says which rows are missing.
        showMessageBox(QStringLiteral("Save parameters"),
                       done
                           + QStringLiteral(".\n\n%1 of %2 row(s) did not answer; the file marks them \"no answer\".")
                                 .arg(unanswered)
                                 .arg(values.size()),
                       MessageBoxRequest::Icon::Warning);
    }
}

void ParameterFiles::say(const QString &status, const QStringList &lines)
{
    Q_EMIT statusText(status);
    // The traffic log keeps the whole of it, with the path, after the
    // status line has moved on.
    for (const QString &line : lines)
        Q_EMIT logLine(line);
}

void ParameterFiles::showComparison(const ModuleValues &values)
{
    // Stored as a member because writeDifferences and copyTo take their rows from it later, when a
    // button is clicked.
    m_result = compareParameters(m_list, m_file, values);
    // The signals are connected only when the window is made; connecting again at each comparison
    // would run the slots several times per click.
    if (!m_comparison) {
        m_comparison = new ComparisonWindow(m_window);
        connect(m_comparison, &ComparisonWindow::writeDifferencesClicked, this, &ParameterFiles::writeDifferences);
        connect(m_comparison, &ComparisonWindow::copyClicked, this, &ParameterFiles::copyToModules);
    }
    QString heading = QStringLiteral("%1 against %2").arg(QFileInfo(m_path).fileName(), moduleName(m_module));
    // Either part may be missing from the file, and a negative module means that it names none.
    // With only a time, the heading ends in "(the file was saved at ...)"; with neither, the
    // bracket is left out.
    if (m_file.module >= 0 || m_file.savedAt.isValid()) {
        heading += QStringLiteral(" (the file was saved");
        if (m_file.module >= 0)
            heading += QStringLiteral(" from ") + moduleName(m_file.module);
        if (m_file.savedAt.isValid())
            heading += QStringLiteral(" at ") + QString::fromLatin1(isoTimeWithOffset(m_file.savedAt));
        heading += QLatin1Char(')');
    }
    m_comparison->showComparison(heading, m_result, m_list);
    m_comparison->show();
    m_comparison->raise();
    say(QStringLiteral("%1: %2 differ").arg(moduleName(m_module)).arg(m_result.count(CompareState::Differs)),
        {QStringLiteral("%1 compared with %2: %3 of %4 parameter(s) differ, %5 unknown, %6 no answer")
             .arg(moduleName(m_module), QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()))
             .arg(m_result.count(CompareState::Differs))
             .arg(m_result.rows.size())
             .arg(m_result.count(CompareState::Unknown))
             .arg(m_result.count(CompareState::NoAnswer))});
}

void ParameterFiles::writeDifferences()
{
    if (isBusy())
        return;
    // Built from m_result as it stands now, including what onWriteFinished changed in it after an
    // earlier restore.
    const QVector<RowWrite> writes = m_result.differenceWrites();
    if (writes.isEmpty())
        return;
    if (!askYesNo(QStringLiteral("Write differences"), QStringLiteral("Write %1 value(s) from %2 to %3?")
                                                           .arg(writes.size())
                                                           .arg(QFileInfo(m_path).fileName(), moduleName(m_module))))
        return;
    m_action = Action::Restore;
    // The module is passed on only if it is still the selected one, since the live view may have
    // moved on after the comparison.
    m_transfer->setShownModule(m_module == m_selectedModule() ? m_module : -1);
    startProgress(QStringLiteral("Write differences"), QStringLiteral("Writing to ") + moduleName(m_module));
    m_transfer->writeModules({m_module}, writes);
}

void ParameterFiles::copyToModules()
{
    if (isBusy())
        return;
    // Opens over the comparison window where there is one, as that is where the button was
    // clicked.
    ModuleListDialog dialog(m_comparison ? static_cast<QWidget *>(m_comparison) : m_window);
    if (dialog.exec() != QDialog::Accepted || dialog.modules().isEmpty())
        return;
    copyTo(dialog.modules());
}

void ParameterFiles::copyTo(const QVector<int> &modules)
{
    if (isBusy() || modules.isEmpty())
        return;
    // Takes the file's values and not just the differences: the comparison was made with one
    // module and says nothing about what the others hold.
    const QVector<RowWrite> writes = m_result.fileWrites();
    if (writes.isEmpty())
        return;
    if (!askYesNo(QStringLiteral("Copy to modules"), QStringLiteral("Write %1 value(s) from %2 to %3 module(s): %4?")
                                                         .arg(writes.size())
                                                         .arg(QFileInfo(m_path).fileName())
                                                         .arg(modules.size())
                                                         .arg(moduleListText(modules))))
        return;
    m_action = Action::Copy;
    // Stays at -1 even if the selected module is among the targets.
    m_transfer->setShownModule(-1);
    startProgress(QStringLiteral("Copy to modules"), QStringLiteral("Writing"));
    m_transfer->writeModules(modules, writes);
}

void ParameterFiles::onWriteFinished(const QVector<ModuleReport> &reports, bool cancelled)
{
    endProgress();
    const Action action = std::exchange(m_action, Action::None);
    // A restore goes to a single module, so the first report is the whole result.
    if (action == Action::Restore && !reports.isEmpty()) {
        const ModuleReport &report = reports.constFirst();
        if (m_comparison)
            m_comparison->showResults(report);
        // Compared again from what the read-back found.
        for (const RowOutcome &row : report.rows) {
            // Matched by definitionIndex and not by position, as the report holds only the written
            // rows: its rows 0, 1 and 2 may belong to rows 2, 17 and 40 of the comparison.
            for (ComparedRow &compared : m_result.rows) {
                if (compared.definitionIndex == row.write.definitionIndex) {
                    compared.moduleValue = row.readBack;
                    // Anything short of Verified becomes Differs, including a row that gave no
                    // answer when read back.
                    compared.state = row.verdict == RowOutcome::Verdict::Verified ? CompareState::Same
                                                                                  : CompareState::Differs;
                }
            }
        }
        say(report.allVerified()
                ? QStringLiteral("%1: %2 verified").arg(moduleName(report.module)).arg(report.rows.size())
                : QStringLiteral("%1: NOT all verified").arg(moduleName(report.module)),
            reportLines(reports, m_list));
        // Full success is told by the status line, the log and the marked rows alone; the message
        // box is kept for values that are not in the module.
        if (report.allVerified())
            return;
        showMessageBox(QStringLiteral("Write differences"),
                       QStringLiteral("Not every value is in the module%1:\n\n")
                               .arg(cancelled ? QStringLiteral(" (cancelled)") : QString())
                           + reportLines(reports, m_list).join(QLatin1Char('\n')),
                       MessageBoxRequest::Icon::Warning);
        return;
    }
    if (action == Action::Copy) {
        if (!m_summary)
            m_summary = new TransferSummary(m_comparison ? static_cast<QWidget *>(m_comparison) : m_window);
        QVector<int> modules;
        // The heading names the modules that have a report, as the list given to copyTo is not
        // kept.
        for (const ModuleReport &report : reports)
            modules.append(report.module);
        m_summary->showReports(
            QStringLiteral("%1 copied to %2").arg(QFileInfo(m_path).fileName(), moduleListText(modules)), reports,
            m_list, cancelled);
        m_summary->show();
        m_summary->raise();
        say(writeExitStatus(reports) == 0 ? QStringLiteral("Copy: all verified")
                                          : QStringLiteral("Copy: NOT all verified"),
            reportLines(reports, m_list));
    }
}
