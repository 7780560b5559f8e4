#include "dialogs/moddialogs.h"

#include "dialogs/dialogform.h"
#include "dialogs/valuedialogs.h"
#include "link/modbusunit.h"
#include "platform/messagebox.h"
#include "views/fnbutton.h"
#include "views/velkfunc.h"

#include <QLineEdit>
#include <QLocale>

TModDialogs *ModDialogs = nullptr;

TModDialogs::TModDialogs(QObject *owner)
    : QObject(owner)
{
}

TDialogForm *TModDialogs::createDialog(quint8 kind, QWidget *owner) const
{
    switch (kind) {
    case DialogKindCode::Dialog1: return new TDialogForm1(owner);
    case DialogKindCode::Dialog2: return new TDialogForm2(owner);
    case DialogKindCode::Dialog3: return new TDialogForm3(owner);
    case DialogKindCode::LossControl: return new TDialogFormLossCtrl(owner);
    default: return nullptr;
    }
}

void TModDialogs::OpenDialogFor(TfnButton *button)
{
    if (!button)
        return;
    const quint8 kind = button->DialogKind;
    switch (kind) {
    case DialogKindCode::Direct:
        if (ModBus) {
            const quint8 unit = quint8(Velkfunc ? Velkfunc->SelectedModule() : 0);
            ModBus->QueueRequest(RequestTags::WriteTag, unit, directWritePdu(button->RegisterWord, button->DataKind));
        }
        return;
    case DialogKindCode::Dialog1:
    case DialogKindCode::Dialog2:
    case DialogKindCode::Dialog3:
    case DialogKindCode::LossControl: {
        QPointer<TDialogForm> &slot = DialogSlots[kind];
        if (!slot) {
            // The window the button is in is the main window; its dialogs go
            // with it.
            slot = createDialog(kind, button->window());
            slot->OnClose = [this](TDialogForm *sender) { DialogClose(sender); };
        }
        TDialogForm *dialog = slot;
        const bool wasShown = dialog->isVisible();
        dialog->Setup(button);
        // A window just shown is on top already; one rebound while open may
        // lie under the main window.
        if (wasShown)
            dialog->raise();
        dialog->activateWindow();
        dialog->ValueEdit->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    default:
        // The composed text, carriage return and all, is the caption; the
        // fixed text is the message.
        MessageBox(QStringLiteral("OpenDialog [") + button->text() + QStringLiteral("]\rButton=")
                       + QString::number(button->Tag),
                   QStringLiteral("Unknown dialog type"), MessageBoxRequest::Icon::Warning);
        return;
    }
}

void TModDialogs::DispatchResponse(const QByteArray &frame, RequestId answers)
{
    ++m_dispatched;
    // No tag, nobody to match.
    if (frame.size() < 2)
        return;
    const quint8 tag = quint8(frame.at(1));
    const QLocale locale = QLocale::system();
    for (const QPointer<TDialogForm> &dialog : DialogSlots) {
        if (!dialog || dialog->ExpectedTag != tag || !dialog->BoundButton || !dialog->claimAnswer(answers))
            continue;
        dialog->showAnswer(dialogAnswer(frame, dialog->BoundButton->DataKind, locale));
    }
}

void TModDialogs::DialogClose(QObject *sender)
{
    for (QPointer<TDialogForm> &slot : DialogSlots) {
        if (slot && slot == sender)
            slot = nullptr;
    }
    // Still inside its own close handling: it goes once that is over.
    if (sender)
        sender->deleteLater();
}
