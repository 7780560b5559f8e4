/*
 * Carries out one korvane-cli command from start() to a single finished() signal. Whatever can be
 * checked without the gateway is checked first; then the link, the core and the transfer are
 * built, and their signals drive the rest. A save reads the module and writes the file, a compare
 * or restore reads it and sets it against the file, and a copy goes straight to writing. m_list,
 * made from the configuration, gives the parameter order that values and comparisons are indexed
 * by. m_comparison outlives the step that made it, because the final report and exit status need
 * it after the writes.
 */
#include "cli/clirunner.h"

#include "core/bus/buscore.h"
#include "core/bus/modules.h"
#include "core/bus/paramlogic.h"
#include "core/config/configsearch.h"
#include "core/config/configuration.h"
#include "core/layout/viewlayout.h"
#include "core/link/gatewayaddress.h"
#include "core/link/gatewaylink.h"
#include "core/link/modbusframe.h"
#include "core/params/parametertransfer.h"
#include "core/settings/addressstore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {
QString valueText(const std::optional<qint32> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// A missing value becomes JSON null, so the key stays in place and 0 remains a real reading.
QJsonValue jsonValue(const std::optional<qint32> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// Columns padded to their widest cell, the last left ragged.
void printTable(QTextStream &out, const QVector<QStringList> &rows)
{
    // Widths grow as longer rows turn up, so rows need not have equal cell counts. A column
    // holding "Row" and "12" is 3 wide and is padded to 5, the two extra being the gap to the next
    // column.
    QVector<int> widths;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = qMax(widths[i], int(row.at(i).size()));
        }
    }
    for (const QStringList &row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row.at(i).leftJustified(widths[i] + 2) : row.at(i);
        out << line << '\n';
    }
}

QStringList rowCells(int sheetIndex, int entryIndex, quint16 address)
{
    // Rows are counted from 0 inside and from 1 for the reader. A negative index means the row has
    // no place in the configuration and shows as "?"; rowJson leaves the key out instead.
    return {paramSheetCaption(sheetIndex), entryIndex >= 0 ? QString::number(entryIndex + 1) : QStringLiteral("?"),
            registerText(address)};
}

QJsonObject rowJson(int sheetIndex, int entryIndex, quint16 address, const QString &caption)
{
    QJsonObject row;
    row.insert(QStringLiteral("sheet"), paramSheetCaption(sheetIndex));
    if (entryIndex >= 0)
        row.insert(QStringLiteral("row"), entryIndex + 1);
    row.insert(QStringLiteral("address"), registerText(address));
    row.insert(QStringLiteral("caption"), caption);
    return row;
}

QJsonArray comparisonJson(const Comparison &comparison, const ParameterList &list)
{
    QJsonArray rows;
    for (const ComparedRow &compared : comparison.rows) {
        // definitionIndex points into the list the comparison was made with, so the same list has
        // to be passed here. It is negative for a row that the configuration does not have.
        const int entry = compared.definitionIndex >= 0 ? list.at(compared.definitionIndex).entryIndex : -1;
        QJsonObject row = rowJson(compared.sheetIndex, entry, compared.address, compared.caption);
        row.insert(QStringLiteral("file"), jsonValue(compared.fileValue));
        row.insert(QStringLiteral("module"), jsonValue(compared.moduleValue));
        row.insert(QStringLiteral("state"), compareStateText(compared.state));
        if (!compared.note.isEmpty())
            row.insert(QStringLiteral("note"), compared.note);
        rows.append(row);
    }
    return rows;
}

// Rows that leave a restore or a copy short of the file: never written.
bool leavesDoubt(const Comparison &comparison)
{
    // Differing rows are left out on purpose: the write that follows is there to settle them, and
    // its own report tells whether it did.
    return comparison.count(CompareState::Unknown) > 0 || comparison.count(CompareState::NoAnswer) > 0;
}
} // namespace

// The options are a copy because prepare() fills in the gateway. The streams are held by reference
// and have to outlive the runner.
CliRunner::CliRunner(CliOptions options, QTextStream &out, QTextStream &err, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_out(out)
    , m_err(err)
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(ConnectTimeoutMs);
    connect(&m_connectTimer, &QTimer::timeout, this, &CliRunner::onConnectTimeout);
}

CliRunner::~CliRunner()
{
    // The transfer lets go of the core, the core of the link.
    m_transfer.reset();
    m_core.reset();
    m_link.reset();
}

// Messages go to the error stream, so that standard output holds nothing but the result, which
// matters with --json.
void CliRunner::fail(int status, const QString &message)
{
    m_err << "korvane-cli: " << message << '\n';
    done(status);
}

void CliRunner::done(int status)
{
    // The first ending wins: a timeout, a cancel and a finished transfer may all lead here, yet
    // finished() goes out once for each start().
    if (!m_running)
        return;
    m_running = false;
    m_connectTimer.stop();
    // Both streams are flushed before the signal, since its receiver may end the program.
    m_out.flush();
    m_err.flush();
    Q_EMIT finished(status);
}

void CliRunner::start()
{
    // Set before prepare(), because a failure there ends through done(), which does nothing while
    // m_running is false. finished() can therefore come before start() returns, so it has to be
    // connected beforehand.
    m_running = true;
    if (!prepare())
        return;
    connectGateway();
}

void CliRunner::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    // With a transfer under way the run does not end here: onReadFinished or onWriteFinished ends
    // it, with the cancelled flag, and can still report what was done. Without one, as while
    // connecting, it ends at once below.
    if (m_transfer && m_transfer->isBusy()) {
        m_err << "korvane-cli: cancelling after the request in flight\n";
        m_err.flush();
        m_transfer->cancel();
        return;
    }
    fail(ExitFailed, QStringLiteral("cancelled"));
}

bool CliRunner::loadConfiguration()
{
    // A path given with --config is used as it stands; the folders are searched only without one.
    QString path = m_options.config;
    if (path.isEmpty()) {
        const QStringList folders = configSearchFolders(QDir::currentPath(),
                                                        QStandardPaths::standardLocations(
                                                            QStandardPaths::GenericConfigLocation));
        path = findConfigFile(folders, QLatin1String(Configuration::FileName));
        if (path.isEmpty()) {
            const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                       + QLatin1String("/Korvane");
            fail(ExitBadInput, missingConfigMessage(QLatin1String(Configuration::FileName), folders, userFolder,
                                                    installedExampleConfig()));
            return false;
        }
    }
    Configuration configuration;
    QString error;
    if (!configuration.load(path, &error)) {
        fail(ExitBadInput, error);
        return false;
    }
    m_list = parameterList(configuration.lines());
    // An empty list would let a save or compare run through without touching a single parameter.
    if (m_list.isEmpty()) {
        fail(ExitBadInput, QStringLiteral("%1 lists no parameters").arg(path));
        return false;
    }
    return true;
}

// Each false return has gone through fail() first, so start() only has to stop. No connection is
// opened until all of this has passed.
bool CliRunner::prepare()
{
    if (!loadConfiguration())
        return false;
    if (m_options.command == CliOptions::Command::Save) {
        // Found out now rather than after every row is read.
        const QFileInfo target(m_options.file);
        // absolutePath() is the folder that holds the file, so a bare "a.txt" checks the current
        // folder. An existing folder given as FILE is refused as well.
        const QFileInfo folder(target.absolutePath());
        if (!folder.isDir() || !folder.isWritable() || target.isDir()) {
            fail(ExitBadInput, QStringLiteral("cannot write %1: no such folder, or not writable").arg(m_options.file));
            return false;
        }
    } else {
        ParamFileError error;
        const std::optional<ParamFile> file = readParamFile(m_options.file, &error);
        if (!file) {
            fail(ExitBadInput, QStringLiteral("%1: %2").arg(m_options.file, error.text()));
            return false;
        }
        m_file = *file;
    }
    if (m_options.command == CliOptions::Command::Copy) {
        // One empty value for each parameter stands in for a module, since a copy reads none
        // beforehand. The result serves only to sort the file's rows into those that can be
        // written and those unknown to the configuration.
        m_comparison = compareParameters(m_list, m_file, ModuleValues(m_list.size()));
        if (m_comparison.fileWrites().isEmpty()) {
            fail(ExitBadInput,
                 QStringLiteral("%1 holds no value for a parameter of this configuration").arg(m_options.file));
            return false;
        }
    }
    QString address = m_options.gateway;
    if (address.isEmpty())
        address = AddressStore::load().address;
    if (address.isEmpty()) {
        fail(ExitBadInput, QStringLiteral("no gateway: name one with --gateway ADDR[:PORT]"));
        return false;
    }
    // Parsed only to refuse a bad address early; connectTo() is given the text itself.
    const GatewayAddress parsed = parseGatewayAddress(address);
    if (!parsed.ok) {
        fail(ExitBadInput, QStringLiteral("--gateway: '%1' is no address (%2)").arg(address, parsed.problem));
        return false;
    }
    // Kept in the options so that connectGateway() and the timeout message use the same address,
    // wherever it came from.
    m_options.gateway = address;
    return true;
}

void CliRunner::connectGateway()
{
    // Built from the bottom up: the core takes the link and the transfer takes the core. The
    // destructor takes them down the other way.
    m_link = std::make_unique<GatewayLink>();
    connect(m_link.get(), &GatewayLink::statusChanged, this, [this](const QString &text) {
        m_lastStatus = text;
        // The traffic is watched as it happens, not read after the end.
        if (m_options.verbose)
            m_err << text << Qt::endl;
    });
    connect(m_link.get(), &GatewayLink::linkUp, this, &CliRunner::onLinkUp);
    // The link's signals are connected before this call, so a status sent during it is not lost.
    m_link->connectTo(m_options.gateway);
    m_core = std::make_unique<BusCore>(m_link.get());
    QList<int> sheetRows;
    for (int sheet = 0; sheet < ParamSheetCount; ++sheet)
        sheetRows.append(sheetRowCount(m_list, sheet));
    m_core->setSheetRows(sheetRows);
    // A copy has no single module and its -1 would be no valid choice, so module 0 is selected for
    // it.
    m_core->moduleSelection()->select(qMax(m_options.module, 0));
    if (m_options.verbose)
        connect(m_core.get(), &BusCore::logLine, this, [this](const QString &line) { m_err << line << Qt::endl; });
    // No polls: the queue alone goes out, at the poll's pace.
    m_core->sendQueueOnly();
    m_transfer = std::make_unique<ParameterTransfer>(m_core.get(), m_list);
    connect(m_transfer.get(), &ParameterTransfer::readFinished, this, &CliRunner::onReadFinished);
    connect(m_transfer.get(), &ParameterTransfer::writeFinished, this, &CliRunner::onWriteFinished);
    // If the socket is active already, the work starts right here; otherwise the timer limits the
    // wait. m_connected keeps a linkUp signal that still arrives from starting it twice.
    if (m_link->clientSocket()->active())
        onLinkUp();
    else
        m_connectTimer.start();
}

void CliRunner::onConnectTimeout()
{
    if (m_connected)
        return;
    // What the link last said of its attempts: "ConnectError(10061) connection refused".
    const QString why = m_lastStatus.isEmpty() && m_link ? m_link->clientSocket()->lastError() : m_lastStatus;
    fail(ExitFailed, QStringLiteral("no connection to the gateway at %1%2")
                         .arg(m_options.gateway, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}

void CliRunner::onLinkUp()
{
    // linkUp can come more than once or too late. A reconnection must not start the command again,
    // and a run that was cancelled or timed out must not begin to write.
    if (m_connected || !m_running)
        return;
    m_connected = true;
    m_connectTimer.stop();
    // A restore starts with the same read as a compare; its writes are decided in compare(), once
    // the module's values are known.
    switch (m_options.command) {
    case CliOptions::Command::Save:
    case CliOptions::Command::Compare:
    case CliOptions::Command::Restore: m_transfer->readModule(m_options.module); break;
    case CliOptions::Command::Copy:
        printUnknownRows(m_comparison);
        startWrites(m_options.modules, m_comparison.fileWrites());
        break;
    default: done(ExitBadInput); break;
    }
}

// "Nothing written" holds for a restore too, because its writes start only from compare(), which a
// cancelled read does not reach.
void CliRunner::onReadFinished(int module, const ModuleValues &values, bool complete, bool cancelled)
{
    Q_UNUSED(module)
    if (cancelled) {
        // A cancelled save writes no file: half a parameter set is no backup.
        fail(ExitFailed, QStringLiteral("cancelled; nothing written"));
        return;
    }
    if (m_options.command == CliOptions::Command::Save)
        save(values, complete);
    else
        compare(values);
}

void CliRunner::save(const ModuleValues &values, bool complete)
{
    // The file is written even when some rows had no answer. With 2 of 40 missing it still
    // appears, but the summary says "2 without an answer", "ok" is false and the status is
    // ExitFailed.
    const ParamFile file = paramFileFromValues(m_list, values, m_options.module, QDateTime::currentDateTime());
    QString error;
    if (!writeParamFile(m_options.file, file, &error)) {
        fail(ExitBadInput, error);
        return;
    }
    int unanswered = 0;
    for (const std::optional<qint32> &value : values)
        unanswered += value ? 0 : 1;
    if (m_options.json) {
        QJsonArray rows;
        for (int i = 0; i < m_list.size(); ++i) {
            const ParameterDefinition &def = m_list.at(i);
            QJsonObject row = rowJson(def.sheetIndex, def.entryIndex, def.address, def.caption);
            // values runs parallel to m_list, so one index serves both.
            row.insert(QStringLiteral("value"), jsonValue(values.value(i)));
            rows.append(row);
        }
        QJsonObject top;
        top.insert(QStringLiteral("module"), m_options.module);
        top.insert(QStringLiteral("file"), m_options.file);
        top.insert(QStringLiteral("rows"), rows);
        top.insert(QStringLiteral("noAnswer"), unanswered);
        top.insert(QStringLiteral("ok"), unanswered == 0);
        m_out << QJsonDocument(top).toJson(QJsonDocument::Indented);
    } else {
        QVector<QStringList> table{{QStringLiteral("Sheet"), QStringLiteral("Row"), QStringLiteral("Address"),
                                    QStringLiteral("Value"), QStringLiteral("Caption")}};
        for (int i = 0; i < m_list.size(); ++i) {
            const ParameterDefinition &def = m_list.at(i);
            QStringList cells = rowCells(def.sheetIndex, def.entryIndex, def.address);
            cells << (values.value(i) ? QString::number(*values.value(i)) : QStringLiteral("no answer")) << def.caption;
            table.append(cells);
        }
        printTable(m_out, table);
        m_out << QStringLiteral("%1: %2 rows saved to %3, %4 without an answer\n")
                     .arg(moduleName(m_options.module))
                     .arg(m_list.size())
                     .arg(m_options.file)
                     .arg(unanswered);
    }
    Q_UNUSED(complete)
    done(unanswered == 0 ? ExitOk : ExitFailed);
}

// Serves compare, restore and its dry run alike. Only a real restore goes past the report to the
// writes.
void CliRunner::compare(const ModuleValues &values)
{
    m_comparison = compareParameters(m_list, m_file, values);
    const QVector<RowWrite> writes = m_comparison.differenceWrites();
    const bool restoring = m_options.command == CliOptions::Command::Restore && !m_options.dryRun;
    // Standard output has to hold one JSON document, so a real restore prints none yet: its
    // comparison goes into the final one, either below when nothing is to be written or in
    // onWriteFinished().
    if (m_options.json && !restoring) {
        QJsonObject top;
        top.insert(QStringLiteral("module"), m_options.module);
        top.insert(QStringLiteral("file"), m_options.file);
        top.insert(QStringLiteral("differ"), m_comparison.count(CompareState::Differs));
        top.insert(QStringLiteral("noAnswer"), m_comparison.count(CompareState::NoAnswer));
        top.insert(QStringLiteral("unknown"), m_comparison.count(CompareState::Unknown));
        top.insert(QStringLiteral("agrees"), m_comparison.agrees());
        top.insert(QStringLiteral("rows"), comparisonJson(m_comparison, m_list));
        m_out << QJsonDocument(top).toJson(QJsonDocument::Indented);
    } else if (!m_options.json) {
        QVector<QStringList> table{{QStringLiteral("Sheet"), QStringLiteral("Row"), QStringLiteral("Address"),
                                    QStringLiteral("File"), QStringLiteral("Module"), QStringLiteral("State"),
                                    QStringLiteral("Caption")}};
        for (const ComparedRow &row : std::as_const(m_comparison.rows)) {
            const int entry = row.definitionIndex >= 0 ? m_list.at(row.definitionIndex).entryIndex : -1;
            QStringList cells = rowCells(row.sheetIndex, entry, row.address);
            QString state = compareStateText(row.state);
            if (!row.note.isEmpty())
                state += QStringLiteral(" (") + row.note + QLatin1Char(')');
            cells << valueText(row.fileValue) << valueText(row.moduleValue) << state << row.caption;
            table.append(cells);
        }
        printTable(m_out, table);
        m_out << QStringLiteral("%1 against %2: %3 differ, %4 no answer, %5 unknown, %6 same\n")
                     .arg(moduleName(m_options.module), m_options.file)
                     .arg(m_comparison.count(CompareState::Differs))
                     .arg(m_comparison.count(CompareState::NoAnswer))
                     .arg(m_comparison.count(CompareState::Unknown))
                     .arg(m_comparison.count(CompareState::Same));
    }
    if (!restoring) {
        if (m_options.command == CliOptions::Command::Restore && !m_options.json)
            m_out << QStringLiteral("Dry run: %1 value(s) would be written\n").arg(writes.size());
        // A dry run ends like a compare: if the module and the file do not agree, the status is
        // ExitFailed although nothing went wrong.
        done(m_comparison.agrees() ? ExitOk : ExitFailed);
        return;
    }
    if (writes.isEmpty()) {
        if (!m_options.json)
            m_out << "Nothing to write\n";
        else
            m_out << QJsonDocument(QJsonObject{{QStringLiteral("comparison"), comparisonJson(m_comparison, m_list)},
                                               {QStringLiteral("modules"), QJsonArray()},
                                               {QStringLiteral("ok"), !leavesDoubt(m_comparison)}})
                         .toJson(QJsonDocument::Indented);
        // Nothing to write is not yet success. With 0 rows differing and 1 unanswered, that row
        // may still differ from the file, so the status is ExitFailed.
        done(leavesDoubt(m_comparison) ? ExitFailed : ExitOk);
        return;
    }
    startWrites({m_options.module}, writes);
}

void CliRunner::printUnknownRows(const Comparison &comparison)
{
    // With --json the same rows appear under "unknown" in the document that onWriteFinished()
    // prints.
    if (m_options.json)
        return;
    for (const ComparedRow &row : comparison.rows) {
        if (row.state == CompareState::Unknown)
            m_out << QStringLiteral("Not written: line %1, %2 %3 \"%4\": %5\n")
                         .arg(row.fileLine)
                         .arg(paramSheetCaption(row.sheetIndex), registerText(row.address), row.caption, row.note);
    }
}

void CliRunner::startWrites(const QVector<int> &modules, const QVector<RowWrite> &writes)
{
    // The first number counts values for each module: "Writing 5 value(s) to 3 module(s)" stands
    // for 15 writes.
    if (!m_options.json)
        m_out << QStringLiteral("Writing %1 value(s) to %2 module(s)\n").arg(writes.size()).arg(modules.size());
    m_transfer->writeModules(modules, writes);
}

void CliRunner::onWriteFinished(const QVector<ModuleReport> &reports, bool cancelled)
{
    // A copy compared the file with no module: only its unknown rows count.
    const bool doubt = (m_options.command == CliOptions::Command::Copy ? m_comparison.count(CompareState::Unknown) > 0
                                                                       : leavesDoubt(m_comparison))
                       || cancelled;
    if (m_options.json) {
        // The report's JSON text is read back into an object so that more keys can be added and a
        // single document printed.
        QJsonObject top = QJsonDocument::fromJson(reportJson(reports, m_list)).object();
        if (m_options.command == CliOptions::Command::Copy) {
            // No module was read before a copy: the rows in question are
            // the ones the file has and the configuration does not.
            Comparison unknown;
            for (const ComparedRow &row : std::as_const(m_comparison.rows)) {
                if (row.state == CompareState::Unknown)
                    unknown.rows.append(row);
            }
            top.insert(QStringLiteral("unknown"), comparisonJson(unknown, m_list));
        } else {
            top.insert(QStringLiteral("comparison"), comparisonJson(m_comparison, m_list));
        }
        // insert() replaces a key that is already there, so this "ok" is the one that counts. It
        // uses the same condition as the exit status below, and the two have to stay alike.
        top.insert(QStringLiteral("ok"), writeExitStatus(reports) == 0 && !doubt);
        m_out << QJsonDocument(top).toJson(QJsonDocument::Indented);
    } else {
        for (const QString &line : reportLines(reports, m_list))
            m_out << line << '\n';
    }
    // Verified writes alone are not enough: a copy whose writes all succeed still ends with
    // ExitFailed if the file held one row that the configuration does not know.
    done(writeExitStatus(reports) == 0 && !doubt ? ExitOk : ExitFailed);
}
