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

void PlainValueDialog::Setup(const ButtonDefinition &button, int number)
{
    ValueDialog::Setup(button, number);
    show();
    RequestValue();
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
    connect(SelectorCombo, &QComboBox::activated, this, [this] { SelectorChange(); });
}

void BankedValueDialog::RequestValue()
{
    if (!boundButton())
        return;
    queueRequest(RequestTags::SelectorTag, selectorWritePdu(qMax(0, SelectorCombo->currentIndex())));
    // The device needs the selector settled before the read that depends on it.
    Pause(SelectorPauseMs);
    ValueDialog::RequestValue();
}

void BankedValueDialog::Setup(const ButtonDefinition &button, int number)
{
    ValueDialog::Setup(button, number);
    ValueEdit->setGeometry(m_layout.selectorValueEdit);
    SelectorCombo->setGeometry(m_layout.selectorCombo);
    SelectorCombo->clear();
    SelectorCombo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    SelectorCombo->setCurrentIndex(0);
    show();
    RequestValue();
}

void BankedValueDialog::SelectorChange()
{
    RequestValue();
}

LiveValueDialog::LiveValueDialog(RequestChannel &channel, QWidget *owner)
    : ValueDialog(channel, owner)
    , RefreshTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("DialogForm3"));
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTick(); });
}

LiveValueDialog::~LiveValueDialog()
{
    // No tick may reach a dialog that is half gone.
    RefreshTimer->stop();
}

void LiveValueDialog::Setup(const ButtonDefinition &button, int number)
{
    ValueDialog::Setup(button, number);
    SetButton->hide();
    CancelButton->setGeometry(m_layout.closeButton);
    CancelButton->setText(QStringLiteral("Close"));
    OnHide = [this](ValueDialog *) { DialogHide(); };
    m_pausedUnseen = false;
    show();
    RefreshTimer->setInterval(RefreshIntervalMs);
    RefreshTimer->start();
    RequestValue();
}

void LiveValueDialog::RefreshTick()
{
    if (m_channel.isPending(m_lastRead))
        return;
    RequestValue();
}

void LiveValueDialog::DialogHide()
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
        RefreshTick();
    }
}

LossControlDialog::LossControlDialog(RequestChannel &channel, QWidget *owner)
    : ValueDialog(channel, owner)
{
    setObjectName(QStringLiteral("DialogFormLossCtrl"));
}

void LossControlDialog::Setup(const ButtonDefinition &button, int number)
{
    ValueDialog::Setup(button, number);
    show();
    RequestValue();
}
