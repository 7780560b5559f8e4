#pragma once

#include "core/bus/dialoglogic.h"
#include "core/bus/requestchannel.h"
#include "core/config/confgrammar.h"
#include "core/link/requestoutcome.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <optional>

class QCloseEvent;
class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// A small window that reads one register of the selected module, shows it and
// writes what the operator types. The manager keeps one per kind and rebinds
// it to whichever button of that kind was clicked last. Requests go through
// the channel, never straight to the link; their outcomes come back through
// the manager, and the dialog says in one line what became of its own.
// The dialog acts on one module at a time: the one it names in its caption
// and whose value it shows. When the selector moves, it empties its value,
// names the new module and reads again.
class ValueDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueDialog)
public:
    // Outer size the layout numbers were drawn for, and the frame assumed
    // around the client area (title bar and borders).
    static constexpr int FormWidth = 249;
    static constexpr int FormHeight = 185;
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;
    // Least space between the description and the value edit below it.
    static constexpr int DescriptionGap = 4;

    // Hidden, without a caption, owned by owner (the main window).
    ValueDialog(RequestChannel &channel, QWidget *owner);
    ~ValueDialog() override;

    // Queues the read of the bound register.
    virtual void requestValue();
    // Writes the edited text by the bound button's data kind to the module
    // the value was read from, then hides; a write the queue refused keeps
    // the dialog open and says so.
    virtual void onSetClicked();
    virtual void onCancelClicked();
    // Binds the dialog to the definition of button number and prepares it;
    // showing it and reading the value is up to the concrete dialogs.
    virtual void bindTo(const ButtonDefinition &button, int number);

    RequestId writeInteger16(quint16 value);
    RequestId writeInteger32(qint32 value);
    RequestId writeFloat32(quint32 bits);

    // The selector moved: a shown dialog drops what it shows and reads the
    // new module's value.
    void followModule(int module);
    // The module whose value the dialog shows and to which Set writes.
    int module() const { return m_module; }
    // The outcome of a request; true when it was this dialog's.
    bool takeOutcome(const RequestOutcome &outcome);
    // A read is under way: the edit says so and takes no typing.
    bool reading() const { return m_reading; }

    // Outer size as the layout sees it.
    QSize outerSize() const;

    QPushButton *setButton() const { return m_setButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QLineEdit *valueEdit() const { return m_valueEdit; }
    QLabel *infoLabel() const { return m_infoLabel; }
    // Why a "Set" was refused; empty otherwise.
    QLabel *messageLabel() const { return m_messageLabel; }

    // The definition bound last, null before the first; and its number.
    const ButtonDefinition *boundButton() const { return m_bound ? &*m_bound : nullptr; }
    int boundNumber() const { return m_boundNumber; }

    // The requests whose outcomes it waits for, oldest first.
    const QList<RequestId> &awaitedRequests() const { return m_awaited; }
    // Says why a value was not written or cannot be shown, beside the edit;
    // empty clears it.
    void showMessage(const QString &text);
    // An answer to one of its own requests: a value goes into the edit and
    // makes "Set" usable, an exception or a reason is said beside it.
    void showAnswer(const DialogAnswer &answer);

Q_SIGNALS:
    // The window was closed from its frame (close box, system menu, Alt+F4);
    // hiding by the dialog's own buttons is no close.
    void closedFromFrame(ValueDialog *dialog);
    // The program hid the window.
    void hiddenByProgram();

protected:
    // To the dialog's module. Returns the request's id, 0 when the queue
    // refused it.
    RequestId queueRequest(quint8 tag, const QByteArray &pdu);
    RequestId queueDialogRequest(const QByteArray &pdu);
    // The outcome of a request of its own that the base does not know:
    // the banked dialog's selector write.
    virtual void onOwnOutcome(const RequestOutcome &outcome);
    // Whether the dialog writes at all; one that only shows keeps its edit
    // as it is while it reads again.
    virtual bool writes() const { return true; }
    // Empties the value and disables Set: what was shown is no longer known
    // to be the device's.
    void forgetValue();
    void setReading(bool reading);
    void awaitOutcome(RequestId id);
    // Outcomes still to come are no longer this dialog's to show.
    void forgetRequests();
    void showModule(int module);
    quint16 boundRegister() const;
    // Sizes the description to its lines and the dialog around it, and lays
    // out the controls every kind has for that size.
    void fitToDescription();
    QRect availableScreenArea() const;
    void placeBesidePointer();

    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    RequestChannel &m_channel;
    DialogLayout m_layout;
    // The last read queued, for a dialog that keeps one read at a time.
    RequestId m_lastRead = 0;

private:
    QList<RequestId> m_awaited;
    std::optional<ButtonDefinition> m_bound;
    int m_boundNumber = -1;
    int m_module = 0;
    bool m_reading = false;

protected:
    // The concrete dialogs lay them out for their kind.
    QPushButton *m_setButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLineEdit *m_valueEdit = nullptr;
    QLabel *m_infoLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
};
