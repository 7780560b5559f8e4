#pragma once

#include "core/link/requesttags.h"

#include <QByteArray>
#include <QtGlobal>

// What a value dialog or a function button may ask of the bus: a request to
// a module, the module the operator has selected, and whether a request is
// still on its way. The only way from a dialog to the link.
class RequestChannel
{
public:
    virtual ~RequestChannel() = default;

    // Queued to go before the next poll; 0 when it was refused.
    virtual RequestId queueRequest(quint8 tag, quint8 unit, const QByteArray &pdu) = 0;
    // The module of the live view, 0 to 63.
    virtual int selectedModule() const = 0;
    // Queued, or written and not answered yet.
    virtual bool isPending(RequestId request) const = 0;

protected:
    RequestChannel() = default;
    RequestChannel(const RequestChannel &) = default;
    RequestChannel &operator=(const RequestChannel &) = default;
};
