/*
 * Gives each dialog variant its own way of showing itself and reading its register, on top of the
 * binding and request code in TDialogForm. Every Setup binds the button through the base class
 * first, then shows the window, then requests the value. One variant writes a selector before each
 * read, and another repeats its read from a timer that runs only while the dialog is in use.
 */
#include "dialogs/valuedialogs.h"

#include "link/modbusunit.h"
#include "platform/pause.h"
#include "views/fnbutton.h"
#include "views/viewcontrols.h"

#include <QComboBox>
#include <QHideEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TDialogForm1::TDialogForm1(QWidget *owner)
    : TDialogForm(owner)
{
    setObjectName(QStringLiteral("DialogForm1"));
}

// The base call has to come first: RequestValue does nothing without a bound button, and the old
// text is cleared before a new answer can arrive.
void TDialogForm1::Setup(TfnButton *button)
{
    TDialogForm::Setup(button);
    show();
    RequestValue();
}

TDialogForm2::TDialogForm2(QWidget *owner)
    : TDialogForm(owner)
    , SelectorCombo(new QComboBox(this))
{
    setObjectName(QStringLiteral("DialogForm2"));
    SelectorCombo->setEditable(false);
    SelectorCombo->resize(SelectorCombo->width(), kComboHeight);
    // Only the operator's pick counts; Setup choosing the first item must not
    // write the selector a second time.
    connect(SelectorCombo, &QComboBox::activated, this, [this] { SelectorChange(); });
}

void TDialogForm2::RequestValue()
{
    if (!BoundButton)
        return;
    // The index is zero-based, so picking "3" sends 2; qMax covers the -1 of a combo without a
    // selection.
    queueRequest(RequestTags::SelectorTag, selectorWritePdu(qMax(0, SelectorCombo->currentIndex())));
    // The device needs the selector settled before the read that depends on it.
    Pause(SelectorPauseMs);
    // Qualified, since a plain call would come back to this override and never end.
    TDialogForm::RequestValue();
}

void TDialogForm2::Setup(TfnButton *button)
{
    TDialogForm::Setup(button);
    ValueEdit->setGeometry(m_layout.selectorValueEdit);
    SelectorCombo->setGeometry(m_layout.selectorCombo);
    // Refilled at each Setup, so a reopened dialog starts at the first bank again, whatever was
    // picked before.
    SelectorCombo->clear();
    SelectorCombo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    SelectorCombo->setCurrentIndex(0);
    show();
    RequestValue();
}

void TDialogForm2::SelectorChange()
{
    RequestValue();
}

TDialogForm3::TDialogForm3(QWidget *owner)
    : TDialogForm(owner)
    , RefreshTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("DialogForm3"));
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTick(); });
}

TDialogForm3::~TDialogForm3()
{
    // No tick may reach a dialog that is half gone.
    RefreshTimer->stop();
}

void TDialogForm3::Setup(TfnButton *button)
{
    TDialogForm::Setup(button);
    SetButton->hide();
    CancelButton->setGeometry(m_layout.closeButton);
    CancelButton->setText(QStringLiteral("Close"));
    OnHide = [this](TDialogForm *) { DialogHide(); };
    // Cleared before show(), or showEvent would take this opening for a return from minimised and
    // read by itself.
    m_pausedUnseen = false;
    show();
    RefreshTimer->setInterval(RefreshIntervalMs);
    RefreshTimer->start();
    RequestValue();
}

// Without a ModBus the request goes ahead and is dropped in queueRequest.
void TDialogForm3::RefreshTick()
{
    if (ModBus && ModBus->isPending(m_lastRead))
        return;
    RequestValue();
}

// Reached through OnHide when the program itself hides the dialog; with the flag cleared, a later
// show does not restart the timer on its own.
void TDialogForm3::DialogHide()
{
    m_pausedUnseen = false;
    RefreshTimer->stop();
}

void TDialogForm3::hideEvent(QHideEvent *event)
{
    TDialogForm::hideEvent(event);
    // Only a running timer is marked as paused, so showEvent resumes nothing that was already
    // stopped.
    if (event->spontaneous() && RefreshTimer->isActive()) {
        RefreshTimer->stop();
        m_pausedUnseen = true;
    }
}

void TDialogForm3::showEvent(QShowEvent *event)
{
    TDialogForm::showEvent(event);
    if (m_pausedUnseen) {
        m_pausedUnseen = false;
        RefreshTimer->start();
        // Reads at once rather than leaving an old value on display for a whole interval.
        RefreshTick();
    }
}

TDialogFormLossCtrl::TDialogFormLossCtrl(QWidget *owner)
    : TDialogForm(owner)
{
    setObjectName(QStringLiteral("DialogFormLossCtrl"));
}

void TDialogFormLossCtrl::Setup(TfnButton *button)
{
    TDialogForm::Setup(button);
    show();
    RequestValue();
}
