#include "gui/grid/modulegrid.h"

#include "core/bus/livedecode.h"
#include "core/bus/modules.h"
#include "core/link/exceptiontext.h"
#include "gui/grid/modulecell.h"
#include "gui/viewcontrols.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace {

QString noAnswerTip()
{
    return QStringLiteral("No answer yet");
}

QString lastAnswerTip(qint64 answeredWallMs, qint64 wallNowMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(answeredWallMs);
    // The time alone reads at a glance; a cell left stale overnight (with
    // "All modules" off) says which day it last heard of its module.
    const bool today = at.date() == QDateTime::fromMSecsSinceEpoch(wallNowMs).date();
    return QStringLiteral("Last answer ")
           + at.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

ModuleGrid::ModuleGrid(QObject *owner, std::unique_ptr<TickClock> staleCheck)
    : QObject(owner)
    , m_staleCheck(staleCheck ? std::move(staleCheck) : std::make_unique<TimerClock>(StaleCheckIntervalMs))
{
    m_answeredAt.fill(kNever);
    m_steady.start();
    m_staleCheck->setOnTick([this] { checkStale(); });
}

ModuleGrid::~ModuleGrid() = default;

void ModuleGrid::setClocks(std::function<qint64()> steadyMs, std::function<qint64()> wallMs)
{
    m_steadyMs = std::move(steadyMs);
    m_wallMs = std::move(wallMs);
}

qint64 ModuleGrid::steadyNow() const
{
    return m_steadyMs ? m_steadyMs() : m_steady.elapsed();
}

void ModuleGrid::markAnswered(int module, qint64 at)
{
    m_answeredAt[std::size_t(module)] = at;
    // A fresh answer shows at once, not at the next look.
    if (ModuleCell *cell = cellOfModule(module))
        cell->setStale(false);
}

void ModuleGrid::checkStale()
{
    const qint64 now = steadyNow();
    qint64 wallNow = 0;
    bool wallRead = false;
    for (int module = 0; module < kModuleCount; ++module) {
        ModuleCell *cell = cellOfModule(module);
        // A stale cell stays so, with its tip, until its module answers.
        if (!cell || cell->isStale())
            continue;
        const qint64 at = m_answeredAt[std::size_t(module)];
        if (at == kNever) {
            cell->setStale(true, noAnswerTip());
            continue;
        }
        if (!valueIsStale(now - at))
            continue;
        // The wall clock is read only when a tip needs it, and the time of
        // the answer worked out from its age, as the live view does: a
        // reading at every answer would cost more.
        if (!wallRead) {
            wallNow = m_wallMs ? m_wallMs() : QDateTime::currentMSecsSinceEpoch();
            wallRead = true;
        }
        cell->setStale(true, lastAnswerTip(wallNow - (now - at), wallNow));
    }
}

void ModuleGrid::buildSheet(QWidget *sheet)
{
    if (m_sheet || !sheet)
        return;
    m_sheet = sheet;
    const QSize size = sheet->size();
    for (int row = 0; row < kGridSide; ++row) {
        for (int column = 0; column < kGridSide; ++column) {
            const int module = row * kGridSide + column;
            auto *cell = new ModuleCell(sheet, gridCellBounds(size, row, column), module);
            setLabelText(cell->nameLabel(), moduleName(module));
            cell->setObjectName(moduleName(module));
            connect(cell, &ModuleCell::clicked, this, &ModuleGrid::moduleClicked);
            connect(cell, &ModuleCell::doubleClicked, this, &ModuleGrid::moduleActivated);
            m_cells[std::size_t(cellIndex(row, column))] = cell;
        }
    }
    // Until its module answers, a cell shows nothing that is so.
    checkStale();
    m_staleCheck->start();
}

void ModuleGrid::arrangeControls()
{
    if (!m_sheet)
        return;
    const QSize size = m_sheet->size();
    const QSize cellSize = gridCellSize(size);
    for (int column = 0; column < kGridSide; ++column) {
        for (int row = 0; row < kGridSide; ++row) {
            ModuleCell *cell = m_cells[std::size_t(cellIndex(row, column))];
            if (!cell)
                continue;
            cell->setGeometry(gridCellBounds(size, row, column).rect());
            // The status field keeps the width it was built with.
            cell->weightEdit()->resize(cellSize.width() - 2 * ModuleCell::Inset, cell->weightEdit()->height());
        }
    }
}

void ModuleGrid::showModules(const QByteArray &frame, int firstModule)
{
    const qint64 now = steadyNow();
    int code = 0;
    if (isExceptionAnswer(frame, &code)) {
        // The block was refused: what its cells show is no longer so.
        const QString why = QStringLiteral("No value: ") + modbusExceptionText(code);
        for (int module = firstModule; module < firstModule + kGridModuleCount; ++module) {
            ModuleCell *cell = cellOfModule(module);
            if (!cell)
                continue;
            showText(cell->weightEdit(), QString());
            showText(cell->statusEdit(), QString());
            cell->setNoValue(true, why);
            // A refusal is an answer: the grey says why, and it is current.
            markAnswered(module, now);
        }
        return;
    }
    const QList<GridEntry> entries = decodeGridFrame(frame, firstModule);
    for (const GridEntry &entry : entries) {
        ModuleCell *cell = cellOfModule(entry.module);
        if (!cell)
            continue;
        showText(cell->statusEdit(), qualifierText(entry.status));
        showText(cell->weightEdit(), gridWeightText(entry));
        cell->setNoValue(entry.status == kNoWeightStatus,
                         QStringLiteral("No value: the module reports no weight (qualifier 7FFF)"));
        markAnswered(entry.module, now);
    }
}

ModuleCell *ModuleGrid::cellOfModule(int module) const
{
    if (module < 0 || module >= kModuleCount)
        return nullptr;
    return m_cells[std::size_t(cellIndexOfModule(module))];
}
