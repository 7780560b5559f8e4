#include "gui/dialogs/dialogmanager.h"

#include "gui/dialogs/valuedialog.h"
#include "gui/dialogs/valuedialogs.h"
#include "core/link/gatewaylink.h"
#include "gui/platform/messagebox.h"
#include "gui/live/functionbutton.h"
#include "gui/live/livepage.h"

#include <QLineEdit>
#include <QLocale>

DialogManager *ModDialogs = nullptr;

DialogManager::DialogManager(QObject *owner)
    : QObject(owner)
{
}

ValueDialog *DialogManager::createDialog(quint8 kind, QWidget *owner) const
{
    switch (kind) {
    case DialogKindCode::Dialog1: return new PlainValueDialog(owner);
    case DialogKindCode::Dialog2: return new BankedValueDialog(owner);
    case DialogKindCode::Dialog3: return new LiveValueDialog(owner);
    case DialogKindCode::LossControl: return new LossControlDialog(owner);
    default: return nullptr;
    }
}

void DialogManager::OpenDialogFor(FunctionButton *button)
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
        QPointer<ValueDialog> &slot = DialogSlots[kind];
        if (!slot) {
            // The window the button is in is the main window; its dialogs go
            // with it.
            slot = createDialog(kind, button->window());
            slot->OnClose = [this](ValueDialog *sender) { DialogClose(sender); };
        }
        ValueDialog *dialog = slot;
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

void DialogManager::DispatchResponse(const QByteArray &frame, RequestId answers)
{
    ++m_dispatched;
    // No tag, nobody to match.
    if (frame.size() < 2)
        return;
    const quint8 tag = quint8(frame.at(1));
    const QLocale locale = QLocale::system();
    for (const QPointer<ValueDialog> &dialog : DialogSlots) {
        if (!dialog || dialog->ExpectedTag != tag || !dialog->BoundButton || !dialog->claimAnswer(answers))
            continue;
        dialog->showAnswer(dialogAnswer(frame, dialog->BoundButton->DataKind, locale));
    }
}

void DialogManager::DialogClose(QObject *sender)
{
    for (QPointer<ValueDialog> &slot : DialogSlots) {
        if (slot && slot == sender)
            slot = nullptr;
    }
    // Still inside its own close handling: it goes once that is over.
    if (sender)
        sender->deleteLater();
}
