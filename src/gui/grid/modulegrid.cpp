#include "gui/grid/modulegrid.h"

#include "core/bus/livedecode.h"
#include "core/bus/modules.h"
#include "core/link/exceptiontext.h"
#include "gui/grid/modulecell.h"
#include "gui/viewcontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

ModuleGrid::ModuleGrid(QObject *owner)
    : QObject(owner)
{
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
    }
}

ModuleCell *ModuleGrid::cellOfModule(int module) const
{
    if (module < 0 || module >= kModuleCount)
        return nullptr;
    return m_cells[std::size_t(cellIndexOfModule(module))];
}
