/*
 * Lays out one caption and three fields, then passes each reading through a range tracker, whose
 * answer decides which extreme fields are rewritten.
 */
#include "gui/live/valuerow.h"

#include "core/layout/viewlayout.h"
#include "gui/viewcontrols.h"

#include <QLabel>

ValueRow::ValueRow(QWidget *owner)
    : QWidget(owner)
{
    resize(RowWidth, RowHeight);

    const DataShowPlaces places = dataShowPlaces(kLabelHeight, kEditHeight);
    m_nameLabel = newLabel(this, places.name);
    // The row is the parent of its fields, so Qt deletes them with it.
    m_valueField = new ValueField(this);
    m_valueField->setObjectName(QStringLiteral("edbxValue"));
    m_valueField->setGeometry(places.value);
    m_minField = new ValueField(this);
    m_minField->setObjectName(QStringLiteral("edbxMin"));
    m_minField->setGeometry(places.minimum);
    m_minLabel = newLabel(this, places.minCaption);
    m_maxField = new ValueField(this);
    m_maxField->setObjectName(QStringLiteral("edbxMax"));
    m_maxField->setGeometry(places.maximum);
    m_maxLabel = newLabel(this, places.maxCaption);
}

void ValueRow::setCaptions(const QString &name, const QString &minimum, const QString &maximum)
{
    setLabelText(m_nameLabel, name);
    setLabelText(m_minLabel, minimum);
    setLabelText(m_maxLabel, maximum);
}

void ValueRow::showValue(qint32 value)
{
    const QString text = valueText(value);
    m_valueField->showText(text);
    m_lastValue = value;
    // After a clear at 500, a reading of 520 rewrites the maximum field alone.
    const MinMaxTracker::Change change = m_range.add(value);
    if (change.minimum)
        m_minField->showText(text);
    if (change.maximum)
        m_maxField->showText(text);
}

void ValueRow::showNotANumber()
{
    m_valueField->showText(notANumberText());
}

void ValueRow::clearRange()
{
    // Starts from the stored number, not the text on screen: if 500 was followed by an answer
    // without a value, the range restarts at 500. Before the first reading it restarts at 0.
    m_range.clear(m_lastValue);
    m_minField->showText(valueText(m_range.minValue));
    m_maxField->showText(valueText(m_range.maxValue));
}
