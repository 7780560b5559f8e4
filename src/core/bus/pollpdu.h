#pragma once

#include <QByteArray>
#include <QtGlobal>

// The overview reads the modules in blocks of eight: forty input registers
// from 0x3300 + 40 * block, block 0 to 7.
constexpr int kGridBlockCount = 8;
constexpr quint16 kGridBlockRegisters = 40;

// First register of a block, wrapping in 16 bits as the device's address
// space does.
constexpr quint16 gridBlockAddress(int block)
{
    return quint16(0x3300 + kGridBlockRegisters * block);
}

// The block a request for that first register reads; -1 for none.
int gridBlockOfAddress(quint16 address);

// The live view reads a module's five registers from 0x3300 + 5 * module.
constexpr quint16 kLiveRegisters = 5;
constexpr quint16 livePollAddress(int module)
{
    return quint16(0x3300 + kLiveRegisters * module);
}

// The module, 0 to 63, whose live registers start at address; -1 for none.
int liveModuleOfAddress(quint16 address);

// The request a poll sends for the page polled: 2 reads the five registers
// of the selected module, anything else the forty of the block of the grid
// (modules 8 * block to 8 * block + 7; block 0 alone unless every module is
// polled).
QByteArray pollPdu(int pageTag, int selectedModule, int gridBlock = 0);
