// A parameter file as File > Open and korvane-cli read it: parsed, and when
// it parses, compared with a configuration and written out again, which must
// read back the same.
#include "core/params/paramcompare.h"
#include "core/params/parameterlist.h"
#include "core/params/paramfile.h"
#include "fuzzinput.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ParameterList list = parameterList(
        {QStringLiteral("Sheet Standard"), QStringLiteral("item 'Capacity'"), QStringLiteral("item 'Resolution'"),
         QStringLiteral("Sheet Filling"), QStringLiteral("item 'Target weight'")});
    const ExactBytes input(data, size);
    ParamFileError error;
    const std::optional<ParamFile> file = parseParamFile(input.bytes(), &error);
    if (!file) {
        FUZZ_CHECK(!error.message.isEmpty());
        return 0;
    }
    const Comparison comparison = compareParameters(list, *file, ModuleValues(list.size()));
    int known = 0;
    for (const ComparedRow &row : comparison.rows) {
        FUZZ_CHECK(row.definitionIndex < list.size());
        known += row.definitionIndex >= 0 && row.state != CompareState::NotInFile ? 1 : 0;
    }
    // Nothing unknown is ever written.
    for (const RowWrite &write : comparison.fileWrites())
        FUZZ_CHECK(write.definitionIndex >= 0 && write.definitionIndex < list.size());
    FUZZ_CHECK(comparison.fileWrites().size() <= known);

    // Sections may come in any order; the file is written in page order, so
    // the rows come back grouped by sheet, each sheet's in the file's order.
    QList<ParamFileRow> expected = file->rows;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ParamFileRow &a, const ParamFileRow &b) { return a.sheetIndex < b.sheetIndex; });
    const QByteArray text = formatParamFile(*file);
    const std::optional<ParamFile> again = parseParamFile(text, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->rows.size() == expected.size());
    FUZZ_CHECK(again->module == file->module);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(again->rows.at(i).address == expected.at(i).address);
        FUZZ_CHECK(again->rows.at(i).value == expected.at(i).value);
        FUZZ_CHECK(again->rows.at(i).sheetIndex == expected.at(i).sheetIndex);
    }
    FUZZ_CHECK(formatParamFile(*again) == text);
    return 0;
}
