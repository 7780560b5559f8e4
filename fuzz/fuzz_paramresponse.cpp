// One answer to a parameter read, as a row of a parameter sheet decodes it.
#include "core/bus/paramlogic.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ExactBytes input(data, size);
    const std::optional<qint32> value = paramResponseValue(input.bytes());
    FUZZ_CHECK(value.has_value() == (input.bytes().size() >= 13));
    if (value)
        FUZZ_CHECK(paramValueText(*value).toInt() == *value);
    return 0;
}
