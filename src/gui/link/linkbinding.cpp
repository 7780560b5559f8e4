#include "gui/link/linkbinding.h"

#include "core/link/gatewaylink.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

AddressTyping::AddressTyping(GatewayLink *link, QLineEdit *edit, const QString &shown)
    : QObject(edit)
    , m_link(link)
    , m_timer(new QTimer(this))
    , m_typed(shown)
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(SettleMs);
    connect(m_timer, &QTimer::timeout, this, &AddressTyping::settle);
    edit->setText(shown);
    // Connected last, so that the text set above causes no reconnection.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_typed = text;
        m_timer->start();
    });
    connect(edit, &QLineEdit::returnPressed, this, [this, edit] {
        m_typed = edit->text();
        settle();
    });
}

bool AddressTyping::pending() const
{
    return m_timer->isActive();
}

void AddressTyping::settle()
{
    m_timer->stop();
    // Typed away and back again, or Enter on what is in use: the link has
    // no reason to go down.
    if (!m_link || m_typed.trimmed() == m_link->addressInUse())
        return;
    m_link->changeAddress(m_typed);
}

AddressTyping *attachAddressEdit(GatewayLink *link, QLineEdit *edit, const QString &shown)
{
    return new AddressTyping(link, edit, shown);
}

void startConnection(GatewayLink *link, QLabel *panel)
{
    QObject::connect(link, &GatewayLink::statusChanged, panel, &QLabel::setText, Qt::UniqueConnection);
    // The panel is narrow; the whole text is under the pointer.
    QObject::connect(link, &GatewayLink::statusChanged, panel, &QLabel::setToolTip, Qt::UniqueConnection);
    link->startConnection();
}
