#pragma once

#include <QByteArray>
#include <QObject>

class TfnButton;

// The function buttons' way to the gateway and the value dialogs' way back.
class TModDialogs final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TModDialogs)
public:
    explicit TModDialogs(QObject *owner = nullptr);

    void OpenDialogFor(TfnButton *button);
    // Offered every received frame, whatever its tag.
    void DispatchResponse(const QByteArray &frame);

    int dispatchedFrames() const { return m_dispatched; }

private:
    int m_dispatched = 0;
};

extern TModDialogs *ModDialogs;
