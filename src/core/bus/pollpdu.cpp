/*
 * Builds the read requests of the live and grid polls and maps a register address back to the
 * block or module it starts. Both lookups give -1 when nothing starts there.
 */
#include "core/bus/pollpdu.h"

#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"
#include "core/link/modbusframe.h"

int gridBlockOfAddress(quint16 address)
{
    for (int block = 0; block < kGridBlockCount; ++block) {
        if (gridBlockAddress(block) == address)
            return block;
    }
    return -1;
}

int liveModuleOfAddress(quint16 address)
{
    const int offset = int(address) - int(livePollAddress(0));
    const int module = offset / kLiveRegisters;
    // The remainder rejects addresses inside a module's registers; the sign test rejects whole
    // steps below the first module.
    return offset >= 0 && offset % kLiveRegisters == 0 && module < kModuleCount ? module : -1;
}

QByteArray pollPdu(int pageTag, int selectedModule, int gridBlock)
{
    if (pageTag == 2) {
        // Computed in 16 bits: modules 0 to 63 give 0x3300 to 0x343B.
        return readInputRegistersPdu(livePollAddress(selectedModule), kLiveRegisters);
    }
    // A block number out of range falls back to the first block.
    const int block = gridBlock >= 0 && gridBlock < kGridBlockCount ? gridBlock : 0;
    return readInputRegistersPdu(gridBlockAddress(block), kGridBlockRegisters);
}
