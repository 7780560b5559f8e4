// The received byte stream in arbitrary pieces, as reads deliver it. Every
// byte fed comes out again, in order, in a frame or still pending; what is
// pending stays below one longest frame; and each frame goes through every
// decoder of received frames, as the window hands it on.
#include "core/bus/dialoglogic.h"
#include "core/bus/livedecode.h"
#include "core/bus/paramlogic.h"
#include "core/link/modbusframe.h"
#include "fuzzinput.h"

#include <QLocale>

#include <fuzzer/FuzzedDataProvider.h>

namespace {
// Seven header bytes and the longest PDU; more pending would mean the framer
// waits for a frame no gateway can send.
constexpr int kLongestFrame = 6 + 254;

void decodeAll(const QByteArray &frame)
{
    (void)decodeLiveSample(frame);
    (void)decodeGridFrame(frame);
    (void)paramResponseValue(frame);
    static const QLocale c(QLocale::C);
    for (quint8 kind = DataKindCode::Unknown; kind <= DataKindCode::Float32 + 1; ++kind)
        (void)dialogAnswer(frame, kind, c);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    MbapFramer framer;
    QByteArray fed;
    QByteArray cameOut;
    while (provider.remaining_bytes() > 0) {
        const std::size_t pieceSize = provider.ConsumeIntegralInRange<std::size_t>(0, 300);
        if (pieceSize == 0 && provider.ConsumeBool()) {
            // A reconnection drops whatever half frame was waiting.
            framer.reset();
            FUZZ_CHECK(framer.pendingSize() == 0);
            fed.clear();
            cameOut.clear();
            continue;
        }
        const std::vector<std::uint8_t> piece = provider.ConsumeBytes<std::uint8_t>(pieceSize);
        const ExactBytes bytes(piece.data(), piece.size());
        fed += bytes.bytes();
        const QList<QByteArray> frames = framer.feed(bytes.bytes());
        for (const QByteArray &frame : frames) {
            FUZZ_CHECK(!frame.isEmpty());
            cameOut += frame;
            const ExactBytes exact(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                   std::size_t(frame.size()));
            decodeAll(exact.bytes());
        }
        FUZZ_CHECK(framer.pendingSize() >= 0 && framer.pendingSize() < kLongestFrame);
        FUZZ_CHECK(cameOut.size() + framer.pendingSize() == fed.size());
        FUZZ_CHECK(fed.startsWith(cameOut));
    }

    // A request frame we build ourselves is cut back out whole.
    const QByteArray pdu = QByteArray(reinterpret_cast<const char *>(data),
                                      qsizetype(std::min<std::size_t>(size, 253)));
    const QByteArray built = buildRequestFrame(quint8(size), quint8(size >> 8), 255, pdu);
    MbapFramer fresh;
    const QList<QByteArray> again = fresh.feed(built);
    FUZZ_CHECK(again.size() == 1 && again.first() == built && fresh.pendingSize() == 0);
    return 0;
}
