/*
 * Maps parameter sheets to registers, builds the requests that read or write one 32-bit value, and
 * matches answers to the row being read. A cursor from paramCursorStart supplies the address for
 * paramReadPdu; paramAnswerFor later takes the sheet from its tag and the row from its address.
 * The layout functions at the end are plain pixel arithmetic, and nothing here keeps state.
 */
#include "core/bus/paramlogic.h"

#include "core/link/modbusframe.h"

namespace {
struct SheetRow
{
    const char *caption;
    quint16 base;
};

// Indexed by tag minus 2, so the order must match the tags. Each base has a zero low byte, because
// paramCursorEntryIndex takes the row from that byte alone.
constexpr SheetRow kSheets[ParamSheetCount] = {
    {"Standard", 0x2100},
    {"Trigger", 0x2400},
    {"Filling", 0x2300},
    {"Mass Flow", 0x2500},
};

constexpr int kRowHeight = 20;
constexpr int kRowLeft = 8;
} // namespace

QString paramSheetCaption(int sheetIndex)
{
    if (sheetIndex < 0 || sheetIndex >= ParamSheetCount)
        return QString();
    return QString::fromLatin1(kSheets[sheetIndex].caption);
}

quint16 paramSheetBase(int sheetIndex)
{
    if (sheetIndex < 0 || sheetIndex >= ParamSheetCount)
        return 0;
    return kSheets[sheetIndex].base;
}

quint16 paramEntryAddress(quint16 base, int n)
{
    // An entry spans two registers: base 0x2100 with n = 3 gives 0x2104.
    return quint16(quint32(base) + 2u * quint32(n - 1));
}

quint32 paramCursorStart(int tag)
{
    const int index = tag - 2;
    if (index < 0 || index >= ParamSheetCount)
        return 0;
    // Tag 3 selects index 1 and gives 0x03002400.
    return (quint32(tag) << 24) | kSheets[index].base;
}

QByteArray paramReadPdu(quint16 address)
{
    return readInputRegistersPdu(address, 2);
}

QByteArray paramWritePdu(quint16 address, qint32 value)
{
    // Shifting the unsigned form gives the two's complement bytes of a negative value: -2 goes out
    // as FF FF FF FE.
    const quint32 bits = quint32(value);
    QByteArray pdu(10, '\0');
    pdu[0] = char(0x10);
    pdu[1] = char(address >> 8);
    pdu[2] = char(address & 0xFF);
    pdu[3] = char(0x00);
    pdu[4] = char(0x02);
    pdu[5] = char(0x04);
    pdu[6] = char(bits >> 24);
    pdu[7] = char((bits >> 16) & 0xFF);
    pdu[8] = char((bits >> 8) & 0xFF);
    pdu[9] = char(bits & 0xFF);
    return pdu;
}

std::optional<qint32> paramResponseValue(const QByteArray &frame)
{
    // Nine bytes before the data plus the four of the value.
    if (frame.size() < 13)
        return std::nullopt;
    return int32At(frame, 9);
}

std::optional<ParamAnswer> paramAnswerFor(const QByteArray &frame, quint32 cursor, int sheetRows)
{
    const int tag = paramCursorTag(cursor);
    // An idle cursor of 0 has tag 0, which a frame could match; the negative row count ParamReader
    // passes in that case rejects it.
    if (frame.size() < 2 || quint8(frame.at(1)) != tag || sheetRows < 0)
        return std::nullopt;
    const int index = paramCursorEntryIndex(cursor);
    if (index >= sheetRows)
        return std::nullopt;
    return ParamAnswer{tag - RequestTags::FirstSheetTag, index, paramResponseValue(frame)};
}

bool paramCounterMatches(const QByteArray &frame, int expectedCounter)
{
    // The byte is compared unsigned, since a plain char may be negative from 0x80 up and would
    // then never match.
    return expectedCounter >= 0 && expectedCounter <= 0xFF && !frame.isEmpty()
           && quint8(frame.at(0)) == expectedCounter;
}

QString paramValueText(qint32 value)
{
    return QString::number(value);
}

ParamEntryLayout paramEntryLayout(int pageWidth)
{
    // Integer division on purpose: the columns snap to sixteenths of the page.
    const int sixteenth = pageWidth / 16;
    ParamEntryLayout layout;
    layout.panel = QRect(0, 0, pageWidth, kRowHeight);
    layout.label = QPoint(2, 3);
    // The edit starts at half the real width, not at eight sixteenths: for 330 pixels it starts at
    // 165 and is 80 wide, and the button starts at 240.
    layout.edit = QRect(pageWidth / 2, 0, sixteenth * 4, kRowHeight);
    layout.button = QRect(sixteenth * 12, 0, sixteenth * 3, kRowHeight);
    return layout;
}

QRect paramEntryRow(int pageWidth, int n)
{
    // Row 1 starts at y = 40, clear of the button, which ends at 31.
    return QRect(kRowLeft, n * kRowHeight + 20, pageWidth - 2 * kRowLeft, kRowHeight);
}

QRect paramReadButtonRect()
{
    return QRect(8, 6, 75, 25);
}
