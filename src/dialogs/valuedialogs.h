#pragma once

#include "dialogs/dialogform.h"

class QComboBox;
class QTimer;

// The plain value dialog: shows itself next to the pointer and reads.
class TDialogForm1 final : public TDialogForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDialogForm1)
public:
    explicit TDialogForm1(QWidget *owner);
    void Setup(TfnButton *button) override;
};

// A register with four banks on the device: every read first tells the
// device which bank the operator picked.
class TDialogForm2 final : public TDialogForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDialogForm2)
public:
    static constexpr int SelectorPauseMs = 50;

    explicit TDialogForm2(QWidget *owner);
    void RequestValue() override;
    void Setup(TfnButton *button) override;
    // The operator picked a bank.
    void SelectorChange();

    QComboBox *SelectorCombo = nullptr;
};

// A value that keeps changing: read again three times a second while shown,
// nothing to write.
class TDialogForm3 final : public TDialogForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDialogForm3)
public:
    static constexpr int RefreshIntervalMs = 330;

    explicit TDialogForm3(QWidget *owner);
    ~TDialogForm3() override;
    void Setup(TfnButton *button) override;
    // Reads again unless the last read is still on its way: a link slower
    // than the refresh must not pile up reads that delay everything else.
    void RefreshTick();
    void DialogHide();

    QTimer *RefreshTimer = nullptr;

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Out of sight with its main window (minimised): reads wait until it is
    // seen again.
    bool m_pausedUnseen = false;
};

// Loss control: the same dialog as the plain one, kept in a slot of its own so
// that both can be open together.
class TDialogFormLossCtrl final : public TDialogForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDialogFormLossCtrl)
public:
    explicit TDialogFormLossCtrl(QWidget *owner);
    void Setup(TfnButton *button) override;
};
