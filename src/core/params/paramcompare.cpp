#include "core/params/paramcompare.h"

#include <algorithm>

namespace {
// Precedence when several things are missing at once: a row absent from the
// file is NotInFile, whatever the module says; a row the file holds without a
// value is NoValueInFile even when the module did not answer either, because
// the file then has nothing to restore; only then does the module's silence
// count. A restore acts on Differs alone, so the order only decides which
// reason a person is shown.
CompareState stateOf(const std::optional<qint32> &fileValue, const std::optional<qint32> &moduleValue)
{
    if (!fileValue)
        return CompareState::NoValueInFile;
    if (!moduleValue)
        return CompareState::NoAnswer;
    return *fileValue == *moduleValue ? CompareState::Same : CompareState::Differs;
}

ComparedRow unknownRow(const ParamFileRow &row, const QString &note)
{
    ComparedRow compared;
    compared.sheetIndex = row.sheetIndex;
    compared.address = row.address;
    compared.caption = row.caption;
    compared.fileValue = row.value;
    compared.state = CompareState::Unknown;
    compared.fileLine = row.lineNumber;
    compared.note = note;
    return compared;
}
} // namespace

int Comparison::count(CompareState state) const
{
    return int(
        std::count_if(rows.cbegin(), rows.cend(), [state](const ComparedRow &row) { return row.state == state; }));
}

bool Comparison::agrees() const
{
    return count(CompareState::Same) == rows.size();
}

QVector<RowWrite> Comparison::differenceWrites() const
{
    QVector<RowWrite> writes;
    for (const ComparedRow &row : rows) {
        if (row.state == CompareState::Differs && row.definitionIndex >= 0 && row.fileValue)
            writes.append(RowWrite{row.definitionIndex, *row.fileValue});
    }
    return writes;
}

QVector<RowWrite> Comparison::fileWrites() const
{
    QVector<RowWrite> writes;
    for (const ComparedRow &row : rows) {
        if (row.state != CompareState::Unknown && row.definitionIndex >= 0 && row.fileValue)
            writes.append(RowWrite{row.definitionIndex, *row.fileValue});
    }
    return writes;
}

Comparison compareParameters(const ParameterList &list, const ParamFile &file, const ModuleValues &values)
{
    // Index of the file row each definition found, -1 for none.
    QVector<int> fileRowOf(list.size(), -1);
    QVector<ComparedRow> unknown;
    for (int r = 0; r < file.rows.size(); ++r) {
        const ParamFileRow &row = file.rows.at(r);
        const int index = definitionIndexOf(list, row.sheetIndex, row.address);
        if (index < 0) {
            unknown.append(unknownRow(row, QStringLiteral("no such row in the configuration")));
            continue;
        }
        // The same register under another name is another configuration's
        // parameter: writing it would put a value where it does not belong.
        const QString configCaption = paramFileCaption(list.at(index).caption);
        const QString caption = paramFileCaption(row.caption);
        if (!caption.isEmpty() && caption != configCaption) {
            unknown.append(unknownRow(row, configCaption.isEmpty()
                                               ? QStringLiteral("the configuration gives it no caption")
                                               : QStringLiteral("the configuration calls it %1").arg(configCaption)));
            continue;
        }
        // The parser refuses a second row, but a file built in code might
        // hold one; only the first may ever be written.
        if (fileRowOf.at(index) >= 0) {
            unknown.append(unknownRow(row, QStringLiteral("the row is given twice; line %1 holds it first")
                                               .arg(file.rows.at(fileRowOf.at(index)).lineNumber)));
            continue;
        }
        fileRowOf[index] = r;
    }

    Comparison comparison;
    comparison.rows.reserve(list.size() + unknown.size());
    for (int i = 0; i < list.size(); ++i) {
        const ParameterDefinition &definition = list.at(i);
        ComparedRow compared;
        compared.definitionIndex = i;
        compared.sheetIndex = definition.sheetIndex;
        compared.address = definition.address;
        compared.caption = definition.caption;
        if (i < values.size())
            compared.moduleValue = values.at(i);
        if (fileRowOf.at(i) < 0) {
            compared.state = CompareState::NotInFile;
        } else {
            const ParamFileRow &row = file.rows.at(fileRowOf.at(i));
            compared.fileValue = row.value;
            compared.fileLine = row.lineNumber;
            compared.state = stateOf(row.value, compared.moduleValue);
        }
        comparison.rows.append(compared);
    }
    comparison.rows += unknown;
    return comparison;
}

QString compareStateText(CompareState state)
{
    switch (state) {
    case CompareState::Same: return QStringLiteral("same");
    case CompareState::Differs: return QStringLiteral("differs");
    case CompareState::NoAnswer: return QStringLiteral("no answer");
    case CompareState::NoValueInFile: return QStringLiteral("no value in file");
    case CompareState::NotInFile: return QStringLiteral("not in file");
    case CompareState::Unknown: return QStringLiteral("unknown");
    }
    return QString();
}
