#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <optional>

// A module's parameters as the configuration names them: every row the
// parameter sheets show, sheet after sheet in page order, rows in file order.
struct ParameterDefinition
{
    int sheetIndex = 0; // 0..3, page order
    int entryIndex = 0; // counted from 0 within its sheet
    quint16 address = 0;
    QString caption;
};
using ParameterList = QVector<ParameterDefinition>;

// What was read from a module, one slot per row of a ParameterList; no value
// for a row that did not answer with one (silence or an exception alike).
using ModuleValues = QVector<std::optional<qint32>>;

// One value to write: the row (index into a ParameterList) and the value.
struct RowWrite
{
    int definitionIndex = 0;
    qint32 value = 0;
};

// The rows the sheets build from these configuration lines, as many per sheet
// as a sheet shows (the read cycle serves no more).
ParameterList parameterList(const QStringList &configLines);

// Rows of the sheet; 0 for a sheet without rows or an index without a sheet.
int sheetRowCount(const ParameterList &list, int sheetIndex);

// Index of the row of that sheet at that register; -1 when there is none.
int definitionIndexOf(const ParameterList &list, int sheetIndex, quint16 address);

// "Filling row 3 (0x2304)": how a row is named in messages and reports.
QString rowName(const ParameterDefinition &definition);
