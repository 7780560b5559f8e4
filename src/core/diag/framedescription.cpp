/*
 * Puts Modbus/TCP frames into words for a log. parseRequest checks a request's length and
 * protocol, then sorts it into a Request with a kind, a text and the fields its answer is compared
 * with; readRequest does this for reads by tag, address and expected PDU. describeRequest returns
 * that text alone. describeAnswer parses the request anew, since an answer to a read does not say
 * which registers it holds, settles short, foreign and exception answers first, and then lets the
 * kind choose the decoder. Nothing is kept between calls.
 */
#include "core/diag/framedescription.h"

#include "core/bus/dialoglogic.h"
#include "core/bus/livedecode.h"
#include "core/bus/modules.h"
#include "core/bus/paramlogic.h"
#include "core/bus/pollpdu.h"
#include "core/layout/viewlayout.h"
#include "core/link/exceptiontext.h"
#include "core/link/modbusframe.h"
#include "core/link/requesttags.h"

#include <QStringList>

namespace {
// Where the fields of an ADU sit: the seven header bytes, then the PDU.
constexpr int kTagOffset = 1;
constexpr int kProtocolOffset = 2;
constexpr int kUnitOffset = 6;
constexpr int kFunctionOffset = 7;
constexpr int kAddressOffset = 8;
// A read's or a multiple write's register count, a single write's value; a
// write's echo repeats it along with the address.
constexpr int kWordOffset = 10;
// The byte count and the data after it are in Write Multiple Registers requests; a read or a
// single write ends before them.
constexpr int kByteCountOffset = 12;
constexpr int kWriteDataOffset = 13;

// Bytes up to and including the last field a shape's text needs.
constexpr int kAddressedFrameSize = 12;
// Sizes are the last field's offset plus its length: 12 + 1 to include the byte count, 13 + 4 to
// include a 32-bit value.
constexpr int kMultipleWriteHeadSize = 13;
constexpr int kInteger32WriteSize = 17;

constexpr quint8 kReadHoldingRegisters = 0x03;
constexpr quint8 kReadInputRegisters = 0x04;
constexpr quint8 kWriteSingleRegister = 0x06;
constexpr quint8 kWriteMultipleRegisters = 0x10;

// Pages as pollPdu takes them: the Velk page polls the selected module
// alone, the Modbus data page the overview grid.
constexpr int kVelkPage = 2;
constexpr int kOverviewPage = 1;

QString counted(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString byteCountText(int n)
{
    return counted(n, "byte", "bytes");
}

QString registerCountText(int n)
{
    return counted(n, "register", "registers");
}

QString hexByteText(quint8 value)
{
    // The prefix is joined after toUpper, which would otherwise turn it into "0X"; the value 10
    // gives "0x0A".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(int(value), 2, 16, QLatin1Char('0')).toUpper();
}

QString tooShortText(const QByteArray &frame)
{
    return QStringLiteral("frame of %1, too short").arg(byteCountText(int(frame.size())));
}

// Bytes 2-3 say which protocol the rest follows; anything but 0 leaves the
// rest unreadable.
bool foreignProtocol(const QByteArray &frame)
{
    // Needs 4 bytes to see the whole field. A shorter frame is not called foreign, so callers
    // still have to check the length themselves.
    return frame.size() > kProtocolOffset + 1 && word16At(frame, kProtocolOffset) != 0;
}

QString foreignProtocolText(const QByteArray &frame)
{
    return QStringLiteral("frame of %1, not Modbus/TCP (protocol %2)")
        .arg(byteCountText(int(frame.size())), registerText(word16At(frame, kProtocolOffset)));
}

// Modules answer under their own number as unit id; anything else (the
// gateway's 255 above all) is named by number.
QString unitText(quint8 unit)
{
    if (unit < kModuleCount)
        return moduleName(unit);
    return QStringLiteral("unit %1").arg(int(unit));
}

// The first row of any sheet at that register, page order deciding between
// sheets: a write carries no tag of its sheet.
int anySheetRowOf(const ParameterList &parameters, quint16 address)
{
    for (int sheet = 0; sheet < ParamSheetCount; ++sheet) {
        const int index = definitionIndexOf(parameters, sheet, address);
        if (index >= 0)
            return index;
    }
    return -1;
}

// A request as far as its answer needs it.
struct Request
{
    // Unreadable is the default and stays for frames that are short, foreign or cut. Other is a
    // complete enough frame with a function not decoded here. The answers to both are told by size
    // alone.
    enum class Kind { Unreadable, LivePoll, OverviewPoll, SheetRead, Read, Write, Other };
    Kind kind = Kind::Unreadable;
    // The line for the request itself.
    QString text;
    // What a value read back belongs to, "Velk3 live"; empty for requests
    // whose answer is told after the request's own line.
    QString subject;
    quint8 function = 0;
    quint16 address = 0;
    // A register count for reads and multiple writes, the value itself for a single write.
    quint16 word = 0;
    // Set for an overview poll only; the decoder needs it to tell which modules the answer's
    // entries belong to.
    int firstModule = 0;
};

void readRequest(Request &r, const QByteArray &request, const ParameterList &parameters, quint8 tag,
                 const QString &target)
{
    // Takes the function, the address and the word, bytes 7 to 11. The caller has made sure of 12
    // bytes and filled in r.function, r.address and r.word.
    const QByteArray pdu = request.mid(kFunctionOffset, 5);
    // The tag alone does not settle it. The PDU must match the poll's own, register count
    // included; a read that differs falls through to the plain wording at the end.
    if (tag == RequestTags::PollTag && r.function == kReadInputRegisters) {
        // The one module whose live registers start at the address, if any:
        // its poll's own PDU decides whether this is that poll.
        const int module = liveModuleOfAddress(r.address);
        if (module >= 0 && pdu == pollPdu(kVelkPage, module)) {
            r.kind = Request::Kind::LivePoll;
            r.subject = moduleName(module) + QStringLiteral(" live");
            r.text = QStringLiteral("poll ") + r.subject;
            return;
        }
        const int block = gridBlockOfAddress(r.address);
        if (block >= 0 && pdu == pollPdu(kOverviewPage, 0, block)) {
            r.kind = Request::Kind::OverviewPoll;
            // Blocks count from 0. Were there 8 modules to a block, block 1 would start at module
            // 8 and end at 8 + 8 - 1 = 15, which is why the range below subtracts one.
            r.firstModule = block * kGridModuleCount;
            const QString modules = moduleName(r.firstModule) + QLatin1Char('-')
                                    + moduleName(r.firstModule + kGridModuleCount - 1);
            r.subject = QStringLiteral("overview ") + modules;
            r.text = QStringLiteral("poll %1 overview").arg(modules);
            return;
        }
    }
    // The range test on the tag also keeps the sheet number derived from it at 0 or above.
    if (tag >= RequestTags::FirstSheetTag && tag <= RequestTags::LastSheetTag && pdu == paramReadPdu(r.address)) {
        const int sheet = tag - RequestTags::FirstSheetTag;
        const int index = definitionIndexOf(parameters, sheet, r.address);
        r.kind = Request::Kind::SheetRead;
        // A register the configuration does not name is told by its sheet's caption and its
        // address.
        r.subject = target + QLatin1Char(' ')
                    + (index >= 0 ? rowName(parameters.at(index))
                                  : paramSheetCaption(sheet) + QLatin1Char(' ') + registerText(r.address));
        r.text = QStringLiteral("read ") + r.subject;
        return;
    }
    r.kind = Request::Kind::Read;
    r.subject = target + QLatin1Char(' ') + registerText(r.address);
    r.text = QStringLiteral("read %1, %2").arg(r.subject, registerCountText(r.word));
}

Request parseRequest(const QByteArray &request, const ParameterList &parameters)
{
    Request r;
    const int size = int(request.size());
    // The function code is byte 7, so 8 bytes are the least that can be read further. The tag and
    // unit bytes below rely on this test.
    if (size <= kFunctionOffset) {
        r.text = tooShortText(request);
        return r;
    }
    if (foreignProtocol(request)) {
        r.text = foreignProtocolText(request);
        return r;
    }
    const quint8 tag = quint8(request.at(kTagOffset));
    const QString target = unitText(quint8(request.at(kUnitOffset)));
    r.function = quint8(request.at(kFunctionOffset));
    // Said only for a frame that ends early, not formatted for every one.
    const auto cut = [&] {
        return QStringLiteral("function %1 to %2, too short (%3)")
            .arg(hexByteText(r.function), target, byteCountText(size));
    };
    const bool known = r.function == kReadHoldingRegisters || r.function == kReadInputRegisters
                       || r.function == kWriteSingleRegister || r.function == kWriteMultipleRegisters;
    // Comes before the test for 12 bytes, because an unknown function need not have an address and
    // must not be called cut for lacking one.
    if (!known) {
        r.kind = Request::Kind::Other;
        r.text = QStringLiteral("function %1 to %2").arg(hexByteText(r.function), target);
        return r;
    }
    // A frame cut here keeps the kind Unreadable although its function is known, so its answer is
    // not compared with fields that were never read.
    if (size < kAddressedFrameSize) {
        r.text = cut();
        return r;
    }
    r.address = word16At(request, kAddressOffset);
    r.word = word16At(request, kWordOffset);
    if (r.function == kReadHoldingRegisters || r.function == kReadInputRegisters) {
        readRequest(r, request, parameters, tag, target);
        return r;
    }
    if (r.function == kWriteSingleRegister) {
        r.kind = Request::Kind::Write;
        // Both tag and address must match; the same register written under another tag is told as
        // a plain write. A word of 3 reads as bank 4, with the raw 3 in brackets.
        if (tag == RequestTags::SelectorTag && r.address == kSelectorRegister) {
            // The operator picks banks counted from 1; the register counts from 0.
            r.text = QStringLiteral("select %1 bank %2 (%3 = %4)")
                         .arg(target)
                         .arg(int(r.word) + 1)
                         .arg(registerText(r.address))
                         .arg(int(r.word));
        } else {
            r.text = QStringLiteral("write %1 %2 = %3").arg(target, registerText(r.address)).arg(int(r.word));
        }
        return r;
    }
    // Write Multiple Registers.
    if (size < kMultipleWriteHeadSize) {
        r.text = cut();
        return r;
    }
    // Two registers with a byte count of 4 are read as one 32-bit number. Other shapes are told by
    // their register count, without values.
    if (r.word != 2 || quint8(request.at(kByteCountOffset)) != 4) {
        r.kind = Request::Kind::Write;
        r.text = QStringLiteral("write %1 %2, %3").arg(target, registerText(r.address), registerCountText(r.word));
        return r;
    }
    // The count fields announce four data bytes but do not prove that they arrived; int32At reads
    // bytes 13 to 16.
    if (size < kInteger32WriteSize) {
        r.text = cut();
        return r;
    }
    r.kind = Request::Kind::Write;
    // Row names are looked up for writes under WriteTag; others show the bare register, even where
    // a row exists for it.
    const int row = tag == RequestTags::WriteTag ? anySheetRowOf(parameters, r.address) : -1;
    const QString where = row >= 0 ? rowName(parameters.at(row)) : registerText(r.address);
    r.text = QStringLiteral("write %1 %2 = %3").arg(target, where).arg(int32At(request, kWriteDataOffset));
    return r;
}

QString cutAnswerText(const QString &subject, const QByteArray &answer)
{
    return QStringLiteral("%1: cut answer of %2").arg(subject, byteCountText(int(answer.size())));
}

QString exceptionAnswerText(const QString &requestText, const QByteArray &answer)
{
    // Starts at 0 so that code has a value whatever the call does with it.
    int code = 0;
    isExceptionAnswer(answer, &code);
    // The code is byte 8, right after the function, so a frame of 8 bytes has none.
    if (answer.size() <= kFunctionOffset + 1)
        return QStringLiteral("%1: exception answer without its code").arg(requestText);
    const QString name = modbusExceptionName(code);
    const QString text = QStringLiteral("%1: exception %2").arg(requestText).arg(code);
    // A code without a name is told by its number alone.
    return name.isEmpty() ? text : text + QStringLiteral(": ") + name;
}

QString liveAnswerText(const Request &asked, const QByteArray &answer)
{
    const std::optional<LiveSample> sample = decodeLiveSample(answer);
    if (!sample)
        return cutAnswerText(asked.subject, answer);
    // With this qualifier the weights are left out, since the sample has none to show.
    if (sample->qualifier == kNoWeightStatus)
        return QStringLiteral("%1: no value (qualifier %2)").arg(asked.subject, qualifierText(sample->qualifier));
    return QStringLiteral("%1: gross %2, net %3, qualifier %4")
        .arg(asked.subject, valueText(sample->gross), valueText(sample->net), qualifierText(sample->qualifier));
}

QString overviewAnswerText(const Request &asked, const QByteArray &answer)
{
    // The answer carries no address, so the first module has to come from the request.
    const QList<GridEntry> entries = decodeGridFrame(answer, asked.firstModule);
    if (entries.isEmpty())
        return cutAnswerText(asked.subject, answer);
    QStringList modules;
    for (const GridEntry &entry : entries) {
        const QString weight = gridWeightText(entry);
        // A dash keeps a module without a weight in the list along with its status.
        modules.append(QStringLiteral("%1 %2 (%3)")
                           .arg(moduleName(entry.module), weight.isEmpty() ? QStringLiteral("-") : weight,
                                qualifierText(entry.status)));
    }
    QString text = QStringLiteral("%1: %2").arg(asked.subject, modules.join(QStringLiteral(", ")));
    // The modules left out are not without a value: the frame ended first.
    if (entries.size() < kGridModuleCount)
        text += QStringLiteral("; cut answer of %1").arg(byteCountText(int(answer.size())));
    return text;
}

QString sheetAnswerText(const Request &asked, const QByteArray &answer)
{
    const std::optional<qint32> value = paramResponseValue(answer);
    if (!value)
        return cutAnswerText(asked.subject, answer);
    return QStringLiteral("%1 = %2").arg(asked.subject, paramValueText(*value));
}

// The value dialogs read one register as an unsigned word and two as one
// signed number, high word first; longer reads are listed word by word.
QString readAnswerText(const Request &asked, const QByteArray &answer)
{
    const int count = asked.word;
    // Each register takes two bytes, so three need 6 beyond the offset. This test covers the reads
    // below; bytes past the count are ignored.
    if (answer.size() < kRegisterDataOffset + 2 * qint64(count))
        return cutAnswerText(asked.subject, answer);
    // Without this case a count of 0 would reach the list below and end in an equals sign with
    // nothing after it.
    if (count == 0)
        return QStringLiteral("%1, no registers").arg(asked.subject);
    if (count == 1)
        return QStringLiteral("%1 = %2").arg(asked.subject).arg(int(word16At(answer, kRegisterDataOffset)));
    if (count == 2)
        return QStringLiteral("%1 = %2").arg(asked.subject, valueText(int32At(answer, kRegisterDataOffset)));
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(QString::number(word16At(answer, kRegisterDataOffset + 2 * i)));
    return QStringLiteral("%1, %2 = %3").arg(asked.subject, registerCountText(count), words.join(QStringLiteral(", ")));
}

QString echoText(const Request &asked, const QByteArray &answer)
{
    // The comparison needs the address and the word, which end at byte 11.
    if (answer.size() < kAddressedFrameSize)
        return QStringLiteral("%1 → cut echo of %2").arg(asked.text, byteCountText(int(answer.size())));
    const quint16 address = word16At(answer, kAddressOffset);
    const quint16 word = word16At(answer, kWordOffset);
    // One test serves both writes, as the request keeps its word from the same offset. For a
    // multiple write it confirms the address and count, not the values written.
    if (address == asked.address && word == asked.word)
        return asked.text + QStringLiteral(" → echo");
    // The word that came back is a value for a single write and a register count for a multiple
    // one, so it is worded to match.
    const QString back = asked.function == kWriteSingleRegister
                             ? QStringLiteral("%1 = %2").arg(registerText(address)).arg(int(word))
                             : QStringLiteral("%1, %2").arg(registerText(address), registerCountText(word));
    return QStringLiteral("%1 → echo differs (%2)").arg(asked.text, back);
}
} // namespace

QString describeRequest(const QByteArray &request, const ParameterList &parameters)
{
    return parseRequest(request, parameters).text;
}

QString describeAnswer(const QByteArray &answer, const QByteArray &request, const ParameterList &parameters)
{
    if (request.isEmpty()) {
        // The counter and tag are bytes 0 and 1, and both are needed to identify a frame that has
        // no request.
        if (answer.size() <= kTagOffset)
            return tooShortText(answer);
        return QStringLiteral("answers no request (tag %1, counter %2)")
            .arg(int(quint8(answer.at(kTagOffset))))
            .arg(hexByteText(quint8(answer.at(0))));
    }
    // Tested before the length, so a frame of 4 to 7 bytes with another protocol number is told as
    // foreign rather than cut.
    if (foreignProtocol(answer))
        return foreignProtocolText(answer);
    const Request asked = parseRequest(request, parameters);
    // Writes and unreadable requests have no subject, so their own text stands in for it.
    if (answer.size() <= kFunctionOffset)
        return cutAnswerText(asked.subject.isEmpty() ? asked.text : asked.subject, answer);
    // Must come before the functions are compared: an exception returns the function code with its
    // high bit set and would be reported as a different function.
    if (isExceptionAnswer(answer))
        return exceptionAnswerText(asked.text, answer);
    if (asked.kind == Request::Kind::Unreadable || asked.kind == Request::Kind::Other)
        return QStringLiteral("%1: answer of %2").arg(asked.text, byteCountText(int(answer.size())));
    const quint8 function = quint8(answer.at(kFunctionOffset));
    // The decoders below assume an answer to the function asked, so a mismatch ends here.
    if (function != asked.function)
        return QStringLiteral("%1: answered with function %2").arg(asked.text, hexByteText(function));
    // There is no default label, so a compiler can warn when a new kind is left out. Unreadable
    // and Other have already returned above and are named for completeness.
    switch (asked.kind) {
    case Request::Kind::LivePoll: return liveAnswerText(asked, answer);
    case Request::Kind::OverviewPoll: return overviewAnswerText(asked, answer);
    case Request::Kind::SheetRead: return sheetAnswerText(asked, answer);
    case Request::Kind::Read: return readAnswerText(asked, answer);
    case Request::Kind::Write: return echoText(asked, answer);
    case Request::Kind::Unreadable:
    case Request::Kind::Other: break;
    }
    return QStringLiteral("%1: answer of %2").arg(asked.text, byteCountText(int(answer.size())));
}
