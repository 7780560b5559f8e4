#pragma once

#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <array>

class QWidget;
class ModuleCell;

// The "Modbus Data" page: an 8 x 8 grid of module cells whose top row shows
// the net weights and qualifiers of modules 0 to 7.
class ModuleGrid final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleGrid)
public:
    explicit ModuleGrid(QObject *owner = nullptr);

    // Builds the 64 cells on sheet; later calls change nothing.
    void buildSheet(QWidget *sheet);
    void arrangeControls();
    // Overwrites the cells of the eight modules from firstModule on whose
    // blocks the frame holds; an exception answer greys all eight.
    void showModules(const QByteArray &frame, int firstModule = 0);

    // The cell of module n; null before BuildSheet.
    ModuleCell *cellOfModule(int module) const;

    QPointer<QWidget> sheet() const { return m_sheet; }

Q_SIGNALS:
    // A cell was clicked, or double-clicked.
    void moduleClicked(int module);
    void moduleActivated(int module);

public:
    // Column by column: the cell of row r, column c is at c * 8 + r. The
    // cells belong to the sheet.
    const std::array<QPointer<ModuleCell>, kModuleCount> &cells() const { return m_cells; }

private:
    QPointer<QWidget> m_sheet;
    std::array<QPointer<ModuleCell>, kModuleCount> m_cells;
};
