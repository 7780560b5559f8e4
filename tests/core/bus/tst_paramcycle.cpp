#include "core/bus/paramlogic.h"
#include "core/link/modbusframe.h"
#include "support/corefixture.h"

#include <QSignalSpy>

namespace {
constexpr int kWait = CoreFixture::Wait;
constexpr int kStandard = 0;
constexpr int kTrigger = 1;
constexpr int kFilling = 2;
constexpr int kMassFlow = 3;

// Rows of Standard, Trigger, Filling and Mass Flow.
const QList<int> kSheetRows = {2, 4, 3, 0};

// Everything the link sent except polls.
QList<QByteArray> traffic(const LoopbackGateway &gateway)
{
    QList<QByteArray> out;
    const QList<QByteArray> frames = gateway.frames();
    for (const QByteArray &frame : frames) {
        if (frame.size() < 2 || quint8(frame.at(1)) != 1)
            out.append(frame);
    }
    return out;
}

bool trafficReaches(const CoreFixture &f, int n)
{
    return QTest::qWaitFor([&f, n] { return traffic(f.gateway).size() >= n; }, kWait) && traffic(f.gateway).size() == n;
}

QByteArray valueAnswer(const QByteArray &request, const char *hex)
{
    return LoopbackGateway::answer(request, QByteArray::fromHex("0404") + QByteArray::fromHex(hex));
}

QByteArray exceptionAnswer(const QByteArray &request)
{
    return LoopbackGateway::answer(request, QByteArray::fromHex("8402"));
}

// A read as it must leave: tag, unit and PDU; the counter is the link's.
QByteArray expectedRead(const QByteArray &sent, int tag, int unit, const char *pduHex)
{
    QByteArray frame = QByteArray(1, sent.isEmpty() ? '\0' : sent.at(0));
    frame.append(char(tag));
    frame.append(QByteArray::fromHex("00000006"));
    frame.append(char(unit));
    frame.append(QByteArray::fromHex(pduHex));
    return frame;
}

QString rowText(const CoreFixture &f, int sheet, int index)
{
    return f.rows.value(qMakePair(sheet, index));
}

bool logged(const CoreFixture &f, const QByteArray &frame)
{
    return f.log.contains(QStringLiteral("R<-  ") + frameHexText(frame));
}

void clickRead(CoreFixture &f, int sheet)
{
    f.core->startParamRead(paramSheetTag(sheet));
}

// The core on the communication page, so that only its own requests go out.
[[nodiscard]] bool startQuiet(CoreFixture &f, bool pollEnabled = false)
{
    f.sheetRows = kSheetRows;
    if (!f.start(pollEnabled ? BusCore::VelkDataPage : BusCore::CommunicationPage))
        return false;
    // Quiet for now: the tick comes back with the end of a cycle.
    f.poll->stop();
    return true;
}
} // namespace

// The parameter cycle without a window, against a real link and a loopback
// gateway. The clocks tick only when the test says so.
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
    void writeIsQueued();
    void writeDuringCycleDelaysNextRead();
    void duplicateAnswerDoesNotShiftRows_data();
    void duplicateAnswerDoesNotShiftRows();
    void readAgainIgnoresLateAnswers_data();
    void readAgainIgnoresLateAnswers();
    void answerWhileNothingIsReadStartsNothing();
    void readBelongsToTheModuleItStartedOn_data();
    void readBelongsToTheModuleItStartedOn();
    void slowAnswerToAnEarlierCopyFillsTheRow();
};

void TestParamCycle::readsEverySheetEntryInTurn_data()
{
    QTest::addColumn<bool>("pollEnabled");
    QTest::newRow("polling resumes") << true;
    QTest::newRow("polling stays off") << false;
}

void TestParamCycle::readsEverySheetEntryInTurn()
{
    QFETCH(bool, pollEnabled);
    CoreFixture f;
    QVERIFY(startQuiet(f, pollEnabled));
    f.core->moduleSelection()->select(5);

    clickRead(f, kFilling);
    QCOMPARE(f.paramState().paramCursor, quint32(0x04002300));
    QVERIFY(f.param->isActive());
    QVERIFY(!f.poll->isActive());

    const char *pdus[] = {"0423000002", "0423020002", "0423040002"};
    const char *values[] = {"00000100", "000001F4", "FFFFFFFE"};
    const QStringList shown = {QStringLiteral("256"), QStringLiteral("500"), QStringLiteral("-2")};
    for (int k = 0; k < 3; ++k) {
        // One read outstanding at a time: the next leaves only on the answer.
        QVERIFY(trafficReaches(f, k + 1));
        const QByteArray request = traffic(f.gateway).at(k);
        QCOMPARE(request.toHex(), expectedRead(request, 4, 5, pdus[k]).toHex());
        QCOMPARE(f.paramState().paramReadCounter, int(quint8(request.at(0))));
        QCOMPARE(f.paramState().paramCursor, quint32(0x04002300 + 2 * k));
        QVERIFY(rowText(f, kFilling, k).isEmpty());

        QVERIFY(f.answer(valueAnswer(request, values[k])));
        QCOMPARE(rowText(f, kFilling, k), shown.at(k));
        QCOMPARE(f.paramState().paramRetries, quint32(0));
    }

    QCOMPARE(f.paramState().paramCursor, quint32(0));
    QCOMPARE(f.paramState().paramReadCounter, -1);
    QVERIFY(!f.param->isActive());
    // Polls again, or on the communication page the queue alone.
    QVERIFY(f.poll->isActive());
    QCOMPARE(f.state().pollEnabled, pollEnabled);
    QCOMPARE(traffic(f.gateway).size(), 3);
    QCOMPARE(f.rows.size(), 3); // other sheets were not touched
}

void TestParamCycle::exceptionEmptiesRowAndMovesOn()
{
    CoreFixture f;
    QVERIFY(startQuiet(f));
    f.core->moduleSelection()->select(2);

    clickRead(f, kFilling);
    QVERIFY(trafficReaches(f, 1));
    QVERIFY(f.answer(valueAnswer(traffic(f.gateway).at(0), "00000007")));
    QVERIFY(trafficReaches(f, 2));

    const QByteArray exception = exceptionAnswer(traffic(f.gateway).at(1));
    QCOMPARE(exception.size(), 9);
    QVERIFY(f.answer(exception));
    QVERIFY(trafficReaches(f, 3));

    QCOMPARE(rowText(f, kFilling, 1), QStringLiteral("<empty>"));
    QCOMPARE(rowText(f, kFilling, 0), QStringLiteral("7"));
    const QByteArray third = traffic(f.gateway).at(2);
    QCOMPARE(third.toHex(), expectedRead(third, 4, 2, "0423040002").toHex());
    QCOMPARE(f.paramState().paramRetries, quint32(0));
}

void TestParamCycle::silentModuleGivesUpAtThirdTick_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QByteArray>("pdu");
    QTest::newRow("Filling") << kFilling << QByteArray("0423000002");
    // No rows: the base is read all the same, and no answer can match.
    QTest::newRow("Mass Flow, no rows") << kMassFlow << QByteArray("0425000002");
}

void TestParamCycle::silentModuleGivesUpAtThirdTick()
{
    QFETCH(int, sheet);
    QFETCH(QByteArray, pdu);
    CoreFixture f;
    QVERIFY(startQuiet(f, true));
    f.core->moduleSelection()->select(1);
    const int tag = sheet + 2;

    clickRead(f, sheet);
    for (quint32 tick = 1; tick <= 2; ++tick) {
        QVERIFY(trafficReaches(f, int(tick)));
        if (sheet == kMassFlow) {
            // An answer to a read for no row is no answer at all.
            const QByteArray answer = valueAnswer(traffic(f.gateway).last(), "00000001");
            QVERIFY(f.answer(answer));
            QVERIFY(logged(f, answer));
        }
        QVERIFY(f.param->fire());
        QCOMPARE(f.paramState().paramRetries, tick);
        QVERIFY(f.param->isActive());
        QVERIFY(!f.poll->isActive());
    }
    QVERIFY(trafficReaches(f, 3));
    for (const QByteArray &request : traffic(f.gateway))
        QCOMPARE(request.toHex(), expectedRead(request, tag, 1, pdu.constData()).toHex());

    const quint8 counter = f.link->transactionCounter();
    QVERIFY(f.param->fire());
    QCOMPARE(f.link->transactionCounter(), counter); // nothing more was built
    QCOMPARE(f.paramState().paramRetries, quint32(3));
    QCOMPARE(f.paramState().paramCursor, quint32(0));
    QVERIFY(!f.param->isActive());
    QVERIFY(f.poll->isActive());
    QVERIFY(f.rows.isEmpty());
    // The give-up is said, with the row it stopped at.
    const QString said = QStringLiteral("%1: no answer to row 1 (0x%2); reading stopped")
                             .arg(paramSheetCaption(sheet))
                             .arg(paramSheetBase(sheet), 4, 16, QLatin1Char('0'));
    QVERIFY2(f.log.contains(said), qPrintable(f.log.join(QLatin1Char('\n'))));
    QCOMPARE(f.status, said);
}

void TestParamCycle::readWithoutConnectionIsRetried()
{
    CoreFixture f;
    QVERIFY(startQuiet(f));
    f.link->changeAddress(QString()); // no address: the link cannot connect
    const quint8 counter = f.link->transactionCounter();
    f.pauses.clear();

    clickRead(f, kStandard);
    // Nothing was built, so no answer can be taken for this read.
    QCOMPARE(f.paramState().paramReadCounter, -1);
    QCOMPARE(f.pauses, QList<int>{100});
    QVERIFY(f.param->fire());
    QVERIFY(f.param->fire());
    QCOMPARE(f.pauses, (QList<int>{100, 100, 100}));
    QCOMPARE(f.paramState().paramCursor, quint32(0x02002100));
    QCOMPARE(f.paramState().paramReadCounter, -1);
    // Even a frame whose counter happens to be 0 is not this read's answer.
    f.core->onFrameReceived(QByteArray::fromHex("000200000007050404000000FF"));
    QVERIFY(f.rows.isEmpty());
    QCOMPARE(f.paramState().paramCursor, quint32(0x02002100));
    QVERIFY(f.param->fire());
    QCOMPARE(f.paramState().paramCursor, quint32(0));
    QVERIFY(!f.param->isActive());
    QCOMPARE(f.link->transactionCounter(), counter);
}

void TestParamCycle::writeIsQueued()
{
    CoreFixture f;
    QVERIFY(startQuiet(f));
    f.core->queueParamWrite(63, paramEntryAddress(paramSheetBase(kTrigger), 2), -2);
    QCOMPARE(f.link->sendQueue().size(), 1);
    const QByteArray frame = f.link->sendQueue().first();
    QCOMPARE(frame.mid(1).toHex(), QByteArray("99000000"
                                              "0b3f"
                                              "102402000204fffffffe"));
    // A write starts no cycle and leaves the polls alone.
    QCOMPARE(f.paramState().paramCursor, quint32(0));
    QVERIFY(!f.param->isActive());
    QVERIFY(f.gateway.frames().isEmpty());
}

void TestParamCycle::readBelongsToTheModuleItStartedOn_data()
{
    // "Read" on Velk4; while its first row is on its way the operator picks
    // Velk5, or a transfer of Velk4 reads on the sheets shown.
    QTest::addColumn<bool>("sheetRead");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("a sheet's Read stops") << true << false;
    QTest::newRow("a transfer goes on, unseen") << false << true;
}

void TestParamCycle::readBelongsToTheModuleItStartedOn()
{
    QFETCH(bool, sheetRead);
    QFETCH(bool, goesOn);
    CoreFixture f;
    QVERIFY(startQuiet(f));
    f.core->moduleSelection()->select(4);
    QSignalSpy ended(f.core.get(), &BusCore::paramReadEnded);
    if (sheetRead)
        clickRead(f, kFilling);
    else
        f.core->startParamRead(paramSheetTag(kFilling), 4, true);
    QVERIFY(trafficReaches(f, 1));
    const QByteArray first = traffic(f.gateway).at(0);
    QCOMPARE(first.toHex(), expectedRead(first, 4, 4, "0423000002").toHex());

    f.core->moduleSelection()->select(5);
    QVERIFY(f.answer(valueAnswer(first, "000F4244")));
    // Velk4's value is never shown under Velk5's name.
    QVERIFY(rowText(f, kFilling, 0).isEmpty());
    if (!goesOn) {
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(1).toBool(), false);
        QCOMPARE(f.status, QStringLiteral("Read stopped: module changed"));
        QVERIFY(f.log.contains(QStringLiteral("Filling: reading stopped, another module was selected")));
        f.param->fire();
        QVERIFY(trafficReaches(f, 1));
        return;
    }
    // The transfer reads the module it named, to the end.
    QVERIFY(ended.isEmpty());
    QVERIFY(trafficReaches(f, 2));
    const QByteArray second = traffic(f.gateway).at(1);
    QCOMPARE(second.toHex(), expectedRead(second, 4, 4, "0423020002").toHex());
}

void TestParamCycle::slowAnswerToAnEarlierCopyFillsTheRow()
{
    // A module that answers in three seconds: the read goes again at the
    // cycle's tick, and the first copy's answer comes after that. It still
    // answers this row, and the cycle moves on.
    CoreFixture f;
    QVERIFY(startQuiet(f));
    f.core->moduleSelection()->select(6);
    clickRead(f, kFilling);
    QVERIFY(trafficReaches(f, 1));
    const QByteArray first = traffic(f.gateway).at(0);
    QVERIFY(f.param->fire());
    QVERIFY(trafficReaches(f, 2));
    QVERIFY(f.answer(valueAnswer(first, "000001BC")));
    QCOMPARE(rowText(f, kFilling, 0), QStringLiteral("444"));
    QVERIFY(trafficReaches(f, 3));
    const QByteArray next = traffic(f.gateway).at(2);
    QCOMPARE(next.toHex(), expectedRead(next, 4, 6, "0423020002").toHex());
    // The second copy's answer is not taken for the next row.
    QVERIFY(f.answer(valueAnswer(traffic(f.gateway).at(1), "000001BC")));
    QVERIFY(rowText(f, kFilling, 1).isEmpty());
}

void TestParamCycle::writeDuringCycleDelaysNextRead()
{
    CoreFixture f;
    QVERIFY(startQuiet(f));
    f.core->moduleSelection()->select(3);

    clickRead(f, kFilling);
    QVERIFY(trafficReaches(f, 1));
    const QByteArray first = traffic(f.gateway).at(0);

    f.core->queueParamWrite(3, paramEntryAddress(paramSheetBase(kTrigger), 2), -2);
    QCOMPARE(f.link->sendQueue().size(), 1);

    // The answer moves the cycle on, but the link lets the write go instead.
    QVERIFY(f.answer(valueAnswer(first, "00000009")));
    QVERIFY(trafficReaches(f, 2));
    QCOMPARE(quint8(traffic(f.gateway).at(1).at(1)), quint8(153));
    QCOMPARE(rowText(f, kFilling, 0), QStringLiteral("9"));
    QCOMPARE(f.paramState().paramCursor, quint32(0x04002302));
    QCOMPARE(f.paramState().paramReadCounter, -1);
    QVERIFY(f.link->sendQueue().isEmpty());

    // The write's echo ends its exchange, and the read whose turn it took
    // goes at once rather than at the cycle's next tick.
    QVERIFY(f.answer(LoopbackGateway::answer(traffic(f.gateway).at(1), QByteArray::fromHex("1024020002"))));
    QVERIFY(trafficReaches(f, 3));
    const QByteArray second = traffic(f.gateway).at(2);
    QCOMPARE(second.toHex(), expectedRead(second, 4, 3, "0423020002").toHex());
    QCOMPARE(f.paramState().paramReadCounter, int(quint8(second.at(0))));
    QCOMPARE(f.paramState().paramRetries, quint32(0));

    // The first answer again must not be taken for the row now read, nor
    // send anything more.
    QVERIFY(f.answer(valueAnswer(first, "00000009")));
    QCOMPARE(f.paramState().paramCursor, quint32(0x04002302));
    QVERIFY(rowText(f, kFilling, 1).isEmpty());
    QVERIFY(trafficReaches(f, 3));

    QVERIFY(f.answer(valueAnswer(second, "0000000A")));
    QCOMPARE(rowText(f, kFilling, 1), QStringLiteral("10"));
    QCOMPARE(f.paramState().paramRetries, quint32(0));
    QVERIFY(trafficReaches(f, 4));
}

void TestParamCycle::duplicateAnswerDoesNotShiftRows_data()
{
    QTest::addColumn<bool>("newerFirst");
    QTest::newRow("answers in order") << false;
    QTest::newRow("answers crossed") << true;
}

void TestParamCycle::duplicateAnswerDoesNotShiftRows()
{
    QFETCH(bool, newerFirst);
    CoreFixture f;
    QVERIFY(startQuiet(f));

    clickRead(f, kFilling);
    QVERIFY(trafficReaches(f, 1));
    QVERIFY(f.param->fire()); // the slow module's read goes out again
    QVERIFY(trafficReaches(f, 2));
    const QByteArray older = traffic(f.gateway).at(0);
    const QByteArray newer = traffic(f.gateway).at(1);
    QCOMPARE(newer.mid(1).toHex(), older.mid(1).toHex());
    QVERIFY(newer.at(0) != older.at(0));

    // Now the module answers both.
    QVERIFY(f.answer(valueAnswer(newerFirst ? newer : older, "0000000B")));
    QVERIFY(f.answer(valueAnswer(newerFirst ? older : newer, "0000000B")));

    QCOMPARE(rowText(f, kFilling, 0), QStringLiteral("11"));
    QVERIFY(rowText(f, kFilling, 1).isEmpty());
    QCOMPARE(f.paramState().paramCursor, quint32(0x04002302));

    QVERIFY(trafficReaches(f, 3));
    const QByteArray second = traffic(f.gateway).at(2);
    QCOMPARE(second.toHex(), expectedRead(second, 4, 0, "0423020002").toHex());
    QVERIFY(f.answer(valueAnswer(second, "00000016")));
    QVERIFY(trafficReaches(f, 4));
    const QByteArray third = traffic(f.gateway).at(3);
    QCOMPARE(third.toHex(), expectedRead(third, 4, 0, "0423040002").toHex());
    QVERIFY(f.answer(valueAnswer(third, "00000021")));
    QCOMPARE(f.paramState().paramCursor, quint32(0));

    const QStringList rows = {rowText(f, kFilling, 0), rowText(f, kFilling, 1), rowText(f, kFilling, 2)};
    QCOMPARE(rows, (QStringList{QStringLiteral("11"), QStringLiteral("22"), QStringLiteral("33")}));
}

void TestParamCycle::readAgainIgnoresLateAnswers_data()
{
    QTest::addColumn<int>("second");
    QTest::newRow("another sheet") << kTrigger;
    QTest::newRow("the same sheet") << kFilling;
}

void TestParamCycle::readAgainIgnoresLateAnswers()
{
    QFETCH(int, second);
    CoreFixture f;
    QVERIFY(startQuiet(f));

    clickRead(f, kFilling);
    QVERIFY(trafficReaches(f, 1));
    QVERIFY(f.answer(valueAnswer(traffic(f.gateway).at(0), "00000001")));
    QVERIFY(trafficReaches(f, 2));
    const QByteArray abandoned = traffic(f.gateway).at(1); // Filling, row 2

    // The retry clock runs on in its rhythm: a restart would push its next
    // tick out again.
    const int starts = f.param->starts();
    clickRead(f, second);
    QVERIFY(f.param->isActive());
    QCOMPARE(f.param->starts(), starts);
    QCOMPARE(f.paramState().paramRetries, quint32(0));
    QVERIFY(trafficReaches(f, 3));
    const QByteArray fresh = traffic(f.gateway).at(2);
    const char *pdu = second == kTrigger ? "0424000002" : "0423000002";
    QCOMPARE(fresh.toHex(), expectedRead(fresh, second + 2, 0, pdu).toHex());
    f.rows.clear();

    const QByteArray late = valueAnswer(abandoned, "00000063");
    QVERIFY(f.answer(late));
    QVERIFY(logged(f, late));
    QVERIFY(f.rows.isEmpty());
    QCOMPARE(f.paramState().paramCursor, paramCursorStart(second + 2));

    QVERIFY(f.answer(valueAnswer(fresh, "00000005")));
    QCOMPARE(rowText(f, second, 0), QStringLiteral("5"));
    QVERIFY(trafficReaches(f, 4));
}

void TestParamCycle::answerWhileNothingIsReadStartsNothing()
{
    CoreFixture f;
    QVERIFY(startQuiet(f));
    const quint8 counter = f.link->transactionCounter();
    f.core->paramReader()->next(ParamReader::Step::Answered);
    f.core->onFrameReceived(QByteArray::fromHex("000200000007050404000000FF"));
    QCOMPARE(f.paramState().paramCursor, quint32(0));
    QVERIFY(!f.param->isActive());
    QVERIFY(f.rows.isEmpty());
    QCOMPARE(f.link->transactionCounter(), counter);
}

QTEST_GUILESS_MAIN(TestParamCycle)
#include "tst_paramcycle.moc"
