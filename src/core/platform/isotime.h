#pragma once

#include <QByteArray>

class QDateTime;

// An instant as the wall clock of its own time zone with the offset in force
// then, "2026-12-17T09:30:00.125+01:00": a record that crosses a change of
// daylight-saving time, or comes from another site, stays unambiguous. UTC is
// "+00:00", not "Z", so that every record has the same shape for whatever
// reads the file. An offset of no whole minutes (local mean time before
// standard zones) cannot be written in ISO 8601; that instant is written in
// UTC.
QByteArray isoTimeWithOffset(const QDateTime &at);
