#pragma once

#include "core/params/parameterlist.h"
#include "core/params/paramfile.h"

#include <QString>
#include <QVector>

#include <optional>

// How one row of a parameter file stands against the module. When more than
// one fits, the first in this order wins: NotInFile, NoValueInFile (even if
// the module gave no value either), NoAnswer, then Same or Differs.
enum class CompareState {
    Same,          // file and module hold the same value
    Differs,       // both hold a value, not the same: a restore writes it
    NoAnswer,      // the module gave no value for the row
    NoValueInFile, // the file says the row did not answer when it was saved
    NotInFile,     // the configuration has the row, the file does not
    Unknown,       // the file has a row the configuration does not: never written
};

struct ComparedRow
{
    int definitionIndex = -1; // -1 for an unknown row
    int sheetIndex = 0;
    quint16 address = 0;
    QString caption;
    std::optional<qint32> fileValue;
    std::optional<qint32> moduleValue;
    CompareState state = CompareState::Same;
    int fileLine = 0; // the row's line in the file; 0 when it has none
    // Why an unknown row is unknown ("the configuration calls it Gain").
    QString note;
};

struct Comparison
{
    QVector<ComparedRow> rows;
    int count(CompareState state) const;
    // Every row the same: nothing to restore, nothing in doubt (so also a
    // comparison without rows).
    bool agrees() const;
    // The writes of a restore: the rows that differ, with the file's value.
    QVector<RowWrite> differenceWrites() const;
    // The writes of a copy: every row known to the configuration for which
    // the file holds a value.
    QVector<RowWrite> fileWrites() const;
};

// A file row is the configuration's row when sheet and register match and
// the caption, if the file gives one, is the configuration's as
// paramFileCaption leaves both. Rows come in the configuration's order;
// unknown rows follow in file order, a configuration row whose register the
// file gives under another caption being NotInFile. values is parallel to
// list; a row past its end has no value.
Comparison compareParameters(const ParameterList &list, const ParamFile &file, const ModuleValues &values);

// "same", "differs", "no answer", "no value in file", "not in file", "unknown".
QString compareStateText(CompareState state);
