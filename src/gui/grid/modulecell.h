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

    ModuleCell(QWidget *owner, const CellBounds &bounds, int module = 0);

    QLabel *nameLabel() const { return m_nameLabel; }
    QLineEdit *weightEdit() const { return m_weightEdit; }
    QLineEdit *statusEdit() const { return m_statusEdit; }

    // The module number, 0 to 63.
    int module() const { return m_module; }

private:
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_weightEdit = nullptr;
    QLineEdit *m_statusEdit = nullptr;
    int m_module = 0;
};
