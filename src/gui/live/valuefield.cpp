#include "gui/live/valuefield.h"

#include "gui/viewcontrols.h"

ValueField::ValueField(QWidget *owner)
    : QLineEdit(owner)
{
    resize(kEditWidth, kEditHeight);
    // The fields show values and take no input. A disabled field would do
    // that too, but greys the very numbers the operator is watching.
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    // Opaque, so that a new text repaints the field alone and not the page
    // beneath its rounded corners as well.
    setAutoFillBackground(true);
}

void ValueField::showText(const QString &text)
{
    if (text != this->text())
        setText(text);
}

void ValueField::setStale(bool stale, const QString &tip)
{
    setToolTip(stale ? tip : QString());
    if (stale == m_stale)
        return;
    m_stale = stale;
    // The text colour alone: a greyed number still reads, and says it is old.
    // An empty palette gives the field back the one it inherits.
    QPalette colours;
    if (stale) {
        colours = palette();
        colours.setColor(QPalette::Text, colours.color(QPalette::Disabled, QPalette::Text));
    }
    setPalette(colours);
}
