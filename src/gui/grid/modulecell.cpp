#include "gui/grid/modulecell.h"

#include "core/layout/viewlayout.h"
#include "gui/viewcontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace {

constexpr int kLabelTop = 2;

} // namespace

ModuleCell::ModuleCell(QWidget *owner, const CellBounds &bounds)
    : QFrame(owner)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setGeometry(bounds.rect());

    lbModule = newLabel(this, QPoint(Inset, kLabelTop));

    edbxWeight = newEdit(this);
    edbxWeight->setGeometry(Inset, lbModule->y() + lbModule->height(), width() - 2 * Inset, WeightHeight);

    edbxStatus = newEdit(this);
    // The status field reads as a caption rather than an input.
    QPalette palette = edbxStatus->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edbxStatus->setPalette(palette);
    edbxStatus->setGeometry(Inset, edbxWeight->y() + edbxWeight->height(), width() - 2 * Inset, kEditHeight);
    edbxStatus->setText(QStringLiteral("##"));
}
