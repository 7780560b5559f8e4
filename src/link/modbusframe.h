#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Header plus PDU of one request: counter, tag, protocol 0, length, unit.
QByteArray buildRequestFrame(quint8 counter, quint8 tag, quint8 unitId, const QByteArray &pdu);

// Cuts the received byte stream back into the frames the gateway sent.
class MbapFramer
{
public:
    // Appends bytes and returns every block that is now complete, in order.
    QList<QByteArray> feed(const QByteArray &bytes);
    void reset() { m_pending.clear(); }
    int pendingSize() const { return int(m_pending.size()); }

private:
    QByteArray m_pending;
};
