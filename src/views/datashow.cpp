/*
 * Shows one measured value in a row with its name and the lowest and highest values seen. Each
 * number passes through showValue, which fills the value field, remembers the number and lets
 * range decide whether an extreme has moved. clearRange starts the extremes anew from that
 * remembered number.
 */
#include "views/datashow.h"

#include "views/viewcontrols.h"
#include "views/viewlayout.h"

#include <QLabel>
#include <QLineEdit>

TDataShow::TDataShow(QWidget *owner)
    : QWidget(owner)
{
    resize(RowWidth, RowHeight);

    const DataShowPlaces places = dataShowPlaces(kLabelHeight, kEditHeight);
    lbName = newLabel(this, places.name);
    edbxValue = newEdit(this);
    edbxValue->setGeometry(places.value);
    edbxMin = newEdit(this);
    edbxMin->setGeometry(places.minimum);
    lbMin = newLabel(this, places.minCaption);
    edbxMax = newEdit(this);
    edbxMax->setGeometry(places.maximum);
    lbMax = newLabel(this, places.maxCaption);

    // The fields show values and take no input. A disabled row would do that
    // too, but greys the very numbers the operator is watching.
    for (QLineEdit *edit : {edbxValue, edbxMin, edbxMax}) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    }
}

// The labels are empty until this is called; each is resized to its new text.
void TDataShow::setCaptions(const QString &name, const QString &minimum, const QString &maximum)
{
    setLabelText(lbName, name);
    setLabelText(lbMin, minimum);
    setLabelText(lbMax, maximum);
}

void TDataShow::showValue(qint32 value)
{
    showText(edbxValue, valueText(value));
    lastValue = value;
    const MinMaxTracker::Change change = range.add(value);
    // The extremes copy the text of the value field, so that field has to be filled first.
    if (change.minimum)
        edbxMin->setText(edbxValue->text());
    if (change.maximum)
        edbxMax->setText(edbxValue->text());
}

// Leaves lastValue and the extremes alone, so a later clearRange still works from the last real
// number.
void TDataShow::showNotANumber()
{
    showText(edbxValue, notANumberText());
}

void TDataShow::clearRange()
{
    range.clear(lastValue);
    // Both fields are rewritten from range, whatever they showed before.
    edbxMin->setText(valueText(range.MinValue));
    edbxMax->setText(valueText(range.MaxValue));
}
