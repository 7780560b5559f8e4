// The traffic log's "Decode": a request the program wrote and whatever came
// back for it, as the gateway may send anything. The first byte says how
// many of the rest are the request; the others are the answer.
#include "core/diag/framedescription.h"
#include "core/params/parameterlist.h"
#include "fuzzinput.h"

#include <algorithm>

namespace {
// The log lays its lines out itself: a meaning is one line, never empty.
bool oneLine(const QString &text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ParameterList list = parameterList(
        {QStringLiteral("Sheet Standard"), QStringLiteral("item 'Capacity'"), QStringLiteral("item 'Resolution'"),
         QStringLiteral("Sheet Filling"), QStringLiteral("item 'Target weight'")});
    if (size == 0)
        return 0;
    const std::size_t requestSize = std::min<std::size_t>(data[0], size - 1);
    const ExactBytes request(data + 1, requestSize);
    const ExactBytes answer(data + 1 + requestSize, size - 1 - requestSize);
    FUZZ_CHECK(oneLine(describeRequest(request.bytes(), list)));
    FUZZ_CHECK(oneLine(describeRequest(answer.bytes(), {})));
    FUZZ_CHECK(oneLine(describeAnswer(answer.bytes(), request.bytes(), list)));
    FUZZ_CHECK(oneLine(describeAnswer(answer.bytes(), QByteArray(), list)));
    return 0;
}
