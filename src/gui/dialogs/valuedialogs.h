#pragma once

#include "gui/dialogs/valuedialog.h"

class QComboBox;
class QTimer;

// The plain value dialog: shows itself next to the pointer and reads.
class PlainValueDialog final : public ValueDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainValueDialog)
public:
    PlainValueDialog(RequestChannel &channel, QWidget *owner);
    void bindTo(const ButtonDefinition &button, int number) override;
};

// A register with four banks on the device: every read first tells the
// device which bank the operator picked, and goes out only once the device
// has echoed that choice, so the value shown is the picked point's.
class BankedValueDialog final : public ValueDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BankedValueDialog)
public:
    static constexpr int SelectorPauseMs = 50;

    BankedValueDialog(RequestChannel &channel, QWidget *owner);
    void requestValue() override;
    void bindTo(const ButtonDefinition &button, int number) override;
    // The operator picked a bank.
    void onSelectorChanged();

    QComboBox *selectorCombo() const { return m_selectorCombo; }

protected:
    void onOwnOutcome(const RequestOutcome &outcome) override;

private:
    QComboBox *m_selectorCombo = nullptr;
    RequestId m_selectorWrite = 0;
    // The point whose selector write is on its way, 1 to 4.
    int m_selectingPoint = 0;
};

// A value that keeps changing: read again three times a second while shown,
// nothing to write.
class LiveValueDialog final : public ValueDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveValueDialog)
public:
    static constexpr int RefreshIntervalMs = 330;

    LiveValueDialog(RequestChannel &channel, QWidget *owner);
    ~LiveValueDialog() override;
    void bindTo(const ButtonDefinition &button, int number) override;
    // Reads again unless the last read is still on its way: a link slower
    // than the refresh must not pile up reads that delay everything else.
    void onRefreshTick();
    void onDialogHidden();

    QTimer *refreshTimer() const { return m_refreshTimer; }

protected:
    bool writes() const override { return false; }
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QTimer *m_refreshTimer = nullptr;
    // Out of sight with its main window (minimised): reads wait until it is
    // seen again.
    bool m_pausedUnseen = false;
};

// Loss control: the same dialog as the plain one, kept in a slot of its own so
// that both can be open together.
class LossControlDialog final : public ValueDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LossControlDialog)
public:
    LossControlDialog(RequestChannel &channel, QWidget *owner);
    void bindTo(const ButtonDefinition &button, int number) override;
};
