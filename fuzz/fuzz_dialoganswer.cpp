// One answer carrying a dialog's tag, decoded for every kind of value a
// dialog can be bound to, in a point and in a comma locale.
#include "core/bus/dialoglogic.h"
#include "fuzzinput.h"

#include <QLocale>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ExactBytes input(data, size);
    static const QLocale locales[] = {QLocale(QLocale::C), QLocale(QLocale::German, QLocale::Germany)};
    for (const QLocale &locale : locales) {
        for (int kind = DataKindCode::Unknown; kind <= DataKindCode::Float32 + 1; ++kind) {
            const DialogAnswer answer = dialogAnswer(input.bytes(), quint8(kind), locale);
            // Too short for a function code: nothing to show, whatever the kind.
            if (input.bytes().size() < 8)
                FUZZ_CHECK(answer.kind == DialogAnswer::Kind::Nothing);
            // Whatever there is to show or say is never blank.
            FUZZ_CHECK((answer.kind == DialogAnswer::Kind::Nothing) == answer.text.isEmpty());
        }
    }
    return 0;
}
