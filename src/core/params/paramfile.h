#pragma once

#include "core/params/parameterlist.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

// A module's parameter set as a text file a person can read and diff:
//
//   # Korvane module parameters
//   module = 2
//   saved = 2026-12-17T09:30:00.125+01:00
//
//   [Standard]
//   0x2100 = 1000001 ; Zero range
//   0x2102 = no answer ; Filter
//
//   [Trigger]
//   ...
//
// Sections are the sheets, in page order, each present even without rows.
// A row is the register (0x and four hex digits), "=", the value in signed
// decimal or "no answer", and after ";" the caption the configuration gives
// the row. Lines starting with "#" and blank lines are comments. LF or CR LF.
//
// What a reader takes, so that a file edited by hand is still read or
// refused for a reason that names its line:
// - The keys "module" (0..63) and "saved" (ISO 8601 with a UTC offset or Z)
//   come before the first section, each at most once; both may be missing.
// - A section is exactly "[Standard]", "[Trigger]", "[Filling]" or
//   "[Mass Flow]", each at most once; a missing one simply has no rows.
// - A register is 0x and 1 to 4 hex digits of either case; a value is an
//   optional sign and decimal digits within signed 32 bits, or exactly
//   "no answer". Blanks around "=" and around the value do not count.
// - The caption is everything after the first ";", blanks around it trimmed;
//   it may hold ";" itself. A writer puts blanks for its CR, LF and tabs.
// - A row given twice in a sheet is refused. A UTF-8 BOM at the start is
//   skipped; a line that is not UTF-8 is refused.
// Formatting and parsing give the file back (line numbers aside) as long as
// its captions are as paramFileCaption leaves them and its rows come sheet
// after sheet; rows of an index without a sheet are not written.
struct ParamFileRow
{
    int sheetIndex = 0;
    quint16 address = 0;
    QString caption; // empty when the line gives none
    std::optional<qint32> value;
    int lineNumber = 0; // 1-based; 0 for a row made in code
};

struct ParamFile
{
    int module = -1;   // -1 when the file names none
    QDateTime savedAt; // invalid when the file names no time
    QVector<ParamFileRow> rows;
};

struct ParamFileError
{
    int lineNumber = 0; // 0 when the file as a whole is at fault
    QString message;
    // "line 9: value '2147483648' is not a signed 32-bit decimal number" or
    // the message alone.
    QString text() const;
};

// The caption as a file line holds it: CR, LF and tabs become blanks, blanks
// around it go. Comparing captions through it keeps a caption the writer had
// to change from looking like another row's.
QString paramFileCaption(const QString &caption);

// The file for what was read from module at time at; values is parallel to
// list, and a row past its end has no value.
ParamFile paramFileFromValues(const ParameterList &list, const ModuleValues &values, int module, const QDateTime &at);

// UTF-8 text, LF line ends.
QByteArray formatParamFile(const ParamFile &file);

// Nothing, with the first fault in *error, for a file that is not one: an
// unknown section or key, a line outside any section, a register or value
// that does not parse or is out of range, a row given twice.
std::optional<ParamFile> parseParamFile(const QByteArray &bytes, ParamFileError *error);

// Reads and parses path; a file that cannot be read is an error of line 0.
std::optional<ParamFile> readParamFile(const QString &path, ParamFileError *error);

// Writes atomically (QSaveFile): on failure the old file, if any, stands
// untouched and *error says why.
bool writeParamFile(const QString &path, const ParamFile &file, QString *error);
