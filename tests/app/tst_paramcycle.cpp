// QLabel first: the fixture reads a status panel's text.
#include <QLabel>

#include "app/mainform.h"
#include "link/modbusunit.h"
#include "params/paramentry.h"
#include "params/paramlogic.h"
#include "params/params.h"
#include "params/paramsheet.h"
#include "platform/taggedtimer.h"
#include "support/appfixture.h"
#include "views/velkfunc.h"
#include "views/velkpanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
constexpr int kWait = 10000;
// Positions of the sheets in the pages. A sheet's tag on the wire is its position plus 2, so
// Filling has tag 4. The register bases follow no such rule: Trigger, at position 1, starts at
// 0x2400 and Filling, at position 2, at 0x2300.
constexpr int kStandard = 0;
constexpr int kTrigger = 1;
constexpr int kFilling = 2;
constexpr int kMassFlow = 3;

// An item's place in its sheet decides its register, two registers to an item: 'Gain' is the
// fourth of Trigger and so lies at 0x2400 + 2 * 3 = 0x2406. Mass Flow is left out on purpose of
// the tests that need a sheet without rows.
const QByteArray kConfig = "Sheet Standard\n"
                           "item 'S1'\n"
                           "item 'S2'\n"
                           "\n"
                           "Sheet Trigger\n"
                           "item 'T1'\n"
                           "item 'T2'\n"
                           "item 'T3'\n"
                           "item 'Gain'\n"
                           "\n"
                           "Sheet Filling\n"
                           "item 'F1'\n"
                           "item 'F2'\n"
                           "item 'F3'\n";

// Everything the program sent except polls, which the stopped clock may have
// let out before the test took over.
QList<QByteArray> traffic(const LoopbackGateway &gateway)
{
    // The second byte of a frame is the tag of its sender, and 1 marks a poll. A frame too short
    // to have a tag is kept, so that it upsets the counts instead of vanishing.
    QList<QByteArray> out;
    const QList<QByteArray> frames = gateway.frames();
    for (const QByteArray &frame : frames) {
        if (frame.size() < 2 || quint8(frame.at(1)) != 1)
            out.append(frame);
    }
    return out;
}

QByteArray valueAnswer(const QByteArray &request, const char *hex)
{
    // Function 4, a byte count of 4 and the value, so hex has to be eight digits. The header is
    // made from the request, which gives the answer the counter and tag that the program matches
    // it by.
    return LoopbackGateway::answer(request, QByteArray::fromHex("0404") + QByteArray::fromHex(hex));
}

QByteArray exceptionAnswer(const QByteArray &request)
{
    // Function 4 with its top bit set, followed by exception code 2.
    return LoopbackGateway::answer(request, QByteArray::fromHex("8402"));
}

// A read as it must leave: tag, unit and PDU; the counter is the link's.
QByteArray expectedRead(const QByteArray &sent, int tag, int unit, const char *pduHex)
{
    // The first byte, the link's counter, is copied from the sent frame because a test cannot know
    // it beforehand. An empty frame gives 0 here, so the comparison fails without reading past its
    // end. The length of 6 is the unit byte plus a PDU of five bytes, which is what pduHex has to
    // hold.
    QByteArray frame = QByteArray(1, sent.isEmpty() ? '\0' : sent.at(0));
    frame.append(char(tag));
    frame.append(QByteArray::fromHex("00000006"));
    frame.append(char(unit));
    frame.append(QByteArray::fromHex(pduHex));
    return frame;
}

TParamEntry *entryOf(TMainForm &f, int sheet, int index)
{
    return f.Params->SheetAt(sheet)->Entries.at(index);
}

QString rowText(TMainForm &f, int sheet, int index)
{
    return entryOf(f, sheet, index)->ValueEdit->text();
}

// Tells whether the program has dealt with a received frame, which is how the tests wait for an
// answer that must change nothing. It searches the whole log, so it proves nothing for a frame
// whose exact bytes were received before.
bool logged(TMainForm &f, const QByteArray &frame)
{
    // The log shows a pass's lines once the pass is over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return f.Memo1->toPlainText().contains(QStringLiteral("R<-  ") + TMainForm::HexDump(frame));
}

void clickRead(TMainForm &f, int sheet)
{
    f.Params->SheetAt(sheet)->ReadButton->click();
}

void selectModule(int module)
{
    // The selected index is also the unit number that later reads and writes carry.
    Velkfunc->LivePanel->ModuleSelector->setCurrentIndex(module);
}
} // namespace

// The parameter cycle against a loopback gateway. The poll clock is stopped so
// that only our own requests go out, and the retry clock is slowed down so that
// only the ticks the test gives happen, however slow the machine.
class TestParamCycle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsEverySheetEntryInTurn_data();
    void readsEverySheetEntryInTurn();
    void exceptionEmptiesRowAndMovesOn();
    void silentModuleGivesUpAtThirdTick_data();
    void silentModuleGivesUpAtThirdTick();
    void readWithoutConnectionIsRetried();
    void setQueuesWrite_data();
    void setQueuesWrite();
    void setRejectsText_data();
    void setRejectsText();
    void setDuringCycleDelaysNextRead();
    void duplicateAnswerDoesNotShiftRows_data();
    void duplicateAnswerDoesNotShiftRows();
    void readAgainIgnoresLateAnswers_data();
    void readAgainIgnoresLateAnswers();
    void otherSendersAreIgnored();

private:
    // To be called once the form exists and before the first read. From then on a retry happens
    // only when a test calls NextParamRead with ParamTimer as the sender.
    static void takeOver(TMainForm &f)
    {
        f.PollTimer->stop();
        // The program's own interval is checked before it is overwritten below, as no later check
        // could see it.
        QCOMPARE(f.ParamTimer->interval(), 2000);
        QVERIFY(!f.ParamTimer->isActive());
        // Precise, so that its remaining time is kept to the millisecond.
        f.ParamTimer->setTimerType(Qt::PreciseTimer);
        // An hour, far longer than a test's waits, so the clock never ticks by itself but still
        // counts as active.
        f.ParamTimer->setInterval(3600 * 1000);
    }
};

void TestParamCycle::readsEverySheetEntryInTurn_data()
{
    QTest::addColumn<bool>("pollEnabled");
    QTest::newRow("polling resumes") << true;
    QTest::newRow("polling stays off") << false;
}

// Follows one undisturbed cycle over three rows: the click sends the first read, each answer fills
// its row and sends the next read, and the last answer ends the cycle. PollEnabled decides whether
// the poll clock starts again at that end.
void TestParamCycle::readsEverySheetEntryInTurn()
{
    QFETCH(bool, pollEnabled);
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);
    f.PollEnabled = pollEnabled;
    selectModule(5);

    clickRead(f, kFilling);
    // The cursor holds the tag in its top byte and the register to read below it: tag 4, register
    // 0x2300.
    QCOMPARE(f.ParamCursor, quint32(0x04002300));
    QVERIFY(f.ParamTimer->isActive());
    QVERIFY(!f.PollTimer->isActive());

    // Function 4, register, count of 2. The registers rise by 2 because each value fills a pair of
    // them.
    const char *pdus[] = {"0423000002", "0423020002", "0423040002"};
    // The values are signed 32-bit numbers with the high byte first: 0x100 is 256, 0x1F4 is 500
    // and 0xFFFFFFFE is -2.
    const char *values[] = {"00000100", "000001F4", "FFFFFFFE"};
    const QStringList shown = {"256", "500", "-2"};
    for (int k = 0; k < 3; ++k) {
        // One read outstanding at a time: the next leaves only on the answer.
        QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), k + 1, kWait);
        const QByteArray request = traffic(app.gateway).at(k);
        QCOMPARE(request.toHex(), expectedRead(request, 4, 5, pdus[k]).toHex());
        // The counter of the outstanding read is remembered, so that its answer can be told from
        // older ones.
        QCOMPARE(f.ParamReadCounter, int(quint8(request.at(0))));
        QCOMPARE(f.ParamCursor, quint32(0x04002300 + 2 * k));
        QVERIFY(rowText(f, kFilling, k).isEmpty());

        app.gateway.send(valueAnswer(request, values[k]));
        QTRY_COMPARE_WITH_TIMEOUT(rowText(f, kFilling, k), shown.at(k), kWait);
        QCOMPARE(f.ParamRetries, quint32(0));
    }

    QCOMPARE(f.ParamCursor, quint32(0));
    // -1 stands for no outstanding read; a counter is one byte, 0 to 255, so no answer can match
    // it.
    QCOMPARE(f.ParamReadCounter, -1);
    QVERIFY(!f.ParamTimer->isActive());
    QCOMPARE(f.PollTimer->isActive(), pollEnabled);
    QCOMPARE(traffic(app.gateway).size(), 3);
    // Other sheets were not touched.
    QVERIFY(rowText(f, kTrigger, 0).isEmpty());
}

// An exception counts as an answer: the row ends up empty and marked as having no value, and the
// cycle goes on to the next row without a retry.
void TestParamCycle::exceptionEmptiesRowAndMovesOn()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);
    selectModule(2);

    clickRead(f, kFilling);
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 1, kWait);
    app.gateway.send(valueAnswer(traffic(app.gateway).at(0), "00000007"));
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 2, kWait);

    const QByteArray second = traffic(app.gateway).at(1);
    const QByteArray exception = exceptionAnswer(second);
    // Seven bytes of header and two of PDU, the shortest answer that the cycle has to understand.
    QCOMPARE(exception.size(), 9);
    app.gateway.send(exception);
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 3, kWait);

    const TParamEntry *row = entryOf(f, kFilling, 1);
    QVERIFY(row->ValueEdit->text().isEmpty());
    QVERIFY(row->showsNoValue());
    // The row without a value takes the palette's button colour.
    QCOMPARE(row->valueColour(), row->palette().color(QPalette::Button));
    QCOMPARE(rowText(f, kFilling, 0), QStringLiteral("7"));
    const QByteArray third = traffic(app.gateway).at(2);
    // The third read, at 0x2304, shows that the refused register is not asked for again.
    QCOMPARE(third.toHex(), expectedRead(third, 4, 2, "0423040002").toHex());
    QCOMPARE(f.ParamRetries, quint32(0));
}

void TestParamCycle::silentModuleGivesUpAtThirdTick_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QByteArray>("pdu");
    QTest::newRow("Filling") << kFilling << QByteArray("0423000002");
    // No rows: the base is read all the same, and no answer can match.
    QTest::newRow("Mass Flow, no rows") << kMassFlow << QByteArray("0425000002");
}

// The click sends the first read and the first two ticks repeat it, which makes three reads in
// all. The third tick sends nothing, ends the cycle and lets the polls go on.
void TestParamCycle::silentModuleGivesUpAtThirdTick()
{
    QFETCH(int, sheet);
    QFETCH(QByteArray, pdu);
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);
    f.PollEnabled = true;
    selectModule(1);
    const int tag = sheet + 2;

    clickRead(f, sheet);
    for (quint32 tick = 1; tick <= 2; ++tick) {
        // The read has to be out before the next tick is given, otherwise the ticks would outrun
        // the link and the count of reads would mean nothing.
        QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), int(tick), kWait);
        if (sheet == kMassFlow) {
            // An answer to a read for no row is no answer at all.
            const QByteArray answer = valueAnswer(traffic(app.gateway).last(), "00000001");
            app.gateway.send(answer);
            QTRY_VERIFY_WITH_TIMEOUT(logged(f, answer), kWait);
        }
        f.NextParamRead(f.ParamTimer);
        QCOMPARE(f.ParamRetries, tick);
        QVERIFY(f.ParamTimer->isActive());
        QVERIFY(!f.PollTimer->isActive());
    }
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 3, kWait);
    // All three ask for the first register, since an unanswered read never moves the cursor.
    for (const QByteArray &request : traffic(app.gateway))
        QCOMPARE(request.toHex(), expectedRead(request, tag, 1, pdu.constData()).toHex());

    // The link's counter moves with every frame it builds, so an unchanged value shows that the
    // last tick built none. Counting the traffic could miss a frame still on its way.
    const quint8 counter = ModBus->transactionCounter();
    f.NextParamRead(f.ParamTimer);
    QCOMPARE(ModBus->transactionCounter(), counter); // nothing more was built
    // Giving up leaves the retry count at 3; it is the cursor that says the cycle is over.
    QCOMPARE(f.ParamRetries, quint32(3));
    QCOMPARE(f.ParamCursor, quint32(0));
    QVERIFY(!f.ParamTimer->isActive());
    QVERIFY(f.PollTimer->isActive());
    for (const QPointer<TParamEntry> &entry : f.Params->SheetAt(sheet)->Entries)
        QVERIFY(entry->ValueEdit->text().isEmpty());
}

// Without a connection the cycle keeps its cursor and its retry count works as usual, but no frame
// is built. Each of the three attempts leaves one 100 ms pause in the fixture's list, and the
// third tick gives up.
void TestParamCycle::readWithoutConnectionIsRetried()
{
    AppFixture app(kConfig, false); // no address: the link cannot connect
    QVERIFY(app.create());
    TMainForm &f = *app.form;
    f.show();
    takeOver(f);
    f.edbxIpAddr->clear();
    const quint8 counter = ModBus->transactionCounter();
    app.pauses.clear();

    clickRead(f, kStandard);
    // Nothing was built, so no answer can be taken for this read.
    QCOMPARE(f.ParamReadCounter, -1);
    QCOMPARE(app.pauses, QList<int>{100});
    f.NextParamRead(f.ParamTimer);
    f.NextParamRead(f.ParamTimer);
    QCOMPARE(app.pauses, (QList<int>{100, 100, 100}));
    QCOMPARE(f.ParamCursor, quint32(0x02002100));
    QCOMPARE(f.ParamReadCounter, -1);
    // A well-formed answer for this very row: counter 0, tag 2, unit 5, value 255. It has to be
    // refused all the same, because no read is outstanding.
    QVERIFY(!f.Params->ShowResponse(QByteArray::fromHex("000200000007050404000000FF"), f.ParamCursor,
                                    f.ParamReadCounter));
    f.NextParamRead(f.ParamTimer);
    QCOMPARE(f.ParamCursor, quint32(0));
    QVERIFY(!f.ParamTimer->isActive());
    QCOMPARE(ModBus->transactionCounter(), counter);
}

void TestParamCycle::setQueuesWrite_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("pdu");

    // Function 0x10, register 0x2402, two registers, four bytes, then the value. The second row of
    // Trigger gives 0x2400 + 2 * 1.
    QTest::newRow("-2 on Trigger 2") << kTrigger << 1 << 0 << "-2"
                                     << QByteArray::fromHex("1024020002" "04FFFFFFFE");
    QTest::newRow("$10 is 16") << kStandard << 0 << 7 << "$10"
                               << QByteArray::fromHex("1021000002" "0400000010");
    // In hexadecimal the full 32 bits are accepted as a pattern, although the same number written
    // in decimal, 2147483648, is refused by the test below.
    QTest::newRow("0x pattern") << kFilling << 2 << 63 << "0x80000000"
                                << QByteArray::fromHex("1023040002" "0480000000");
    // Blanks in front and a plus sign are accepted, with the largest signed value, 0x7FFFFFFF.
    QTest::newRow("leading blanks") << kTrigger << 3 << 5 << "  +2147483647"
                                    << QByteArray::fromHex("1024060002" "047FFFFFFF");
}

void TestParamCycle::setQueuesWrite()
{
    QFETCH(int, sheet);
    QFETCH(int, index);
    QFETCH(int, module);
    QFETCH(QString, text);
    QFETCH(QByteArray, pdu);
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);
    selectModule(module);
    TParamEntry *entry = entryOf(f, sheet, index);

    QTest::keyClicks(entry->ValueEdit, text);
    entry->SetButton->click();

    QVERIFY(app.boxes.isEmpty());
    // Looked at straight after the click, with no return to the event loop, so the frame is still
    // in the queue. A wait put in between could let the link send it.
    QCOMPARE(ModBus->sendQueue().size(), 1);
    const QByteArray frame = ModBus->sendQueue().first();
    // Writes carry the tag 153, which keeps them apart from polls and from the reads of the
    // sheets.
    QCOMPARE(quint8(frame.at(1)), quint8(153));
    QCOMPARE(int(quint8(frame.at(6))), module);
    QCOMPARE(frame.mid(7).toHex(), pdu.toHex());
    // The length covers the unit byte as well: 10 bytes of PDU make 11.
    QCOMPARE(int(quint8(frame.at(5))), int(pdu.size()) + 1);
    QVERIFY(!entry->SetButton->isEnabled());
    // A write starts no cycle and leaves the polls alone.
    QCOMPARE(f.ParamCursor, quint32(0));
    QVERIFY(!f.ParamTimer->isActive());
}

void TestParamCycle::setRejectsText_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boxText");

    // The box names the item and its row counted from 1, parted by a carriage return: 'Gain' has
    // index 3 and is reported as 4.
    QTest::newRow("abc on Gain") << kTrigger << 3 << "abc" << "Gain\r4";
    // One more than the largest signed 32-bit value, 2147483647.
    QTest::newRow("too large") << kFilling << 0 << "2147483648" << "F1\r1";
    // Blanks are accepted in front of a number but not behind it.
    QTest::newRow("trailing blank") << kStandard << 1 << "12 " << "S2\r2";
}

void TestParamCycle::setRejectsText()
{
    QFETCH(int, sheet);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, boxText);
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);
    TParamEntry *entry = entryOf(f, sheet, index);

    QTest::keyClicks(entry->ValueEdit, text);
    entry->SetButton->click();

    QCOMPARE(app.boxes.size(), 1);
    QCOMPARE(app.boxes.first().caption, QStringLiteral("SetButtonClick"));
    QCOMPARE(app.boxes.first().text, boxText);
    QVERIFY(ModBus->sendQueue().isEmpty());
    // The refused text stays in the field while the button goes off, just as it does after an
    // accepted write.
    QCOMPARE(entry->ValueEdit->text(), text);
    QVERIFY(!entry->SetButton->isEnabled());
}

// A write queued during a cycle takes the turn of the next read. The cursor has then moved on to a
// row whose read was never sent, and only the next tick sends it.
void TestParamCycle::setDuringCycleDelaysNextRead()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);
    selectModule(3);

    clickRead(f, kFilling);
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 1, kWait);
    const QByteArray first = traffic(app.gateway).at(0);

    TParamEntry *trigger2 = entryOf(f, kTrigger, 1);
    QTest::keyClicks(trigger2->ValueEdit, "-2");
    trigger2->SetButton->click();
    QCOMPARE(ModBus->sendQueue().size(), 1);

    // The answer moves the cycle on, but the link lets the write go instead.
    app.gateway.send(valueAnswer(first, "00000009"));
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 2, kWait);
    QCOMPARE(quint8(traffic(app.gateway).at(1).at(1)), quint8(153));
    QCOMPARE(rowText(f, kFilling, 0), QStringLiteral("9"));
    QCOMPARE(f.ParamCursor, quint32(0x04002302));
    // No read is outstanding now, although the cursor already points at the second row.
    QCOMPARE(f.ParamReadCounter, -1);
    QVERIFY(ModBus->sendQueue().isEmpty());

    // The same answer again must not be taken for the row whose read never left.
    const QByteArray again = valueAnswer(first, "00000009");
    // The repeated answer has the same bytes as the first, so the log would seem to hold it at
    // once; the receive count shows when it has really arrived.
    const int rxBefore = f.RxCount;
    app.gateway.send(again);
    QTRY_COMPARE_WITH_TIMEOUT(f.RxCount, rxBefore + 1, kWait);
    QCOMPARE(f.ParamCursor, quint32(0x04002302));
    QVERIFY(rowText(f, kFilling, 1).isEmpty());

    f.NextParamRead(f.ParamTimer);
    // The read that never left costs one retry, and the answer to it sets the count back to 0.
    QCOMPARE(f.ParamRetries, quint32(1));
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 3, kWait);
    const QByteArray second = traffic(app.gateway).at(2);
    QCOMPARE(second.toHex(), expectedRead(second, 4, 3, "0423020002").toHex());
    QCOMPARE(f.ParamReadCounter, int(quint8(second.at(0))));

    app.gateway.send(valueAnswer(second, "0000000A"));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(f, kFilling, 1), QStringLiteral("10"), kWait);
    QCOMPARE(f.ParamRetries, quint32(0));
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 4, kWait);
}

void TestParamCycle::duplicateAnswerDoesNotShiftRows_data()
{
    QTest::addColumn<bool>("newerFirst");
    QTest::newRow("answers in order") << false;
    QTest::newRow("answers crossed") << true;
}

// A slow module gets the first row's read twice and answers both. Whichever answer comes first,
// the row is filled once and the cursor moves by one row only.
void TestParamCycle::duplicateAnswerDoesNotShiftRows()
{
    QFETCH(bool, newerFirst);
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);

    clickRead(f, kFilling);
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 1, kWait);
    f.NextParamRead(f.ParamTimer); // the slow module's read goes out again
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 2, kWait);
    const QByteArray older = traffic(app.gateway).at(0);
    const QByteArray newer = traffic(app.gateway).at(1);
    // The two reads differ in nothing but the counter in their first byte, so the tag, unit and
    // register cannot tell their answers apart.
    QCOMPARE(newer.mid(1).toHex(), older.mid(1).toHex());
    QVERIFY(newer.at(0) != older.at(0));

    // Now the module answers both.
    const QByteArray a = valueAnswer(newerFirst ? newer : older, "0000000B");
    const QByteArray b = valueAnswer(newerFirst ? older : newer, "0000000B");
    app.gateway.send(a);
    // The first answer has to be dealt with before the second is sent, or the order under test
    // would not be certain.
    QTRY_VERIFY_WITH_TIMEOUT(logged(f, a), kWait);
    app.gateway.send(b);
    QTRY_VERIFY_WITH_TIMEOUT(logged(f, b), kWait);

    QCOMPARE(rowText(f, kFilling, 0), QStringLiteral("11"));
    QVERIFY(rowText(f, kFilling, 1).isEmpty());
    QCOMPARE(f.ParamCursor, quint32(0x04002302));

    // A single read for the second row goes out, not one for each answer.
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 3, kWait);
    const QByteArray second = traffic(app.gateway).at(2);
    QCOMPARE(second.toHex(), expectedRead(second, 4, 0, "0423020002").toHex());
    app.gateway.send(valueAnswer(second, "00000016"));
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 4, kWait);
    const QByteArray third = traffic(app.gateway).at(3);
    QCOMPARE(third.toHex(), expectedRead(third, 4, 0, "0423040002").toHex());
    app.gateway.send(valueAnswer(third, "00000021"));
    QTRY_COMPARE_WITH_TIMEOUT(f.ParamCursor, quint32(0), kWait);

    const QStringList rows = {rowText(f, kFilling, 0), rowText(f, kFilling, 1),
                              rowText(f, kFilling, 2)};
    // Distinct values, 0x0B, 0x16 and 0x21, make a shift by one row visible.
    QCOMPARE(rows, (QStringList{"11", "22", "33"}));
}

void TestParamCycle::readAgainIgnoresLateAnswers_data()
{
    QTest::addColumn<int>("second");
    QTest::newRow("another sheet") << kTrigger;
    QTest::newRow("the same sheet") << kFilling;
}

// A second click on a read button drops the running cycle and starts at the first row of the
// chosen sheet. An answer to the dropped read may still come, and must not reach the new cycle.
void TestParamCycle::readAgainIgnoresLateAnswers()
{
    QFETCH(int, second);
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);

    clickRead(f, kFilling);
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 1, kWait);
    app.gateway.send(valueAnswer(traffic(app.gateway).at(0), "00000001"));
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 2, kWait);
    const QByteArray abandoned = traffic(app.gateway).at(1); // Filling, row 2

    // The retry clock runs on in its rhythm: a restart would push its next
    // tick out again. Let it run a little first, so that a restart shows.
    QTRY_VERIFY_WITH_TIMEOUT(f.ParamTimer->remainingTime() < f.ParamTimer->interval(), kWait);
    const int remainingBefore = f.ParamTimer->remainingTime();
    clickRead(f, second);
    QVERIFY(f.ParamTimer->isActive());
    // A restarted clock would be back near its full 3600000 ms, above the time noted before the
    // click.
    QVERIFY2(f.ParamTimer->remainingTime() <= remainingBefore,
             qPrintable(QStringLiteral("%1 > %2").arg(f.ParamTimer->remainingTime()).arg(remainingBefore)));
    QCOMPARE(f.ParamRetries, quint32(0));
    // With the same sheet this row held "1" from the first cycle, so the click has emptied it.
    QVERIFY(rowText(f, second, 0).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 3, kWait);
    const QByteArray fresh = traffic(app.gateway).at(2);
    const char *pdu = second == kTrigger ? "0424000002" : "0423000002";
    QCOMPARE(fresh.toHex(), expectedRead(fresh, second + 2, 0, pdu).toHex());

    // With the same sheet even the tag and unit of this answer fit the new cycle; its older
    // counter is what gives it away. Its value, 0x63, would show as 99.
    const QByteArray late = valueAnswer(abandoned, "00000063");
    app.gateway.send(late);
    QTRY_VERIFY_WITH_TIMEOUT(logged(f, late), kWait);
    QVERIFY(rowText(f, second, 0).isEmpty());
    // Still at the first row, so the late answer did not move the cycle on either.
    QCOMPARE(f.ParamCursor, paramCursorStart(second + 2));

    app.gateway.send(valueAnswer(fresh, "00000005"));
    QTRY_COMPARE_WITH_TIMEOUT(rowText(f, second, 0), QStringLiteral("5"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 4, kWait);
}

// Both handlers act only for the right sender: ParamRequest for a sheet's read button,
// NextParamRead for ParamTimer. Other objects and null must change nothing.
void TestParamCycle::otherSendersAreIgnored()
{
    AppFixture app(kConfig);
    QVERIFY(app.createShownAndConnected());
    TMainForm &f = *app.form;
    takeOver(f);
    // The poll clock runs for this part, since a cycle started by mistake would stop it and so be
    // noticed.
    f.PollTimer->start();

    f.ParamRequest(nullptr);
    f.ParamRequest(f.PageControl1);
    f.ParamRequest(f.Params);
    QCOMPARE(f.ParamCursor, quint32(0));
    QVERIFY(f.PollTimer->isActive());
    QVERIFY(ModBus->sendQueue().isEmpty());
    f.PollTimer->stop();

    // A real cycle has to be running for the second part; without one, ticks from a wrong sender
    // would have nothing to disturb.
    clickRead(f, kStandard);
    QTRY_COMPARE_WITH_TIMEOUT(traffic(app.gateway).size(), 1, kWait);
    const quint8 counter = ModBus->transactionCounter();
    const int readCounter = f.ParamReadCounter;
    f.NextParamRead(nullptr);
    f.NextParamRead(f.PageControl1);
    QCOMPARE(f.ParamCursor, quint32(0x02002100));
    QCOMPARE(f.ParamRetries, quint32(0));
    QCOMPARE(f.ParamReadCounter, readCounter);
    QCOMPARE(ModBus->transactionCounter(), counter);
}

QTEST_MAIN(TestParamCycle)
#include "tst_paramcycle.moc"
