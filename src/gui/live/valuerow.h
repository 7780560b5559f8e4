#pragma once

#include "core/bus/livedecode.h"
#include "gui/live/valuefield.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

class QLabel;

// One value row of the live view: the current value with its minimum and
// maximum since start or the last Clear, in fields that take no input.
class ValueRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueRow)
public:
    static constexpr int RowWidth = 251;
    static constexpr int RowHeight = 39;

    explicit ValueRow(QWidget *owner);

    void setCaptions(const QString &name, const QString &minimum = QString(), const QString &maximum = QString());

    // A reading: shown, remembered as the last value, and taken into the
    // range; an extreme field changes only when its extreme moves.
    void showValue(qint32 value);
    // The frame carried no value: the field says so, but the last value and
    // the range stay what the last real reading left.
    void showNotANumber();
    // Restarts the range at the last value and shows it in both fields.
    void clearRange();

    QLabel *nameLabel() const { return m_nameLabel; }
    ValueField *valueField() const { return m_valueField; }
    QLabel *minLabel() const { return m_minLabel; }
    ValueField *minField() const { return m_minField; }
    QLabel *maxLabel() const { return m_maxLabel; }
    ValueField *maxField() const { return m_maxField; }

    const MinMaxTracker &range() const { return m_range; }
    qint32 lastValue() const { return m_lastValue; }

private:
    QLabel *m_nameLabel = nullptr;
    ValueField *m_valueField = nullptr;
    QLabel *m_minLabel = nullptr;
    ValueField *m_minField = nullptr;
    QLabel *m_maxLabel = nullptr;
    ValueField *m_maxField = nullptr;
    qint32 m_lastValue = 0;
    MinMaxTracker m_range;
};
