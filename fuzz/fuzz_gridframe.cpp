// One answer to the overview poll of modules 0 to 7, as the grid decodes it.
#include "core/bus/livedecode.h"
#include "fuzzinput.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ExactBytes input(data, size);
    const QList<GridEntry> entries = decodeGridFrame(input.bytes());
    const int whole = int(std::max<qsizetype>(0, input.bytes().size() - kRegisterDataOffset) / kModuleBlockSize);
    FUZZ_CHECK(entries.size() == std::min(whole, kGridModuleCount));
    for (int k = 0; k < entries.size(); ++k) {
        const GridEntry &entry = entries.at(k);
        FUZZ_CHECK(entry.module == k);
        FUZZ_CHECK(gridWeightText(entry).isEmpty() == (entry.status == kNoWeightStatus));
    }
    return 0;
}
