#include "app/pollpdu.h"

QByteArray pollPdu(int pageTag, int selectedModule)
{
    if (pageTag == 2) {
        // Computed in 16 bits: modules 0 to 63 give 0x3300 to 0x343B.
        const quint16 address = quint16(0x3300 + 5 * selectedModule);
        QByteArray pdu(5, '\0');
        pdu[0] = 0x04;
        pdu[1] = char(address >> 8);
        pdu[2] = char(address & 0xFF);
        pdu[3] = 0x00;
        pdu[4] = 0x05;
        return pdu;
    }
    return QByteArray::fromHex("0433000028");
}
