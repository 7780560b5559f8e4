#pragma once

#include <QString>

// The gateway as the operator writes it into "IP Addr.": a host name or a
// dotted IPv4 address, optionally followed by ":port".
struct GatewayAddress
{
    QString host;
    // 0 when the text names no port: the link's default applies.
    quint16 port = 0;
    bool ok = false;
    // Why the text cannot be an address, in a few lower-case words; empty when ok.
    QString problem;
};

// Blanks around the text do not count; blanks inside it make it no address.
// An empty text is no address either (problem "no address").
GatewayAddress parseGatewayAddress(const QString &text);
