/*
 * Turns a click on a function button into either a direct register write or a value dialog bound
 * to that button, and hands the outcomes of requests back to the dialogs. A dialog lives in the
 * slot of its kind from first use until it is closed from its frame, so a later button of that
 * kind rebinds the same window. Outcomes are matched by request id, which each dialog checks
 * against those it awaits.
 */
#include "gui/dialogs/dialogmanager.h"

#include "core/link/exceptiontext.h"
#include "gui/dialogs/valuedialog.h"
#include "gui/dialogs/valuedialogs.h"
#include "gui/platform/messagebox.h"

#include <QLineEdit>
#include <QLocale>

DialogManager::DialogManager(RequestChannel &channel, QWidget *dialogParent, QObject *owner)
    : QObject(owner)
    , m_channel(channel)
    , m_dialogParent(dialogParent)
{
}

// A slot is already null if the parent window took its dialog along, and deleting null does
// nothing, so either order of destruction works.
DialogManager::~DialogManager()
{
    // They hold the channel, which may go before their window does.
    for (QPointer<ValueDialog> &slot : m_dialogSlots)
        delete slot.data();
}

// The kinds handled here must match the dialog cases in openDialogFor, which uses the result
// without a null check.
ValueDialog *DialogManager::createDialog(quint8 kind) const
{
    QWidget *owner = m_dialogParent;
    switch (kind) {
    case DialogKindCode::Dialog1: return new PlainValueDialog(m_channel, owner);
    case DialogKindCode::Dialog2: return new BankedValueDialog(m_channel, owner);
    case DialogKindCode::Dialog3: return new LiveValueDialog(m_channel, owner);
    case DialogKindCode::LossControl: return new LossControlDialog(m_channel, owner);
    default: return nullptr;
    }
}

void DialogManager::openDialogFor(int number, const ButtonDefinition &button)
{
    const quint8 kind = button.dialogKind;
    switch (kind) {
    case DialogKindCode::Direct:
        // No dialog awaits this request's id, so its outcome finds no taker in dispatchOutcome.
        m_channel.queueRequest(RequestTags::WriteTag, quint8(m_channel.selectedModule()),
                               directWritePdu(button.registerWord, button.dataKind));
        return;
    case DialogKindCode::Dialog1:
    case DialogKindCode::Dialog2:
    case DialogKindCode::Dialog3:
    case DialogKindCode::LossControl: {
        QPointer<ValueDialog> &slot = m_dialogSlots[kind];
        if (!slot) {
            slot = createDialog(kind);
            connect(slot, &ValueDialog::closedFromFrame, this, &DialogManager::onDialogClosed);
        }
        ValueDialog *dialog = slot;
        // Read before bindTo, because a concrete dialog may show itself while binding.
        const bool wasShown = dialog->isVisible();
        dialog->bindTo(button, number);
        // A window just shown is on top already; one rebound while open may
        // lie under the main window.
        if (wasShown)
            dialog->raise();
        dialog->activateWindow();
        dialog->valueEdit()->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    default:
        // The composed text, carriage return and all, is the caption; the
        // fixed text is the message.
        showMessageBox(QStringLiteral("OpenDialog [") + button.caption + QStringLiteral("]\rButton=")
                           + QString::number(number),
                       QStringLiteral("Unknown dialog type"), MessageBoxRequest::Icon::Warning);
        return;
    }
}

// The search ends at the first dialog that claims the id; takeOutcome also strikes it from that
// dialog's awaited list, so a second outcome with the same id is ignored.
void DialogManager::dispatchOutcome(const RequestOutcome &outcome)
{
    ++m_dispatched;
    for (const QPointer<ValueDialog> &dialog : m_dialogSlots) {
        if (dialog && dialog->takeOutcome(outcome))
            return;
    }
}

void DialogManager::dispatchResponse(const QByteArray &frame, RequestId answers)
{
    RequestOutcome outcome;
    outcome.id = answers;
    outcome.answer = frame;
    int code = 0;
    outcome.kind = isExceptionAnswer(frame, &code) ? RequestOutcome::Kind::Exception : RequestOutcome::Kind::Answered;
    outcome.exception = code;
    dispatchOutcome(outcome);
}

// A hidden dialog only changes its caption; a shown one with a button bound also drops its awaited
// requests and reads again.
void DialogManager::followModule(int module)
{
    for (const QPointer<ValueDialog> &dialog : m_dialogSlots) {
        if (dialog)
            dialog->followModule(module);
    }
}

void DialogManager::onDialogClosed(QObject *sender)
{
    // Emptied now rather than on deletion, so that a click in between makes a new dialog instead
    // of rebinding the one about to go.
    for (QPointer<ValueDialog> &slot : m_dialogSlots) {
        if (slot && slot == sender)
            slot = nullptr;
    }
    // Still inside its own close handling: it goes once that is over.
    if (sender)
        sender->deleteLater();
}
