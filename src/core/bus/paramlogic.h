#pragma once

#include "core/link/requesttags.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <optional>

// Arithmetic of the parameter sheets and their read/write cycle, kept free of
// widgets so that every number the sheets and the cycle rely on can be checked
// without a window.

// The four parameter pages, in page order. The register bases do not follow
// the page order: the device puts "Trigger" above "Filling".
constexpr int ParamSheetCount = 4;

// The cycle finds an entry again from bits 1 to 7 of its register address, so a
// sheet can only ever serve this many rows; the builder refuses the rest.
constexpr int ParamMaxEntries = 127;

// Tag of parameter writes, shared with the direct function buttons.
constexpr quint8 ParamWriteTag = RequestTags::WriteTag;

// Caption of the page whose block feeds sheet index; empty when there is none.
QString paramSheetCaption(int sheetIndex);

// Request tag of a sheet: its page index + 2.
constexpr int paramSheetTag(int sheetIndex)
{
    return sheetIndex + RequestTags::FirstSheetTag;
}

// First register of the parameters of a sheet; 0 for an index without a sheet.
quint16 paramSheetBase(int sheetIndex);

// Register of the n-th entry (n counted from 1), wrapping in 16 bits as the
// device's address space does.
quint16 paramEntryAddress(quint16 base, int n);

// The cursor names the read in progress: tag in bits 24..31, register in 0..15.
// The start value points at the first entry of the sheet with that tag, 0 when
// no sheet has that tag.
quint32 paramCursorStart(int tag);
constexpr int paramCursorTag(quint32 cursor)
{
    return int(cursor >> 24);
}
constexpr quint16 paramCursorAddress(quint32 cursor)
{
    return quint16(cursor & 0xFFFFu);
}
// Index of the entry within its sheet, counted from 0.
constexpr int paramCursorEntryIndex(quint32 cursor)
{
    return int((cursor & 0xFFu) >> 1);
}

// Read Input Registers, two registers: 04 hi lo 00 02.
QByteArray paramReadPdu(quint16 address);
// Write Multiple Registers, two registers, high word first: 10 hi lo 00 02 04 v3 v2 v1 v0.
QByteArray paramWritePdu(quint16 address, qint32 value);

// Value of a read response, bytes 9..12 with byte 9 most significant; nothing
// when the frame is too short to hold one (an exception answer, for instance).
std::optional<qint32> paramResponseValue(const QByteArray &frame);

// The row a read answer belongs to, and what it carries: no value for a
// short answer (an exception above all), which still answers the read.
struct ParamAnswer
{
    int sheetIndex = 0;
    int entryIndex = 0;
    std::optional<qint32> value;
};

// Finds the row of the read the cursor names (tag in bits 24..31, register in
// bits 0..15) for frame; nothing when the frame is not for that read. Only the
// tag byte, the cursor and the length decide. sheetRows is the number of rows
// of the cursor's sheet, negative when there is no such sheet.
std::optional<ParamAnswer> paramAnswerFor(const QByteArray &frame, quint32 cursor, int sheetRows);

// Whether frame carries the transaction counter of a read actually built for
// the row in progress. A read sent twice and answered twice must not have its
// second answer taken for the next row, which would shift every later value
// down by one. expectedCounter -1 means that no frame was built for the read
// in progress: then no answer can be its own.
bool paramCounterMatches(const QByteArray &frame, int expectedCounter);

// The text a value is shown as: plain signed decimal.
QString paramValueText(qint32 value);

// Where the controls of one row go, for a tab page W pixels wide. The controls
// are placed relative to a panel W wide; the builder then narrows the panel,
// and the children keep their places.
struct ParamEntryLayout
{
    QRect panel;
    QPoint label;
    QRect edit;
    QRect button;
};
ParamEntryLayout paramEntryLayout(int pageWidth);

// Place of the n-th row (n counted from 1) on a page W wide: one row every 20
// pixels below the "Read" button, no scrolling.
QRect paramEntryRow(int pageWidth, int n);

// Place and size of the "Read" button: the classic 75 x 25 push button.
QRect paramReadButtonRect();
