#include "gui/grid/modulecell.h"

#include "core/layout/viewlayout.h"
#include "gui/viewcontrols.h"

#include <QLabel>
#include <QLineEdit>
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
    m_weightEdit->setGeometry(Inset, m_nameLabel->y() + m_nameLabel->height(), width() - 2 * Inset, WeightHeight);

    m_statusEdit = newEdit(this);
    // The status field reads as a caption rather than an input.
    QPalette palette = m_statusEdit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_statusEdit->setPalette(palette);
    m_statusEdit->setGeometry(Inset, m_weightEdit->y() + m_weightEdit->height(), width() - 2 * Inset, kEditHeight);
    m_statusEdit->setText(QStringLiteral("##"));
}
