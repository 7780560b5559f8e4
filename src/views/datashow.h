#pragma once

#include "views/livedecode.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

class QLabel;
class QLineEdit;

// One value row of the live view: the current value with its minimum and
// maximum since start or the last Clear. The row is disabled as a whole, so
// its fields show values but take no input.
class TDataShow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDataShow)
public:
    static constexpr int RowWidth = 251;
    static constexpr int RowHeight = 39;

    explicit TDataShow(QWidget *owner);

    void setCaptions(const QString &name, const QString &minimum = QString(),
                     const QString &maximum = QString());

    // A reading: shown, remembered as the last value, and taken into the
    // range; an extreme field changes only when its extreme moves.
    void showValue(qint32 value);
    // The frame carried no value: the field says so, but the last value and
    // the range stay what the last real reading left.
    void showNotANumber();
    // Restarts the range at the last value and shows it in both fields.
    void clearRange();

    QLabel *lbName = nullptr;
    QLineEdit *edbxValue = nullptr;
    QLabel *lbMin = nullptr;
    QLineEdit *edbxMin = nullptr;
    QLabel *lbMax = nullptr;
    QLineEdit *edbxMax = nullptr;

    MinMaxTracker range;
    qint32 lastValue = 0;
};
