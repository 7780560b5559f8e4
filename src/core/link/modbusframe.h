#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Read input registers (function 4): count registers from address.
QByteArray readInputRegistersPdu(quint16 address, quint16 count);

// Register data as answers carry it, high byte first; the caller has checked
// that the frame is long enough.
qint32 int32At(const QByteArray &frame, int offset);
quint16 word16At(const QByteArray &frame, int offset);

// A frame as the traffic log shows it: upper-case hex pairs, one blank apart.
QString frameHexText(const QByteArray &frame);

// A register as the device's manuals print it: "0x2A0C".
QString registerText(quint16 address);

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
    // The bytes held for a frame that has not completed, as they stand;
    // framing starts afresh after them.
    QByteArray takePending()
    {
        QByteArray held;
        held.swap(m_pending);
        return held;
    }

private:
    QByteArray m_pending;
};
