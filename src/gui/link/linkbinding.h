#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QTimer;
class GatewayLink;

// The window's side of the link: the address the operator types and the
// panel that says how the connection stands.

// Following every keystroke would drop the link at a Backspace and connect
// to 192.168.1.2 on the way to 192.168.1.20: the link follows the edit only
// once the typing has paused, or at once on Enter, and not at all when the
// settled text is the address in use.
class AddressTyping final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressTyping)
public:
    static constexpr int SettleMs = 500;

    // Belongs to edit, which shows shown (the address loaded at start-up).
    AddressTyping(GatewayLink *link, QLineEdit *edit, const QString &shown);

    // Typed text waits for the typing to settle.
    bool pending() const;
    // The edit's text as it stands.
    QString text() const { return m_typed; }

private:
    void settle();

    QPointer<GatewayLink> m_link;
    QTimer *m_timer = nullptr;
    QString m_typed;
};

// Shows shown in edit; from then on the link follows the edit's text once the
// typing has settled, or at once on Enter.
AddressTyping *attachAddressEdit(GatewayLink *link, QLineEdit *edit, const QString &shown);

// From now on panel shows the link's status texts, beginning with how the
// connection stands.
void startConnection(GatewayLink *link, QLabel *panel);
