#include "gui/dialogs/valuedialogs.h"

#include "core/link/gatewaylink.h"
#include "core/platform/pause.h"
#include "gui/live/functionbutton.h"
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
    , SelectorCombo(new QComboBox(this))
{
    setObjectName(QStringLiteral("DialogForm2"));
    SelectorCombo->setEditable(false);
    SelectorCombo->resize(SelectorCombo->width(), kComboHeight);
    // Only the operator's pick counts; Setup choosing the first item must not
    // write the selector a second time.
    connect(SelectorCombo, &QComboBox::activated, this, [this] { onSelectorChanged(); });
}

void BankedValueDialog::requestValue()
{
    if (!boundButton())
        return;
    queueRequest(RequestTags::SelectorTag, selectorWritePdu(qMax(0, SelectorCombo->currentIndex())));
    // The device needs the selector settled before the read that depends on it.
    pauseFor(SelectorPauseMs);
    ValueDialog::requestValue();
}

void BankedValueDialog::bindTo(const ButtonDefinition &button, int number)
{
    ValueDialog::bindTo(button, number);
    ValueEdit->setGeometry(m_layout.selectorValueEdit);
    SelectorCombo->setGeometry(m_layout.selectorCombo);
    SelectorCombo->clear();
    SelectorCombo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    SelectorCombo->setCurrentIndex(0);
    show();
    requestValue();
}

void BankedValueDialog::onSelectorChanged()
{
    requestValue();
}

LiveValueDialog::LiveValueDialog(RequestChannel &channel, QWidget *owner)
    : ValueDialog(channel, owner)
    , RefreshTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("DialogForm3"));
    connect(RefreshTimer, &QTimer::timeout, this, [this] { onRefreshTick(); });
}

LiveValueDialog::~LiveValueDialog()
{
    // No tick may reach a dialog that is half gone.
    RefreshTimer->stop();
}

void LiveValueDialog::bindTo(const ButtonDefinition &button, int number)
{
    ValueDialog::bindTo(button, number);
    SetButton->hide();
    CancelButton->setGeometry(m_layout.closeButton);
    CancelButton->setText(QStringLiteral("Close"));
    OnHide = [this](ValueDialog *) { onDialogHidden(); };
    m_pausedUnseen = false;
    show();
    RefreshTimer->setInterval(RefreshIntervalMs);
    RefreshTimer->start();
    requestValue();
}

void LiveValueDialog::onRefreshTick()
{
    if (m_channel.isPending(m_lastRead))
        return;
    requestValue();
}

void LiveValueDialog::onDialogHidden()
{
    m_pausedUnseen = false;
    RefreshTimer->stop();
}

void LiveValueDialog::hideEvent(QHideEvent *event)
{
    ValueDialog::hideEvent(event);
    if (event->spontaneous() && RefreshTimer->isActive()) {
        RefreshTimer->stop();
        m_pausedUnseen = true;
    }
}

void LiveValueDialog::showEvent(QShowEvent *event)
{
    ValueDialog::showEvent(event);
    if (m_pausedUnseen) {
        m_pausedUnseen = false;
        RefreshTimer->start();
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
