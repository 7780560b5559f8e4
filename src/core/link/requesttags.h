#pragma once

#include <QtGlobal>

// The program's request tags: the second byte of every transaction id, chosen
// by the sender and echoed by the device, and the only key by which answers
// find their way back.
namespace RequestTags {
// Live polls of the scheduler; answered into the live view or the grid.
constexpr quint8 PollTag = 1;
// Parameter reads: "Standard" 2, "Trigger" 3, "Filling" 4, "Mass Flow" 5.
constexpr quint8 FirstSheetTag = 2;
constexpr quint8 LastSheetTag = 5;
static_assert(LastSheetTag - FirstSheetTag + 1 == 4, "one tag for each of the four parameter sheets");
// The bank selector write of the calibration-point dialog.
constexpr quint8 SelectorTag = 18;
// Reads and writes of the value dialogs.
constexpr quint8 DialogTag = 19;
// Parameter writes and the direct function buttons.
constexpr quint8 WriteTag = 153;
// Never sent: what a dialog that has asked nothing yet waits for.
constexpr quint8 NoRequestTag = 255;

// Polls go to the gateway itself rather than to a module.
constexpr quint8 PollUnitId = 255;
} // namespace RequestTags

// Names one request from the moment it is queued or built until its answer
// came or it was given up; 0 names none.
using RequestId = quint64;
