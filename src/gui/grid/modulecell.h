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

    // Greys the cell whose module gives no weight (or whose block was
    // refused); tip says why. A value shown again takes the grey back.
    void setNoValue(bool noValue, const QString &tip = QString());
    bool showsNoValue() const { return m_noValue; }
    // Greys the texts the way the live view greys its values when its module
    // has not answered for a while; tip says since when.
    void setStale(bool stale, const QString &tip = QString());
    bool isStale() const { return m_stale; }

Q_SIGNALS:
    // A click anywhere on the cell, and a double click.
    void clicked(int module);
    void doubleClicked(int module);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void showState();

    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_weightEdit = nullptr;
    QLineEdit *m_statusEdit = nullptr;
    int m_module = 0;
    bool m_noValue = false;
    bool m_stale = false;
    QString m_noValueTip;
    QString m_staleTip;
    QPalette m_weightPalette;
    QPalette m_statusPalette;
};
