#include "core/link/modbusframe.h"

QString frameHexText(const QByteArray &frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

QByteArray buildRequestFrame(quint8 counter, quint8 tag, quint8 unitId, const QByteArray &pdu)
{
    const int length = int(pdu.size()) + 1;
    QByteArray frame;
    frame.reserve(7 + pdu.size());
    frame.append(char(counter));
    frame.append(char(tag));
    frame.append('\0');
    frame.append('\0');
    frame.append(char((length >> 8) & 0xFF));
    frame.append(char(length & 0xFF));
    frame.append(char(unitId));
    frame.append(pdu);
    return frame;
}

QByteArray readInputRegistersPdu(quint16 address, quint16 count)
{
    QByteArray pdu(5, '\0');
    pdu[0] = 0x04;
    pdu[1] = char(address >> 8);
    pdu[2] = char(address & 0xFF);
    pdu[3] = char(count >> 8);
    pdu[4] = char(count & 0xFF);
    return pdu;
}

qint32 int32At(const QByteArray &frame, int offset)
{
    // The pattern is the value: every 32-bit pattern converts.
    return qint32(quint32(word16At(frame, offset)) << 16 | word16At(frame, offset + 2));
}

quint16 word16At(const QByteArray &frame, int offset)
{
    return quint16(quint8(frame.at(offset)) << 8 | quint8(frame.at(offset + 1)));
}

namespace {
constexpr int kHeaderPrefix = 6; // transaction id, protocol id, length
constexpr int kMaxLength = 254;  // unit id + the longest PDU a gateway may send

quint8 at(const QByteArray &bytes, int i)
{
    return quint8(bytes.at(i));
}
} // namespace

QList<QByteArray> MbapFramer::feed(const QByteArray &bytes)
{
    // TCP keeps no message bounds: one read may hold part of a response or
    // several. The header's length says where each response ends.
    m_pending.append(bytes);
    QList<QByteArray> frames;
    while (!m_pending.isEmpty()) {
        const bool protocolKnown = m_pending.size() >= 4;
        const bool badProtocol = protocolKnown && (at(m_pending, 2) != 0 || at(m_pending, 3) != 0);
        int length = -1;
        if (!badProtocol && m_pending.size() >= kHeaderPrefix)
            length = at(m_pending, 4) * 256 + at(m_pending, 5);
        if (badProtocol || length == 0 || length > kMaxLength) {
            // Not a frame we can follow: hand it on as it came, so it is still
            // seen and counted, and start afresh with the next read.
            frames.append(m_pending);
            m_pending.clear();
            break;
        }
        if (length < 0 || m_pending.size() < kHeaderPrefix + length)
            break; // wait for the rest
        frames.append(m_pending.left(kHeaderPrefix + length));
        m_pending.remove(0, kHeaderPrefix + length);
    }
    return frames;
}

QString registerText(quint16 address)
{
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}
