#include "core/bus/pollpdu.h"

#include "core/link/modbusframe.h"

QByteArray pollPdu(int pageTag, int selectedModule)
{
    if (pageTag == 2) {
        // Computed in 16 bits: modules 0 to 63 give 0x3300 to 0x343B.
        return readInputRegistersPdu(quint16(0x3300 + 5 * selectedModule), 5);
    }
    return readInputRegistersPdu(0x3300, 40);
}
