#include "link/modbusbinding.h"

#include "link/modbusunit.h"

#include <QLabel>
#include <QLineEdit>

void AttachAddressEdit(TModBus *link, QLineEdit *edit, QString *problem)
{
    edit->setText(link->LoadAddress(problem));
    // Connected last, so that the text set above causes no reconnection.
    QObject::connect(edit, &QLineEdit::textChanged, link, &TModBus::addressTyped);
    QObject::connect(edit, &QLineEdit::returnPressed, link, [link, edit] { link->addressEntered(edit->text()); });
}

void StartConnection(TModBus *link, QLabel *panel)
{
    QObject::connect(link, &TModBus::statusChanged, panel, &QLabel::setText, Qt::UniqueConnection);
    // The panel is narrow; the whole text is under the pointer.
    QObject::connect(link, &TModBus::statusChanged, panel, &QLabel::setToolTip, Qt::UniqueConnection);
    link->StartConnection();
}
