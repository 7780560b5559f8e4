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
    if (Sheet || !sheet)
        return;
    Sheet = sheet;
    const QSize size = sheet->size();
    for (int row = 0; row < kGridSide; ++row) {
        for (int column = 0; column < kGridSide; ++column) {
            const int module = row * kGridSide + column;
            auto *unit = new ModuleCell(sheet, gridCellBounds(size, row, column));
            unit->Tag = module;
            setLabelText(unit->lbModule, moduleName(module));
            Units[std::size_t(unitsIndex(row, column))] = unit;
        }
    }
}

void ModuleGrid::arrangeControls()
{
    if (!Sheet)
        return;
    const QSize size = Sheet->size();
    const QSize cell = gridCellSize(size);
    for (int column = 0; column < kGridSide; ++column) {
        for (int row = 0; row < kGridSide; ++row) {
            ModuleCell *unit = Units[std::size_t(unitsIndex(row, column))];
            if (!unit)
                continue;
            unit->setGeometry(gridCellBounds(size, row, column).rect());
            // The status field keeps the width it was built with.
            unit->edbxWeight->resize(cell.width() - 2 * ModuleCell::Inset, unit->edbxWeight->height());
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
        showText(unit->edbxStatus, qualifierText(entry.status));
        showText(unit->edbxWeight, gridWeightText(entry));
    }
}

ModuleCell *ModuleGrid::unitOfModule(int module) const
{
    if (module < 0 || module >= kModuleCount)
        return nullptr;
    return Units[std::size_t(unitsIndexOfModule(module))];
}
