#include "gui/grid/modulecell.h"

#include "core/layout/viewlayout.h"
#include "gui/viewcontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QStringList>

namespace {

constexpr int kLabelTop = 2;

QString clickHint()
{
    return QStringLiteral("Click: show this module in \"Velk Data\"; double click: go there");
}

} // namespace

ModuleCell::ModuleCell(QWidget *owner, const CellBounds &bounds, int module)
    : QFrame(owner)
    , m_module(module)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setGeometry(bounds.rect());

    m_nameLabel = newLabel(this, QPoint(Inset, kLabelTop));

    m_weightEdit = newEdit(this);
    m_weightEdit->setObjectName(QStringLiteral("edbxWeight"));
    m_weightEdit->setGeometry(Inset, m_nameLabel->y() + m_nameLabel->height(), width() - 2 * Inset, WeightHeight);

    m_statusEdit = newEdit(this);
    m_statusEdit->setObjectName(QStringLiteral("edbxStatus"));
    // The status field reads as a caption rather than an input.
    QPalette palette = m_statusEdit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_statusEdit->setPalette(palette);
    m_statusEdit->setGeometry(Inset, m_weightEdit->y() + m_weightEdit->height(), width() - 2 * Inset, kEditHeight);
    m_statusEdit->setText(QStringLiteral("##"));

    // The fields only show; a click on them is a click on the cell.
    m_weightEdit->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_statusEdit->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_weightEdit->setFocusPolicy(Qt::NoFocus);
    m_statusEdit->setFocusPolicy(Qt::NoFocus);
    m_weightPalette = m_weightEdit->palette();
    m_statusPalette = m_statusEdit->palette();
    setCursor(Qt::PointingHandCursor);
    setToolTip(clickHint());
}

void ModuleCell::setNoValue(bool noValue, const QString &tip)
{
    const QString shownTip = noValue ? tip : QString();
    if (noValue == m_noValue && shownTip == m_noValueTip)
        return;
    m_noValue = noValue;
    m_noValueTip = shownTip;
    showState();
}

void ModuleCell::setStale(bool stale, const QString &tip)
{
    const QString shownTip = stale ? tip : QString();
    if (stale == m_stale && shownTip == m_staleTip)
        return;
    m_stale = stale;
    m_staleTip = shownTip;
    showState();
}

void ModuleCell::showState()
{
    QPalette weight = m_weightPalette;
    QPalette status = m_statusPalette;
    // The weight field without a value takes the face colour such a field
    // has on the parameter sheets.
    if (m_noValue)
        weight.setColor(QPalette::Base, m_weightPalette.color(QPalette::Button));
    // Both reasons grey the texts alone, as the live view greys an old
    // number: it still reads, and says it is not what the scale weighs now.
    if (m_noValue || m_stale) {
        weight.setColor(QPalette::Text, m_weightPalette.color(QPalette::Disabled, QPalette::Text));
        status.setColor(QPalette::Text, m_statusPalette.color(QPalette::Disabled, QPalette::Text));
    }
    m_weightEdit->setPalette(weight);
    m_statusEdit->setPalette(status);

    QStringList why;
    if (m_noValue && !m_noValueTip.isEmpty())
        why.append(m_noValueTip);
    if (m_stale && !m_staleTip.isEmpty())
        why.append(m_staleTip);
    const QString tip = why.join(QLatin1Char('\n'));
    m_weightEdit->setToolTip(tip);
    m_statusEdit->setToolTip(tip);
    // The fields let the pointer through to the cell, so the cell's own tip
    // is the one the operator sees: the reasons first, then what a click does.
    why.append(clickHint());
    setToolTip(why.join(QLatin1Char('\n')));
}

void ModuleCell::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    Q_EMIT clicked(m_module);
}

void ModuleCell::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked(m_module);
}
