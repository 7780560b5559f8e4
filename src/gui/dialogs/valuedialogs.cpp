/*
 * Runs the request sequence behind each kind of value dialog. Binding goes through the base class
 * first, then shows the dialog and asks for the value. The banked dialog puts a selector write
 * before the read and continues in onOwnOutcome once that write is answered. The live dialog
 * repeats the read from a timer, which stops while the dialog is hidden and resumes when a
 * minimised window returns.
 */
#include "gui/dialogs/valuedialogs.h"

#include "core/platform/pause.h"
#include "gui/viewcontrols.h"

#include <QComboBox>
#include <QHideEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

PlainValueDialog::PlainValueDialog(RequestChannel &channel, QWidget *owner)
    : ValueDialog(channel, owner)
{
    setObjectName(QStringLiteral("DialogForm1"));
}

void PlainValueDialog::bindTo(const ButtonDefinition &button, int number)
{
    ValueDialog::bindTo(button, number);
    show();
    requestValue();
}

BankedValueDialog::BankedValueDialog(RequestChannel &channel, QWidget *owner)
    : ValueDialog(channel, owner)
    , m_selectorCombo(new QComboBox(this))
{
    setObjectName(QStringLiteral("DialogForm2"));
    m_selectorCombo->setObjectName(QStringLiteral("cbPoint"));
    m_selectorCombo->setEditable(false);
    m_selectorCombo->resize(m_selectorCombo->width(), kComboHeight);
    // Only the operator's pick counts; Setup choosing the first item must not
    // write the selector a second time.
    connect(m_selectorCombo, &QComboBox::activated, this, [this] { onSelectorChanged(); });
}

void BankedValueDialog::requestValue()
{
    if (!boundButton())
        return;
    // The value shown until now is another point's, and so are the answers
    // still to come for it.
    forgetRequests();
    forgetValue();
    // An empty combo reports index -1, which qMax turns into 0. Picking "3" gives index 2 for the
    // write and point 3 for the messages.
    const int index = qMax(0, m_selectorCombo->currentIndex());
    m_selectingPoint = index + 1;
    // The id lets onOwnOutcome tell this write's outcome from a read's; 0 means nothing was
    // queued.
    m_selectorWrite = queueRequest(RequestTags::SelectorTag, selectorWritePdu(index));
    if (m_selectorWrite == 0) {
        showMessage(QStringLiteral("Point %1 could not be selected: the send queue is full").arg(m_selectingPoint));
        return;
    }
    awaitOutcome(m_selectorWrite);
    setReading(true);
}

void BankedValueDialog::onOwnOutcome(const RequestOutcome &outcome)
{
    if (outcome.id != m_selectorWrite) {
        ValueDialog::onOwnOutcome(outcome);
        return;
    }
    m_selectorWrite = 0;
    if (outcome.kind != RequestOutcome::Kind::Answered) {
        // Another point may be the selected one now: no value, no Set, and
        // picking again tries again.
        setReading(false);
        showMessage(QStringLiteral("Point %1 could not be selected: %2").arg(m_selectingPoint).arg(outcome.text()));
        return;
    }
    // The device needs the selector settled before the read that depends on it.
    pauseFor(SelectorPauseMs);
    // The base class is named because a plain call would land in this class's override and write
    // the selector again, without end.
    ValueDialog::requestValue();
}

void BankedValueDialog::bindTo(const ButtonDefinition &button, int number)
{
    ValueDialog::bindTo(button, number);
    m_valueEdit->setGeometry(m_layout.selectorValueEdit);
    m_selectorCombo->setGeometry(m_layout.selectorCombo);
    // Without the clear, binding a second time would list eight points.
    m_selectorCombo->clear();
    m_selectorCombo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    m_selectorCombo->setCurrentIndex(0);
    show();
    requestValue();
}

// QComboBox sends activated even when the same item is picked again, which makes a retry after a
// failed write possible.
void BankedValueDialog::onSelectorChanged()
{
    requestValue();
}

LiveValueDialog::LiveValueDialog(RequestChannel &channel, QWidget *owner)
    : ValueDialog(channel, owner)
    , m_refreshTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("DialogForm3"));
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { onRefreshTick(); });
}

LiveValueDialog::~LiveValueDialog()
{
    // No tick may reach a dialog that is half gone.
    m_refreshTimer->stop();
}

void LiveValueDialog::bindTo(const ButtonDefinition &button, int number)
{
    ValueDialog::bindTo(button, number);
    m_setButton->hide();
    m_cancelButton->setGeometry(m_layout.closeButton);
    m_cancelButton->setText(QStringLiteral("Close"));
    connect(this, &ValueDialog::hiddenByProgram, this, &LiveValueDialog::onDialogHidden);
    // Cleared before show(), whose showEvent would otherwise resume the timer and send a read
    // ahead of the one below.
    m_pausedUnseen = false;
    show();
    m_refreshTimer->setInterval(RefreshIntervalMs);
    m_refreshTimer->start();
    requestValue();
}

void LiveValueDialog::onRefreshTick()
{
    // With an answer that takes 800 ms, the ticks at 330 and 660 ms send nothing and the one at
    // 990 ms reads again.
    if (m_channel.isPending(m_lastRead))
        return;
    requestValue();
}

void LiveValueDialog::onDialogHidden()
{
    m_pausedUnseen = false;
    m_refreshTimer->stop();
}

void LiveValueDialog::hideEvent(QHideEvent *event)
{
    ValueDialog::hideEvent(event);
    // Spontaneous events come from the window system, as on minimising. A dialog whose timer was
    // not running must not be started by the next show.
    if (event->spontaneous() && m_refreshTimer->isActive()) {
        m_refreshTimer->stop();
        m_pausedUnseen = true;
    }
}

void LiveValueDialog::showEvent(QShowEvent *event)
{
    ValueDialog::showEvent(event);
    if (m_pausedUnseen) {
        m_pausedUnseen = false;
        m_refreshTimer->start();
        // Going through the tick renews the value at once, yet sends nothing while an earlier read
        // is pending.
        onRefreshTick();
    }
}

LossControlDialog::LossControlDialog(RequestChannel &channel, QWidget *owner)
    : ValueDialog(channel, owner)
{
    setObjectName(QStringLiteral("DialogFormLossCtrl"));
}

void LossControlDialog::bindTo(const ButtonDefinition &button, int number)
{
    ValueDialog::bindTo(button, number);
    show();
    requestValue();
}
