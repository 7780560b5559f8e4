#include "gui/grid/modulegrid.h"

#include "core/bus/livedecode.h"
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
            auto *unit = new ModuleCell(sheet, gridCellBounds(size, row, column), module);
            setLabelText(unit->nameLabel(), moduleName(module));
            m_cells[std::size_t(unitsIndex(row, column))] = unit;
        }
    }
}

void ModuleGrid::arrangeControls()
{
    if (!m_sheet)
        return;
    const QSize size = m_sheet->size();
    const QSize cell = gridCellSize(size);
    for (int column = 0; column < kGridSide; ++column) {
        for (int row = 0; row < kGridSide; ++row) {
            ModuleCell *unit = m_cells[std::size_t(unitsIndex(row, column))];
            if (!unit)
                continue;
            unit->setGeometry(gridCellBounds(size, row, column).rect());
            // The status field keeps the width it was built with.
            unit->weightEdit()->resize(cell.width() - 2 * ModuleCell::Inset, unit->weightEdit()->height());
        }
    }
}

void ModuleGrid::showModules(const QByteArray &frame)
{
    const QList<GridEntry> entries = decodeGridFrame(frame);
    for (const GridEntry &entry : entries) {
        ModuleCell *unit = unitOfModule(entry.module);
        if (!unit)
            continue;
        showText(unit->statusEdit(), qualifierText(entry.status));
        showText(unit->weightEdit(), gridWeightText(entry));
    }
}

ModuleCell *ModuleGrid::unitOfModule(int module) const
{
    if (module < 0 || module >= kModuleCount)
        return nullptr;
    return m_cells[std::size_t(unitsIndexOfModule(module))];
}
