#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class GatewayLink;

// The window's side of the link: the address the operator types and the
// panel that says how the connection stands.

// Shows the address the link loaded in edit; from then on the link follows
// the edit's text once the typing has settled, or at once on Enter.
void attachAddressEdit(GatewayLink *link, QLineEdit *edit);

// From now on panel shows the link's status texts, beginning with how the
// connection stands.
void startConnection(GatewayLink *link, QLabel *panel);
