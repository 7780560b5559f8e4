#pragma once

#include "core/bus/dialoglogic.h"
#include "core/bus/requestchannel.h"
#include "core/config/confgrammar.h"
#include "core/link/requestoutcome.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <array>

class QWidget;
class ValueDialog;

// The function buttons' way to the gateway and the value dialogs' way back.
class DialogManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogManager)
public:
    // Requests go through channel; the dialogs belong to dialogParent (the
    // main window) and go with it.
    DialogManager(RequestChannel &channel, QWidget *dialogParent, QObject *owner = nullptr);
    ~DialogManager() override;

    // A direct button writes at once; a dialog button shows the dialog of its
    // kind, made on first use and kept; any other kind is reported.
    void openDialogFor(int number, const ButtonDefinition &button);
    // The outcome of every request: only the dialog that sent it hears it.
    void dispatchOutcome(const RequestOutcome &outcome);
    // An answer frame to request answers, as an outcome.
    void dispatchResponse(const QByteArray &frame, RequestId answers);
    // The selector moved: every dialog follows it.
    void followModule(int module);
    // Close handler of every dialog made here: a dialog closed from its frame
    // is forgotten and goes once the event loop has it back.
    void onDialogClosed(QObject *sender);

    // Outcomes handed to the dialogs so far, theirs or not.
    int dispatchedOutcomes() const { return m_dispatched; }

    // Index = dialog kind code. A slot only remembers its dialog, and
    // empties itself when the window takes its dialogs along.
    const std::array<QPointer<ValueDialog>, DialogKindCode::SlotCount> &dialogSlots() const { return m_dialogSlots; }

private:
    std::array<QPointer<ValueDialog>, DialogKindCode::SlotCount> m_dialogSlots;

    ValueDialog *createDialog(quint8 kind) const;

    RequestChannel &m_channel;
    QPointer<QWidget> m_dialogParent;

    int m_dispatched = 0;
};
