// A whole configuration file, as read at start-up: decoded, split into lines,
// and every part of the grammar run over the lines.
#include "core/bus/paramlogic.h"
#include "core/config/confgrammar.h"
#include "core/config/configuration.h"
#include "core/config/intconv.h"
#include "fuzzinput.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ExactBytes input(data, size);
    const QString text = decodeConfigText(input.bytes());
    const QStringList lines = splitConfigText(input.bytes());
    // A line end never survives the split.
    for (const QString &line : lines)
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));

    for (int sheet = 0; sheet < ParamSheetCount; ++sheet) {
        const QString caption = paramSheetCaption(sheet);
        const QStringList block = parameterBlock(lines, caption);
        const QStringList labels = parameterLabels(lines, caption);
        FUZZ_CHECK(labels.size() == block.size());
        const int header = parameterBlockHeader(lines, caption);
        FUZZ_CHECK(header >= -1 && header < lines.size());
        FUZZ_CHECK(header >= 0 || block.isEmpty());
    }

    ButtonDefinitions buttons;
    QList<ConfigProblem> problems;
    scanButtonSection(lines, buttons, problems);
    for (const ConfigProblem &problem : problems)
        FUZZ_CHECK(problem.lineNumber >= 1 && problem.lineNumber <= lines.size());

    // The per-line helpers on every line, as the builders may call them.
    for (const QString &line : lines) {
        (void)itemLabel(line);
        (void)wrapDescription(line);
        (void)dialogKindOf(line);
        (void)dataKindOf(line);
        const IntConversion number = convertInteger(line);
        FUZZ_CHECK(number.ok == number.error.isEmpty());
    }
    (void)indexOfHeader(lines, text.left(40));
    return 0;
}
