#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
struct CellBounds;

// One cell of the module grid: name, net weight, qualifier word.
class ModuleCell final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleCell)
public:
    static constexpr int WeightHeight = 20;
    // Space between the cell's edge and its controls.
    static constexpr int Inset = 4;

    ModuleCell(QWidget *owner, const CellBounds &bounds);

    QLabel *lbModule = nullptr;
    QLineEdit *edbxWeight = nullptr;
    QLineEdit *edbxStatus = nullptr;

    // The module number, 0 to 63.
    int Tag = 0;
};
