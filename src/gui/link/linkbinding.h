#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class GatewayLink;

// The window's side of the link: the address the operator types and the
// panel that says how the connection stands.

// Loads the remembered address into edit; from then on the link follows the
// edit's text once the typing has settled, or at once on Enter. A stored
// value that cannot be used is described in *problem.
void AttachAddressEdit(GatewayLink *link, QLineEdit *edit, QString *problem = nullptr);

// From now on panel shows the link's status texts, beginning with how the
// connection stands.
void StartConnection(GatewayLink *link, QLabel *panel);
