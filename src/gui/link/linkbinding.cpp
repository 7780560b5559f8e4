#include "gui/link/linkbinding.h"

#include "core/link/gatewaylink.h"

#include <QLabel>
#include <QLineEdit>

void attachAddressEdit(GatewayLink *link, QLineEdit *edit)
{
    edit->setText(link->loadedAddressText());
    // Connected last, so that the text set above causes no reconnection.
    QObject::connect(edit, &QLineEdit::textChanged, link, &GatewayLink::addressTyped);
    QObject::connect(edit, &QLineEdit::returnPressed, link, [link, edit] { link->addressEntered(edit->text()); });
}

void startConnection(GatewayLink *link, QLabel *panel)
{
    QObject::connect(link, &GatewayLink::statusChanged, panel, &QLabel::setText, Qt::UniqueConnection);
    // The panel is narrow; the whole text is under the pointer.
    QObject::connect(link, &GatewayLink::statusChanged, panel, &QLabel::setToolTip, Qt::UniqueConnection);
    link->startConnection();
}
