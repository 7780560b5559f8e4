/*
 * Checks the one-line texts that describe Modbus/TCP requests and answers. Requests come from the
 * frame and PDU builders or are written as hex, and are described with a list of parameter rows
 * that can give a register its sheet and row. An answer is described together with its request,
 * because a read answer carries no register of its own. Beyond the fixed examples, frames are cut
 * at every length and filled with random bytes, to show that a text depends only on the bytes
 * given and is never empty.
 */
#include "core/bus/dialoglogic.h"
#include "core/bus/paramlogic.h"
#include "core/bus/pollpdu.h"
#include "core/diag/framedescription.h"
#include "core/link/modbusframe.h"
#include "core/link/requesttags.h"
#include "core/params/parameterlist.h"

#include <QRandomGenerator>
#include <QTest>

#include <iterator>
#include <limits>

namespace {

// Which rows the configuration names for a case.
enum Rows { NoRows, ConfigRows, SharedRegisterRows };

// Test columns carry the choice as an int. A value without a case of its own gives an empty list,
// just like NoRows.
ParameterList rowsFor(int rows)
{
    switch (rows) {
    case ConfigRows:
        // Filling: 0x2300, 0x2302, 0x2304; Standard: 0x2100; none for Trigger
        // and Mass Flow.
        return parameterList({
            QStringLiteral("Sheet Standard"),
            QStringLiteral("item 'Capacity'"),
            QString(),
            QStringLiteral("Sheet Filling"),
            QStringLiteral("item 'Target weight'"),
            QStringLiteral("item 'Coarse cut-off'"),
            QStringLiteral("item 'Fine cut-off'"),
        });
    // The fields are the sheet, the row counted from 0, the register and the caption. The first
    // entry is thus told as row 5 of Trigger.
    case SharedRegisterRows:
        // Not what a configuration makes, but a write carries no sheet, so
        // the first row at its register has to do.
        return ParameterList{{1, 4, 0x2302, QStringLiteral("Level")}, {2, 1, 0x2302, QStringLiteral("Target")}};
    default: return ParameterList();
    }
}

// The frame's first byte is a running counter, fixed here at 0x17, and the second is the tag that
// says what the request is for. Both come back in the answer, where they are told if no request
// matches.
QByteArray request(quint8 tag, quint8 unit, const QByteArray &pdu)
{
    return buildRequestFrame(0x17, tag, unit, pdu);
}

// The register picks the module, five registers each from 0x3300 on: module 3 starts at 0x3300 +
// 15 = 0x330F. The unit is the same for every module.
QByteArray livePoll(int module)
{
    return request(RequestTags::PollTag, RequestTags::PollUnitId, pollPdu(2, module));
}

// One overview covers eight modules of five registers, 40 in all.
QByteArray overviewPoll(int block)
{
    return request(RequestTags::PollTag, RequestTags::PollUnitId, pollPdu(1, 0, block));
}

// A sheet read names its sheet only through the tag; the unit is the module and the address the
// row's register.
QByteArray sheetRead(int sheet, quint8 unit, quint16 address)
{
    return request(quint8(paramSheetTag(sheet)), unit, paramReadPdu(address));
}

QByteArray paramWrite(quint8 unit, quint16 address, qint32 value)
{
    return request(RequestTags::WriteTag, unit, paramWritePdu(address, value));
}

QByteArray dialogWrite16(quint16 address, quint16 value)
{
    return request(RequestTags::DialogTag, 2, writeInteger16Pdu(address, value));
}

// fromHex() skips characters that are no hex digits, so the blanks can set the fields apart:
// counter and tag, protocol, length, unit, function, then the data.
QByteArray wire(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Answers as the gateway puts them on the wire, header included.
const QByteArray kLiveAnswer = wire("1701 0000 000D FF 04 0A 00003039 FFFFFFFE 00A0");
// Each module takes 10 bytes: gross and net of 4 bytes each and a qualifier of 2. Eight modules
// make 80 bytes, the 0x50 of the byte count. The gross values are distinct patterns, so a decoder
// that took gross for net would be noticed.
const QByteArray kOverviewAnswer = wire("1701 0000 0053 FF 04 50"
                                        "11111111 00000384 0000" // Velk0
                                        "22222222 00000708 0001" // Velk1
                                        "33333333 FFFFFFFF 7FFE" // Velk2: the status next to "no value"
                                        "44444444 80000000 1234" // Velk3
                                        "55555555 7FFFFFFF 00AB" // Velk4
                                        "66666666 00000123 7FFF" // Velk5: no value, whatever the net says
                                        "77777777 00000000 8000" // Velk6
                                        "88888888 01020304 FFFF" // Velk7
);
// The two registers hold 0x002DC6C2, which is 3000002, high word first.
const QByteArray kSheetAnswer = wire("1704 0000 0007 02 04 04 002DC6C2");
// The echo of a 32-bit write repeats the register and the number of registers, but not the value
// written.
const QByteArray kWrite32Echo = wire("1799 0000 0006 02 10 2302 0002");

// The first n bytes of a frame as a frame of their own, followed in memory by
// the rest of it as it was or with every bit flipped: a decoder that reads
// past the end of what it was given tells the two apart, whether or not the
// build checks indexes.
struct Prefix
{
    // With flipRest the first write to buffer detaches it from the caller's frame, so only this
    // copy is changed. Without it the bytes after n stay those of the real frame.
    Prefix(const QByteArray &frame, int n, bool flipRest)
        : buffer(frame)
    {
        if (flipRest) {
            for (int i = n; i < buffer.size(); ++i)
                buffer[i] = char(~buffer.at(i));
        }
        // fromRawData() copies nothing, so the bytes after n stay directly behind the prefix in
        // memory, where a read past the end would find them. A real copy would end at n and hide
        // such a read.
        bytes = QByteArray::fromRawData(buffer.constData(), n);
    }
    Q_DISABLE_COPY_MOVE(Prefix)

    QByteArray buffer;
    // A view into buffer that owns no memory, valid only while buffer lives and is not changed.
    // Being declared last, it is destroyed first.
    QByteArray bytes;
};

} // namespace

class TestFrameDescription : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requests_data();
    void requests();
    void everyModuleAndBlock();
    void answers_data();
    void answers();
    void exceptions_data();
    void exceptions();
    void prefixes_data();
    void prefixes();
    void arbitraryBytes();
};

void TestFrameDescription::requests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("text");

    // Polls: the module is in the register, the unit is the gateway's.
    QTest::newRow("live poll") << livePoll(3) << int(ConfigRows) << "poll Velk3 live";
    // This request and the overview of block 0 start at the same register, so only the count tells
    // them apart: 5 registers against 40.
    QTest::newRow("live poll of Velk0 starts where the overview does")
        << livePoll(0) << int(ConfigRows) << "poll Velk0 live";
    QTest::newRow("overview poll of block 1") << overviewPoll(1) << int(ConfigRows) << "poll Velk8-Velk15 overview";
    // 0x3301 lies one register past the start of module 0, so no single module is asked for and
    // the request is told as a plain read. Unit 255 is no module and keeps its number.
    QTest::newRow("five registers between two modules")
        << request(RequestTags::PollTag, RequestTags::PollUnitId, readInputRegistersPdu(0x3301, 5)) << int(NoRows)
        << "read unit 255 0x3301, 5 registers";
    // 5 * 64 = 320 registers past 0x3300 is 0x3440, where a module 64 would start. The last module
    // is 63.
    QTest::newRow("five registers past the last module")
        << request(RequestTags::PollTag, RequestTags::PollUnitId, readInputRegistersPdu(0x3300 + 5 * 64, 5))
        << int(NoRows) << "read unit 255 0x3440, 5 registers";
    // Blocks start every 40 registers, so an offset of 8 fits none of them, even though the count
    // is that of an overview.
    QTest::newRow("forty registers off a block's start")
        << request(RequestTags::PollTag, RequestTags::PollUnitId, readInputRegistersPdu(0x3308, 40)) << int(NoRows)
        << "read unit 255 0x3308, 40 registers";
    // Under another tag the same registers are no poll. Velk3 now comes from the unit, not from
    // the register.
    QTest::newRow("the live poll's registers under a dialog's tag")
        << request(RequestTags::DialogTag, 3, pollPdu(2, 3)) << int(NoRows) << "read Velk3 0x330F, 5 registers";

    // Sheet reads: the tag names the sheet, the list the row.
    QTest::newRow("sheet read of a named row")
        << sheetRead(2, 2, 0x2302) << int(ConfigRows) << "read Velk2 Filling row 2 (0x2302)";
    // The tag still gives the sheet when the list is empty; only the row number is lost.
    QTest::newRow("sheet read, empty list") << sheetRead(2, 2, 0x2302) << int(NoRows) << "read Velk2 Filling 0x2302";
    // The configuration names three rows of Filling, 0x2300 to 0x2304. 0x2306 would be a fourth,
    // so the register is given alone.
    QTest::newRow("sheet read past the named rows")
        << sheetRead(2, 2, 0x2306) << int(ConfigRows) << "read Velk2 Filling 0x2306";
    QTest::newRow("sheet read of Standard")
        << sheetRead(0, 0, 0x2100) << int(ConfigRows) << "read Velk0 Standard row 1 (0x2100)";
    // 63 is the highest unit told as a module; 64 is told as a plain unit further down.
    QTest::newRow("sheet read of a sheet without rows")
        << sheetRead(3, 63, 0x2500) << int(ConfigRows) << "read Velk63 Mass Flow 0x2500";
    // Sheet and register must both match. 0x2302 is named for Filling, but the tag asks for
    // Trigger, so no row is given.
    QTest::newRow("a row of another sheet at that register")
        << sheetRead(1, 2, 0x2302) << int(ConfigRows) << "read Velk2 Trigger 0x2302";

    // 32-bit writes: rows are named for the parameter writes' tag alone.
    QTest::newRow("parameter write of a named row")
        << paramWrite(2, 0x2302, 3000002) << int(ConfigRows) << "write Velk2 Filling row 2 (0x2302) = 3000002";
    QTest::newRow("parameter write of a negative value")
        << paramWrite(2, 0x2300, -5) << int(ConfigRows) << "write Velk2 Filling row 1 (0x2300) = -5";
    // A write's tag names no sheet, so without a matching row neither sheet nor row can be told.
    QTest::newRow("parameter write, empty list")
        << paramWrite(2, 0x2302, 3000002) << int(NoRows) << "write Velk2 0x2302 = 3000002";
    // Two rows share the register and the first in the list wins: row index 4 of Trigger is told
    // as row 5.
    QTest::newRow("parameter write, register in two sheets")
        << paramWrite(2, 0x2302, 1) << int(SharedRegisterRows) << "write Velk2 Trigger row 5 (0x2302) = 1";
    QTest::newRow("parameter write of an unnamed register") << paramWrite(2, 0x0200, std::numeric_limits<qint32>::min())
                                                            << int(ConfigRows) << "write Velk2 0x0200 = -2147483648";
    // The register belongs to a named row, but rows are looked up only under the tag of the
    // parameter writes.
    QTest::newRow("dialog's 32-bit write to a row's register")
        << request(RequestTags::DialogTag, 2, writeInteger32Pdu(0x2302, 123)) << int(ConfigRows)
        << "write Velk2 0x2302 = 123";
    QTest::newRow("largest 32-bit value") << request(RequestTags::DialogTag, 2, writeInteger32Pdu(0x0250, 2147483647))
                                          << int(NoRows) << "write Velk2 0x0250 = 2147483647";

    // 16-bit writes: the register's word, unsigned.
    QTest::newRow("16-bit write") << dialogWrite16(0x0200, 123) << int(NoRows) << "write Velk2 0x0200 = 123";
    // A 16-bit value is told without a sign, so 0xFFFF is 65535. 32-bit values are signed.
    QTest::newRow("16-bit write of the top bit")
        << dialogWrite16(0x0200, 0xFFFF) << int(NoRows) << "write Velk2 0x0200 = 65535";
    // The high word of 0x00010210 is the value written, 1, and the low word the register, 0x0210.
    QTest::newRow("direct button write") << request(RequestTags::WriteTag, 5,
                                                    directWritePdu(0x00010210, DataKindCode::Integer16))
                                         << int(ConfigRows) << "write Velk5 0x0210 = 1";
    // Banks are told from 1 and the register holds them from 0, so the value 2 is bank 3. The
    // brackets keep the raw value.
    QTest::newRow("selector write") << request(RequestTags::SelectorTag, 2, selectorWritePdu(2)) << int(NoRows)
                                    << "select Velk2 bank 3 (0x2067 = 2)";
    QTest::newRow("selector's first bank") << request(RequestTags::SelectorTag, 2, selectorWritePdu(0)) << int(NoRows)
                                           << "select Velk2 bank 1 (0x2067 = 0)";
    // The bank wording needs both the selector's tag and its register; this case and the next each
    // have only one of them and are told as plain writes.
    QTest::newRow("selector register under a dialog's tag")
        << dialogWrite16(kSelectorRegister, 2) << int(NoRows) << "write Velk2 0x2067 = 2";
    QTest::newRow("selector's tag on another register")
        << request(RequestTags::SelectorTag, 2, writeInteger16Pdu(0x2068, 2)) << int(NoRows)
        << "write Velk2 0x2068 = 2";

    // Other reads and writes.
    QTest::newRow("dialog read of one register")
        << request(RequestTags::DialogTag, 2, dialogReadPdu(0x0200, DataKindCode::Integer16)) << int(NoRows)
        << "read Velk2 0x0200, 1 register";
    QTest::newRow("dialog read of two registers")
        << request(RequestTags::DialogTag, 2, dialogReadPdu(0x0200, DataKindCode::Float32)) << int(NoRows)
        << "read Velk2 0x0200, 2 registers";
    // Function 0x03 reads holding registers and is told just like a read with 0x04.
    QTest::newRow("holding registers") << wire("0013 0000 0006 02 03 0200 0001") << int(NoRows)
                                       << "read Velk2 0x0200, 1 register";
    // A parameter takes two registers. A sheet tag on a read of one register is therefore told as
    // a plain read, without sheet or row.
    QTest::newRow("sheet tag on a one-register read")
        << request(quint8(paramSheetTag(2)), 2, readInputRegistersPdu(0x2302, 1)) << int(ConfigRows)
        << "read Velk2 0x2302, 1 register";
    QTest::newRow("write of three registers")
        << wire("0013 0000 000D 02 10 0200 0003 06 000100020003") << int(NoRows) << "write Velk2 0x0200, 3 registers";
    // Two registers need four data bytes, but the byte count says two. The value is left out and
    // only the number of registers is told.
    QTest::newRow("two registers with a wrong byte count")
        << wire("0013 0000 000B 02 10 0200 0002 02 00010002") << int(NoRows) << "write Velk2 0x0200, 2 registers";
    QTest::newRow("other function") << wire("0013 0000 0005 02 2B 0E 01 00") << int(NoRows) << "function 0x2B to Velk2";
    // Eight bytes are enough to name the function. Unit 0x40 is 64, one past the last module, so
    // it is told as a unit.
    QTest::newRow("other function, header alone")
        << wire("0013 0000 0002 40 07") << int(NoRows) << "function 0x07 to unit 64";

    // Shapes the program never sends, read no further than they reach.
    QTest::newRow("empty") << QByteArray() << int(ConfigRows) << "frame of 0 bytes, too short";
    QTest::newRow("one byte") << wire("17") << int(ConfigRows) << "frame of 1 byte, too short";
    QTest::newRow("five bytes") << livePoll(3).left(5) << int(ConfigRows) << "frame of 5 bytes, too short";
    // The header takes seven bytes and the function is the eighth, so there is none to tell yet.
    QTest::newRow("header without a function")
        << livePoll(3).left(7) << int(ConfigRows) << "frame of 7 bytes, too short";
    // From eight bytes on the function is named together with the length. A read needs 12 bytes: 8
    // up to the function, 2 for the register and 2 for the count.
    QTest::newRow("read without its count")
        << livePoll(3).left(10) << int(ConfigRows) << "function 0x04 to unit 255, too short (10 bytes)";
    QTest::newRow("16-bit write without its value")
        << dialogWrite16(0x0200, 123).left(11) << int(NoRows) << "function 0x06 to Velk2, too short (11 bytes)";
    // Register and count are there, but the byte count, the 13th byte, is not. A whole 32-bit
    // write has 17 bytes, so the next case stops just one byte short.
    QTest::newRow("32-bit write without its byte count")
        << paramWrite(2, 0x2302, 1).left(12) << int(ConfigRows) << "function 0x10 to Velk2, too short (12 bytes)";
    QTest::newRow("32-bit write without its last byte")
        << paramWrite(2, 0x2302, 1).left(16) << int(ConfigRows) << "function 0x10 to Velk2, too short (16 bytes)";
    // The third and fourth byte must be 0 for Modbus/TCP. Otherwise the rest is not interpreted,
    // although it would make a valid read.
    QTest::newRow("another protocol") << wire("0013 0001 0006 02 04 0200 0001") << int(NoRows)
                                      << "frame of 12 bytes, not Modbus/TCP (protocol 0x0001)";
}

void TestFrameDescription::requests()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, rows);
    QFETCH(QString, text);
    QCOMPARE(describeRequest(frame, rowsFor(rows)), text);
}

void TestFrameDescription::everyModuleAndBlock()
{
    // Each poll the scheduler can send names the module or block it asks for,
    // the ends of the range included.
    for (int module = 0; module < 64; ++module) {
        QCOMPARE(describeRequest(livePoll(module), ParameterList()), QStringLiteral("poll Velk%1 live").arg(module));
    }
    // Block b covers the modules 8b to 8b + 7, so block 1 is told as Velk8-Velk15.
    for (int block = 0; block < kGridBlockCount; ++block) {
        QCOMPARE(describeRequest(overviewPoll(block), ParameterList()),
                 QStringLiteral("poll Velk%1-Velk%2 overview").arg(8 * block).arg(8 * block + 7));
    }
}

void TestFrameDescription::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("text");

    const QByteArray live = livePoll(3);
    QTest::newRow("live") << kLiveAnswer << live << int(NoRows) << "Velk3 live: gross 12345, net -2, qualifier 00A0";
    // The qualifier 7FFF stands for no value, so the weights in the frame are not told.
    QTest::newRow("live without a value") << wire("1701 0000 000D FF 04 0A 00003039 FFFFFFFE 7FFF") << live
                                          << int(NoRows) << "Velk3 live: no value (qualifier 7FFF)";
    // 7FFE is an ordinary qualifier, so the weights are told even at both ends of the 32-bit
    // range.
    QTest::newRow("live, the qualifier next to no value")
        << wire("1701 0000 000D FF 04 0A 80000000 7FFFFFFF 7FFE") << live << int(NoRows)
        << "Velk3 live: gross -2147483648, net 2147483647, qualifier 7FFE";
    QTest::newRow("live, cut") << kLiveAnswer.left(12) << live << int(NoRows) << "Velk3 live: cut answer of 12 bytes";
    // A whole live answer has 19 bytes: 9 up to the byte count and 10 of data. If one is lacking,
    // no weight is told at all, not even the complete ones.
    QTest::newRow("live, one byte short")
        << kLiveAnswer.chopped(1) << live << int(NoRows) << "Velk3 live: cut answer of 18 bytes";
    QTest::newRow("live, header alone") << kLiveAnswer.left(7) << live << int(NoRows)
                                        << "Velk3 live: cut answer of 7 bytes";

    // The overview gives net and qualifier for each module and leaves out gross. A module without
    // a value gets a dash, so the others keep their places.
    QTest::newRow("overview") << kOverviewAnswer << overviewPoll(0) << int(NoRows)
                              << "overview Velk0-Velk7: Velk0 900 (0000), Velk1 1800 (0001), Velk2 -1 (7FFE), "
                                 "Velk3 -2147483648 (1234), Velk4 2147483647 (00AB), Velk5 - (7FFF), "
                                 "Velk6 0 (8000), Velk7 16909060 (FFFF)";
    // After the 9 leading bytes, 25 make two whole modules and half of a third. The whole ones are
    // told and the rest is called cut. The names start at Velk8 because the request asks for block
    // 1.
    QTest::newRow("overview of block 1, two modules and a part")
        << kOverviewAnswer.left(9 + 25) << overviewPoll(1) << int(NoRows)
        << "overview Velk8-Velk15: Velk8 900 (0000), Velk9 1800 (0001); cut answer of 34 bytes";
    // 18 - 9 = 9 bytes, one short of a single module, so only the range asked for is told.
    QTest::newRow("overview without a whole module") << kOverviewAnswer.left(18) << overviewPoll(7) << int(NoRows)
                                                     << "overview Velk56-Velk63: cut answer of 18 bytes";

    const QByteArray sheet = sheetRead(2, 2, 0x2302);
    QTest::newRow("sheet read") << kSheetAnswer << sheet << int(ConfigRows) << "Velk2 Filling row 2 (0x2302) = 3000002";
    // The row comes from the list and the sheet from the request's tag, so without rows the sheet
    // is still named.
    QTest::newRow("sheet read, row unknown")
        << kSheetAnswer << sheet << int(NoRows) << "Velk2 Filling 0x2302 = 3000002";
    QTest::newRow("sheet read, negative")
        << wire("1704 0000 0007 02 04 04 FFFFFFFB") << sheet << int(ConfigRows) << "Velk2 Filling row 2 (0x2302) = -5";
    QTest::newRow("sheet read, cut") << kSheetAnswer.chopped(1) << sheet << int(ConfigRows)
                                     << "Velk2 Filling row 2 (0x2302): cut answer of 12 bytes";

    // The number of registers asked for decides how the answer is read: one as an unsigned word,
    // two as a signed 32-bit value.
    const QByteArray read16 = request(RequestTags::DialogTag, 2, dialogReadPdu(0x0200, DataKindCode::Integer16));
    const QByteArray read32 = request(RequestTags::DialogTag, 2, dialogReadPdu(0x0250, DataKindCode::Integer32));
    QTest::newRow("one register") << wire("1713 0000 0005 02 04 02 007B") << read16 << int(NoRows)
                                  << "Velk2 0x0200 = 123";
    QTest::newRow("one register is unsigned")
        << wire("1713 0000 0005 02 04 02 FFFB") << read16 << int(NoRows) << "Velk2 0x0200 = 65531";
    QTest::newRow("two registers, high word first")
        << wire("1713 0000 0007 02 04 04 FFFFFFFB") << read32 << int(NoRows) << "Velk2 0x0250 = -5";
    // The four bytes differ, so swapped words or bytes would give another number than 0x01020304 =
    // 16909060.
    QTest::newRow("two registers, byte order")
        << wire("1713 0000 0007 02 04 04 01020304") << read32 << int(NoRows) << "Velk2 0x0250 = 16909060";
    // The request asked for two registers, so the one that came is not told as a 16-bit value; the
    // answer counts as cut.
    QTest::newRow("two registers asked, one came")
        << wire("1713 0000 0005 02 04 02 FFFB") << read32 << int(NoRows) << "Velk2 0x0250: cut answer of 11 bytes";
    // From three registers on, each word is told on its own and without a sign.
    QTest::newRow("three registers") << wire("1713 0000 0009 02 03 06 0001 0002 FFFF")
                                     << wire("1713 0000 0006 02 03 0200 0003") << int(NoRows)
                                     << "Velk2 0x0200, 3 registers = 1, 2, 65535";
    // An answer with another function is not decoded, even though its data would fit. The
    // request's text comes first, then the function that came.
    QTest::newRow("read answered by another function") << wire("1713 0000 0005 02 03 02 007B") << read16 << int(NoRows)
                                                       << "read Velk2 0x0200, 1 register: answered with function 0x03";

    const QByteArray write16 = dialogWrite16(0x0200, 123);
    // A 16-bit write is echoed whole, register and value, and both are compared. If either
    // differs, the text shows what came back instead.
    QTest::newRow("16-bit echo") << wire("1713 0000 0006 02 06 0200 007B") << write16 << int(NoRows)
                                 << "write Velk2 0x0200 = 123 → echo";
    QTest::newRow("16-bit echo of another value") << wire("1713 0000 0006 02 06 0200 007C") << write16 << int(NoRows)
                                                  << "write Velk2 0x0200 = 123 → echo differs (0x0200 = 124)";
    QTest::newRow("16-bit echo of another register") << wire("1713 0000 0006 02 06 0201 007B") << write16 << int(NoRows)
                                                     << "write Velk2 0x0200 = 123 → echo differs (0x0201 = 123)";
    QTest::newRow("16-bit echo, cut") << wire("1713 0000 0006 02 06 0200 00") << write16 << int(NoRows)
                                      << "write Velk2 0x0200 = 123 → cut echo of 11 bytes";
    QTest::newRow("selector echo") << wire("1712 0000 0006 02 06 2067 0002")
                                   << request(RequestTags::SelectorTag, 2, selectorWritePdu(2)) << int(NoRows)
                                   << "select Velk2 bank 3 (0x2067 = 2) → echo";

    const QByteArray write32 = paramWrite(2, 0x2302, 3000002);
    QTest::newRow("32-bit echo") << kWrite32Echo << write32 << int(ConfigRows)
                                 << "write Velk2 Filling row 2 (0x2302) = 3000002 → echo";
    // The echo carries no value, so only the register and the number of registers can differ, and
    // both are told.
    QTest::newRow("32-bit echo of one register")
        << wire("1799 0000 0006 02 10 2302 0001") << write32 << int(ConfigRows)
        << "write Velk2 Filling row 2 (0x2302) = 3000002 → echo differs (0x2302, 1 register)";
    QTest::newRow("32-bit echo of another register")
        << wire("1799 0000 0006 02 10 2304 0002") << write32 << int(NoRows)
        << "write Velk2 0x2302 = 3000002 → echo differs (0x2304, 2 registers)";
    QTest::newRow("32-bit echo, cut") << kWrite32Echo.left(10) << write32 << int(NoRows)
                                      << "write Velk2 0x2302 = 3000002 → cut echo of 10 bytes";
    // A read's function does not confirm a write, so the text speaks of no echo.
    QTest::newRow("write answered by a read") << wire("1799 0000 0007 02 04 04 002DC6C2") << write32 << int(NoRows)
                                              << "write Velk2 0x2302 = 3000002: answered with function 0x04";

    // An empty request stands for an answer that matches none. The tag is told in decimal, 0x13 as
    // 19, and the counter in hex, as they come from the second and the first byte.
    QTest::newRow("no request") << wire("2313 0000 0005 02 04 02 007B") << QByteArray() << int(ConfigRows)
                                << "answers no request (tag 19, counter 0x23)";
    QTest::newRow("no request, the poll tag")
        << kLiveAnswer << QByteArray() << int(ConfigRows) << "answers no request (tag 1, counter 0x17)";
    // A single byte has no tag yet, so the length is told instead.
    QTest::newRow("no request, one byte")
        << wire("23") << QByteArray() << int(ConfigRows) << "frame of 1 byte, too short";
    // With a request at hand, even an empty answer is told as that request's cut answer, not as a
    // frame that is too short.
    QTest::newRow("empty answer") << QByteArray() << live << int(NoRows) << "Velk3 live: cut answer of 0 bytes";
    // The protocol is checked before the data, so the weights are not told although the frame is
    // otherwise a good live answer.
    QTest::newRow("another protocol") << wire("1701 1234 000D FF 04 0A 00003039 FFFFFFFE 00A0") << live << int(NoRows)
                                      << "frame of 19 bytes, not Modbus/TCP (protocol 0x1234)";
    QTest::newRow("answer to another function")
        << wire("1713 0000 0004 02 2B 0E 01") << wire("1713 0000 0005 02 2B 0E 01 00") << int(NoRows)
        << "function 0x2B to Velk2: answer of 10 bytes";
    // A cut request does not say what was asked, so the answer is given by its length alone, after
    // the request's own text.
    QTest::newRow("answer to a cut request") << kLiveAnswer << live.left(10) << int(NoRows)
                                             << "function 0x04 to unit 255, too short (10 bytes): answer of 19 bytes";
}

void TestFrameDescription::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, request);
    QFETCH(int, rows);
    QFETCH(QString, text);
    QCOMPARE(describeAnswer(answer, request, rowsFor(rows)), text);
}

void TestFrameDescription::exceptions_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("text");

    const QByteArray live = livePoll(3);
    const QString poll = QStringLiteral("poll Velk3 live: ");
    // Codes with words and codes without: 7, 12 and 255 have none and are told by their number
    // alone.
    const struct
    {
        int code;
        const char *words;
    } named[] = {
        {1, "exception 1: illegal function"},
        {2, "exception 2: illegal data address"},
        {3, "exception 3: illegal data value"},
        {4, "exception 4: server device failure"},
        {5, "exception 5: acknowledge"},
        {6, "exception 6: server device busy"},
        {7, "exception 7"},
        {8, "exception 8: memory parity error"},
        {10, "exception 10: gateway path unavailable"},
        {11, "exception 11: gateway target failed to respond"},
        {12, "exception 12"},
        {255, "exception 255"},
    };
    for (const auto &row : named) {
        // An exception answer sets the top bit of the function, so 0x04 becomes 0x84. The code is
        // added as the ninth byte.
        QByteArray answer = wire("1701 0000 0003 FF 84");
        // 255 may be negative as a char, so the text comes out right only if the code is read back
        // as an unsigned byte.
        answer.append(char(row.code));
        QTest::addRow("code %d", row.code) << answer << live << poll + QLatin1String(row.words);
    }

    // The request's own line comes first, whatever it asked.
    QTest::newRow("to a sheet read") << wire("1704 0000 0003 02 84 02") << sheetRead(2, 2, 0x2302)
                                     << "read Velk2 Filling row 2 (0x2302): exception 2: illegal data address";
    QTest::newRow("to a 32-bit write") << wire("1799 0000 0003 02 90 03") << paramWrite(2, 0x2302, 7)
                                       << "write Velk2 Filling row 2 (0x2302) = 7: exception 3: illegal data value";
    QTest::newRow("to a selector write") << wire("1712 0000 0003 02 86 06")
                                         << request(RequestTags::SelectorTag, 2, selectorWritePdu(1))
                                         << "select Velk2 bank 2 (0x2067 = 1): exception 6: server device busy";
    QTest::newRow("to an overview poll")
        << wire("1701 0000 0003 FF 84 0B") << overviewPoll(2)
        << "poll Velk16-Velk23 overview: exception 11: gateway target failed to respond";
    QTest::newRow("to another function") << wire("1713 0000 0003 02 AB 01") << wire("1713 0000 0005 02 2B 0E 01 00")
                                         << "function 0x2B to Velk2: exception 1: illegal function";
    // The frame ends after the function. It is still known as an exception by the top bit, and the
    // text says that the code is absent.
    QTest::newRow("without its code") << wire("1701 0000 0002 FF 84") << live
                                      << "poll Velk3 live: exception answer without its code";
}

void TestFrameDescription::exceptions()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, request);
    QFETCH(QString, text);
    QCOMPARE(describeAnswer(answer, request, rowsFor(ConfigRows)), text);
}

// Whole pairs of request and answer, one for each shape that is decoded differently; the test cuts
// them itself.
void TestFrameDescription::prefixes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("live poll") << kLiveAnswer << livePoll(3);
    QTest::newRow("overview poll") << kOverviewAnswer << overviewPoll(0);
    QTest::newRow("sheet read") << kSheetAnswer << sheetRead(2, 2, 0x2302);
    QTest::newRow("32-bit write") << kWrite32Echo << paramWrite(2, 0x2302, 3000002);
    QTest::newRow("selector write") << wire("1712 0000 0006 02 06 2067 0002")
                                    << request(RequestTags::SelectorTag, 2, selectorWritePdu(2));
    QTest::newRow("16-bit write") << wire("1713 0000 0006 02 06 0200 007B") << dialogWrite16(0x0200, 123);
    QTest::newRow("two-register read") << wire("1713 0000 0007 02 04 04 FFFFFFFB")
                                       << request(RequestTags::DialogTag, 2,
                                                  dialogReadPdu(0x0250, DataKindCode::Integer32));
    QTest::newRow("three-register read") << wire("1713 0000 0009 02 03 06 0001 0002 FFFF")
                                         << wire("1713 0000 0006 02 03 0200 0003");
    QTest::newRow("exception") << wire("1704 0000 0003 02 84 02") << sheetRead(2, 2, 0x2302);
}

void TestFrameDescription::prefixes()
{
    // A frame that ends early is still told in a line, and never as the
    // whole frame would be: every byte of these frames carries something.
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, request);
    const ParameterList rows = rowsFor(ConfigRows);
    // The texts of the whole frames are the reference: a shorter frame must not be told in the
    // same words.
    const QString wholeRequest = describeRequest(request, rows);
    const QString wholeAnswer = describeAnswer(answer, request, rows);
    // Each length from 0 up to one byte short of the whole is tried.
    for (int n = 0; n < request.size(); ++n) {
        const QByteArray where = QByteArrayLiteral("request of ") + QByteArray::number(n) + " bytes";
        const Prefix kept(request, n, false);
        const Prefix flipped(request, n, true);
        const QString text = describeRequest(kept.bytes, rows);
        QVERIFY2(!text.isEmpty() && text != wholeRequest, where.constData());
        // The two prefixes hold the same bytes and differ only behind their end, so different
        // texts would mean that something past the end was read.
        QVERIFY2(describeRequest(flipped.bytes, rows) == text, where.constData());
        // The cut request is also used to explain a whole answer, as the answer's text is built on
        // the fields of the request.
        const QString answered = describeAnswer(answer, kept.bytes, rows);
        QVERIFY2(!answered.isEmpty() && answered == describeAnswer(answer, flipped.bytes, rows), where.constData());
    }
    for (int n = 0; n < answer.size(); ++n) {
        const QByteArray where = QByteArrayLiteral("answer of ") + QByteArray::number(n) + " bytes";
        const Prefix kept(answer, n, false);
        const Prefix flipped(answer, n, true);
        const QString text = describeAnswer(kept.bytes, request, rows);
        QVERIFY2(!text.isEmpty() && text != wholeAnswer, where.constData());
        QVERIFY2(describeAnswer(flipped.bytes, request, rows) == text, where.constData());
        // The same cut answer without a request takes another path, the one that tells tag and
        // counter, and must keep to its length as well.
        const QString unasked = describeAnswer(kept.bytes, QByteArray(), rows);
        QVERIFY2(!unasked.isEmpty() && unasked == describeAnswer(flipped.bytes, QByteArray(), rows), where.constData());
    }
}

void TestFrameDescription::arbitraryBytes()
{
    // Whatever arrives, every field read lies within the frame. The header is
    // kept plausible now and then so that the function-specific paths see
    // noise too; a fixed seed keeps a failure repeatable.
    QRandomGenerator random(20240611);
    const ParameterList rows = rowsFor(ConfigRows);
    const quint8 functions[] = {0x03, 0x04, 0x06, 0x10, 0x84, 0x90, 0x2B};
    for (int i = 0; i < 5000; ++i) {
        // The lengths, 0 to 23 bytes here and 0 to 99 for the answer, reach from empty frames to
        // more than a whole overview answer of 89 bytes.
        QByteArray request(random.bounded(24), '\0');
        QByteArray answer(random.bounded(100), '\0');
        // The loop goes over pointers, so the two frames themselves are filled and not copies.
        for (QByteArray *frame : {&request, &answer}) {
            for (char &byte : *frame)
                byte = char(random.bounded(256));
            // About half of the frames that reach the function byte get protocol 0, a tag from 1
            // to 19 and a listed function. The size check keeps index 7 within the frame.
            if (random.bounded(2) == 0 && frame->size() > 7) {
                (*frame)[2] = 0;
                (*frame)[3] = 0;
                (*frame)[1] = char(random.bounded(1, 20));
                (*frame)[7] = char(functions[random.bounded(int(std::size(functions)))]);
            }
        }
        // Noise has no expected wording. The checks ask only that both calls return and give some
        // text.
        QVERIFY(!describeRequest(request, rows).isEmpty());
        QVERIFY(!describeAnswer(answer, request, rows).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestFrameDescription)
#include "tst_framedescription.moc"
