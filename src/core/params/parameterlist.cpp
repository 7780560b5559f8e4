/*
 * Builds the flat list of parameter rows that reads, comparisons and writes index into, and finds
 * or names rows in it. Rows are appended sheet by sheet, so those of one sheet lie side by side.
 * ParameterTransfer relies on this when it adds up sheetRowCount to find where each sheet starts.
 */
#include "core/params/parameterlist.h"

#include "core/bus/paramlogic.h"
#include "core/config/confgrammar.h"
#include "core/link/modbusframe.h"

ParameterList parameterList(const QStringList &configLines)
{
    ParameterList list;
    for (int sheet = 0; sheet < ParamSheetCount; ++sheet) {
        const QStringList labels = parameterLabels(configLines, paramSheetCaption(sheet));
        const quint16 base = paramSheetBase(sheet);
        // The sheets refuse the rows past the limit, so a file must not hold them either.
        const int count = qMin(int(labels.size()), ParamMaxEntries);
        // n counts from 1 for paramEntryAddress, while entryIndex and labels count from 0.
        for (int n = 1; n <= count; ++n)
            list.append(ParameterDefinition{sheet, n - 1, paramEntryAddress(base, n), labels.at(n - 1)});
    }
    return list;
}

int sheetRowCount(const ParameterList &list, int sheetIndex)
{
    int count = 0;
    for (const ParameterDefinition &definition : list) {
        if (definition.sheetIndex == sheetIndex)
            ++count;
    }
    return count;
}

int definitionIndexOf(const ParameterList &list, int sheetIndex, quint16 address)
{
    // The first match wins, and its position is what RowWrite carries as definitionIndex.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).sheetIndex == sheetIndex && list.at(i).address == address)
            return i;
    }
    return -1;
}

QString rowName(const ParameterDefinition &definition)
{
    return QStringLiteral("%1 row %2 (%3)")
        .arg(paramSheetCaption(definition.sheetIndex))
        .arg(definition.entryIndex + 1)
        .arg(registerText(definition.address));
}
