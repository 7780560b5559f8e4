// One answer to the live poll of a module, as the live view decodes it.
#include "core/bus/livedecode.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ExactBytes input(data, size);
    const std::optional<LiveSample> sample = decodeLiveSample(input.bytes());
    FUZZ_CHECK(sample.has_value() == (input.bytes().size() >= kLiveFrameSize));
    if (sample) {
        FUZZ_CHECK(valueText(sample->gross).toInt() == sample->gross);
        FUZZ_CHECK(valueText(sample->net).toInt() == sample->net);
        FUZZ_CHECK(qualifierText(sample->qualifier).size() == 4);
        MinMaxTracker tracker;
        tracker.add(sample->net);
        FUZZ_CHECK(tracker.minValue <= 0 && tracker.maxValue >= 0);
    }
    return 0;
}
