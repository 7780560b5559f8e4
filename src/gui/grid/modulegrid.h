#pragma once

#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"
#include "core/platform/tickclock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <array>
#include <functional>
#include <limits>
#include <memory>

class QWidget;
class ModuleCell;

// The "Modbus Data" page: an 8 x 8 grid of module cells whose top row shows
// the net weights and qualifiers of modules 0 to 7. A cell whose module has
// not answered for as long as the live view allows its values is greyed.
class ModuleGrid final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleGrid)
public:
    // How often the cells are looked at for staleness: as often as the live
    // view looks at its values.
    static constexpr int StaleCheckIntervalMs = 250;

    // staleCheck ticks the look at the cells; a timer when none is given.
    explicit ModuleGrid(QObject *owner = nullptr, std::unique_ptr<TickClock> staleCheck = {});
    ~ModuleGrid() override;

    // The clocks answers are timed by, in ms: one that never jumps, for
    // their age, and the wall clock (since the epoch), for the time a tip
    // names. Tests give their own, so that a second need not pass.
    void setClocks(std::function<qint64()> steadyMs, std::function<qint64()> wallMs);

    // Builds the 64 cells on sheet; later calls change nothing.
    void buildSheet(QWidget *sheet);
    void arrangeControls();
    // Overwrites the cells of the eight modules from firstModule on whose
    // blocks the frame holds; an exception answer greys all eight.
    void showModules(const QByteArray &frame, int firstModule = 0);

    // The cell of module n; null before BuildSheet.
    ModuleCell *cellOfModule(int module) const;

    // Greys the cells whose modules have not answered for longer than the
    // live view's stale time, or never; their tips say when they last did.
    void checkStale();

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
    qint64 steadyNow() const;
    void markAnswered(int module, qint64 at);

    QPointer<QWidget> m_sheet;
    std::array<QPointer<ModuleCell>, kModuleCount> m_cells;
    std::unique_ptr<TickClock> m_staleCheck;
    QElapsedTimer m_steady;
    std::function<qint64()> m_steadyMs;
    std::function<qint64()> m_wallMs;
    // On the steady clock; kNever for a module that has not answered.
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min();
    std::array<qint64, kModuleCount> m_answeredAt;
};
