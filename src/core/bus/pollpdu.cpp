#include "core/bus/pollpdu.h"

#include "core/link/modbusframe.h"

int gridBlockOfAddress(quint16 address)
{
    for (int block = 0; block < kGridBlockCount; ++block) {
        if (gridBlockAddress(block) == address)
            return block;
    }
    return -1;
}

QByteArray pollPdu(int pageTag, int selectedModule, int gridBlock)
{
    if (pageTag == 2) {
        // Computed in 16 bits: modules 0 to 63 give 0x3300 to 0x343B.
        return readInputRegistersPdu(quint16(0x3300 + 5 * selectedModule), 5);
    }
    const int block = gridBlock >= 0 && gridBlock < kGridBlockCount ? gridBlock : 0;
    return readInputRegistersPdu(gridBlockAddress(block), kGridBlockRegisters);
}
