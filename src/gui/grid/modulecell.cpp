#include "gui/grid/modulecell.h"

#include "core/layout/viewlayout.h"
#include "gui/viewcontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>

namespace {

constexpr int kLabelTop = 2;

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
    setToolTip(QStringLiteral("Click: show this module in \"Velk Data\"; double click: go there"));
}

void ModuleCell::setNoValue(bool noValue, const QString &tip)
{
    if (noValue == m_noValue && (!noValue || m_weightEdit->toolTip() == tip))
        return;
    m_noValue = noValue;
    if (noValue) {
        // The weight field takes the face colour a field without a value
        // has on the parameter sheets, and both texts are greyed.
        QPalette weight = m_weightPalette;
        weight.setColor(QPalette::Base, m_weightPalette.color(QPalette::Button));
        weight.setColor(QPalette::Text, m_weightPalette.color(QPalette::Disabled, QPalette::Text));
        m_weightEdit->setPalette(weight);
        QPalette status = m_statusPalette;
        status.setColor(QPalette::Text, m_statusPalette.color(QPalette::Disabled, QPalette::Text));
        m_statusEdit->setPalette(status);
    } else {
        m_weightEdit->setPalette(m_weightPalette);
        m_statusEdit->setPalette(m_statusPalette);
    }
    m_weightEdit->setToolTip(noValue ? tip : QString());
    m_statusEdit->setToolTip(noValue ? tip : QString());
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
