/*
 * Tells a request's target, purpose and result from its stored frame and outcome fields. The unit,
 * tag and function code are read from fixed positions at each call, and a frame too short for one
 * gives a fallback instead. The wording of the result follows kind, with exception or why filling
 * in the detail.
 */
#include "core/link/requestoutcome.h"

#include "core/link/exceptiontext.h"

namespace {
constexpr int kUnitOffset = 6;
constexpr int kFunctionOffset = 7;
} // namespace

bool isWriteFrame(const QByteArray &frame)
{
    if (frame.size() <= kFunctionOffset)
        return false;
    const quint8 function = quint8(frame.at(kFunctionOffset));
    return function == 0x06 || function == 0x10;
}

int RequestOutcome::unit() const
{
    // The cast matters where char is signed: unit 255, which polls use, would otherwise come out
    // as -1, the mark for no unit.
    return request.size() > kUnitOffset ? quint8(request.at(kUnitOffset)) : -1;
}

RequestOutcome::Purpose RequestOutcome::purpose() const
{
    if (request.size() < 2)
        return Purpose::Other;
    const quint8 tag = quint8(request.at(1));
    if (tag == RequestTags::PollTag)
        return Purpose::Poll;
    if (tag >= RequestTags::FirstSheetTag && tag <= RequestTags::LastSheetTag)
        return Purpose::SheetRead;
    if (tag == RequestTags::SelectorTag)
        return Purpose::Selector;
    if (tag == RequestTags::DialogTag)
        return Purpose::Dialog;
    if (tag == RequestTags::WriteTag)
        return Purpose::Write;
    return Purpose::Other;
}

bool RequestOutcome::isWrite() const
{
    return isWriteFrame(request);
}

QString RequestOutcome::text() const
{
    switch (kind) {
    case Kind::Answered: return QString();
    case Kind::Exception: return modbusExceptionText(exception);
    case Kind::NoAnswer: return QStringLiteral("no answer");
    case Kind::Dropped: return why.isEmpty() ? QStringLiteral("dropped") : QStringLiteral("dropped: ") + why;
    case Kind::Unconfirmed: return QStringLiteral("not confirmed: the connection closed");
    }
    return QString();
}
