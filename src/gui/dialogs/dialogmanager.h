#pragma once

#include "core/bus/dialoglogic.h"
#include "core/link/gatewaylink.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <array>

class ValueDialog;
class FunctionButton;

// The function buttons' way to the gateway and the value dialogs' way back.
class DialogManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogManager)
public:
    explicit DialogManager(QObject *owner = nullptr);

    // A direct button writes at once; a dialog button shows the dialog of its
    // kind, made on first use and kept; any other kind is reported.
    void OpenDialogFor(FunctionButton *button);
    // Offered every received frame, whatever its tag, with the request it
    // answers: only the dialog that sent that request shows it.
    void DispatchResponse(const QByteArray &frame, RequestId answers);
    // Close handler of every dialog made here: a dialog closed from its frame
    // is forgotten and goes once the event loop has it back.
    void DialogClose(QObject *sender);

    int dispatchedFrames() const { return m_dispatched; }

    // Index = dialog kind code. The dialogs belong to the window the clicked
    // button is in; a slot only remembers them, and empties itself when the
    // window takes its dialogs along.
    std::array<QPointer<ValueDialog>, DialogKindCode::SlotCount> DialogSlots;

private:
    ValueDialog *createDialog(quint8 kind, QWidget *owner) const;

    int m_dispatched = 0;
};

extern DialogManager *ModDialogs;
