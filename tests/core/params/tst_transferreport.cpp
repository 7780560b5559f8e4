/*
 * Checks the judging of single written rows, the exit status for a set of modules, and the two
 * renderings of a report as text lines and as JSON. Rows are built by one helper that fills in a
 * RowOutcome and lets judgeRow set its verdict and detail, so the report tests rest on the judging
 * that the first table pins down. Two tests run from data tables; the other two build reports by
 * hand and compare the output, wording included. Reports are plain values filled in here, so no
 * gateway takes part.
 */
#include "core/params/transferreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Sent = RowOutcome::Sent;
using Verdict = RowOutcome::Verdict;

// Columns of a test table are stored by meta type, so both enums are declared for addColumn and
// QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RowOutcome::Sent)
Q_DECLARE_METATYPE(RowOutcome::Verdict)

namespace {
// A write names its row by its index here: index 1 is the entry with address 0x2302, which the
// expected output calls "Filling row 2".
const ParameterList kList = {
    {0, 0, 0x2100, QStringLiteral("Capacity")},
    {2, 1, 0x2302, QStringLiteral("Coarse cut-off")},
};

// Builds one row as a copy would leave it. An empty readBack stands for a module that gave no
// answer. Verdict and detail are not parameters, so a test cannot set up a row that contradicts
// the judging.
RowOutcome outcome(int index, qint32 value, Sent sent, std::optional<qint32> readBack, int exception = 0)
{
    RowOutcome row;
    row.write = {index, value};
    row.sent = sent;
    row.exception = exception;
    row.readBack = readBack;
    // Judges from the fields set above, so it has to come last.
    judgeRow(row);
    return row;
}
} // namespace

// How a written row is judged and how a copy is summed up: what the module
// holds decides, how the write went is said beside it.
class TestTransferReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with its _data slot by name and runs it once per table row, so the two
    // must be renamed together.
    void judgesEachRow_data();
    void judgesEachRow();
    void exitStatusNeedsEveryModuleWhole_data();
    void exitStatusNeedsEveryModuleWhole();
    void linesNameEveryRowInDoubt();
    void jsonCarriesTheCounts();
};

// The written value is 5 in every row, set by the test itself: a read-back of 5 matches, 4 and 6
// do not.
void TestTransferReport::judgesEachRow_data()
{
    QTest::addColumn<Sent>("sent");
    QTest::addColumn<int>("exception");
    QTest::addColumn<int>("readBack"); // -1: no answer
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("detail");

    // The one row without a detail: acknowledged and read back as written, there is nothing to
    // add.
    QTest::newRow("written, holds it") << Sent::Acknowledged << 0 << 5 << Verdict::Verified << QString();
    QTest::newRow("written, holds another")
        << Sent::Acknowledged << 0 << 6 << Verdict::Failed << QStringLiteral("module holds 6");
    QTest::newRow("written, read-back silent") << Sent::Acknowledged << 0 << -1 << Verdict::NoAnswer
                                               << QStringLiteral("the write was answered, the read-back was not");
    // A refusal is a failure even when the module happens to hold the value.
    QTest::newRow("refused") << Sent::Refused << 2 << 5 << Verdict::Failed
                             << QStringLiteral("refused: illegal data address (exception 2)");
    // The gateway could not reach the module: nobody refused anything.
    QTest::newRow("gateway: no response") << Sent::Refused << 11 << -1 << Verdict::NoAnswer
                                          << QStringLiteral("gateway target failed to respond (exception 11)");
    // The value read back outweighs the missing reply: 5 was written and 5 is there, so the row is
    // verified and the doubt remains only in the detail.
    QTest::newRow("unconfirmed, landed") << Sent::Unconfirmed << 0 << 5 << Verdict::Verified
                                         << QStringLiteral("the write was not confirmed");
    // Two reasons are joined by a semicolon, what the module holds first.
    QTest::newRow("unconfirmed, lost") << Sent::Unconfirmed << 0 << 4 << Verdict::Failed
                                       << QStringLiteral("module holds 4; the write was not confirmed");
    QTest::newRow("unconfirmed, read-back silent")
        << Sent::Unconfirmed << 0 << -1 << Verdict::NoAnswer
        << QStringLiteral("neither the write nor the read-back was answered");
    // Differs from the unconfirmed, lost row only in how the write went: 4 against 5 fails either
    // way.
    QTest::newRow("not sent") << Sent::NotSent << 0 << 4 << Verdict::Failed
                              << QStringLiteral("module holds 4; the write was not sent");
    // Never written: no read-back can have been meant to tell otherwise.
    QTest::newRow("not sent, read-back silent")
        << Sent::NotSent << 0 << -1 << Verdict::NoAnswer << QStringLiteral("the write was not sent");
    QTest::newRow("skipped") << Sent::Skipped << 0 << -1 << Verdict::NoAnswer
                             << QStringLiteral("not sent, the module had stopped answering");
}

void TestTransferReport::judgesEachRow()
{
    QFETCH(Sent, sent);
    QFETCH(int, exception);
    QFETCH(int, readBack);
    QFETCH(Verdict, verdict);
    QFETCH(QString, detail);
    // The column is a plain int, so -1 is turned into an empty optional here. That works as long
    // as no row needs a negative read-back.
    const RowOutcome row = outcome(0, 5, sent, readBack < 0 ? std::nullopt : std::optional<qint32>(readBack),
                                   exception);
    QCOMPARE(row.verdict, verdict);
    QCOMPARE(row.detail, detail);
}

// Status 0 needs each module reached, not cancelled and verified in all its rows; one shortfall in
// one module makes it 1.
void TestTransferReport::exitStatusNeedsEveryModuleWhole_data()
{
    QTest::addColumn<QVector<ModuleReport>>("reports");
    QTest::addColumn<int>("status");

    ModuleReport good;
    good.module = 3;
    good.reached = true;
    good.rows = {outcome(0, 1, Sent::Acknowledged, 1), outcome(1, 2, Sent::Acknowledged, 2)};
    // A copy with rows of its own, so the change below leaves good as it is. Its second row wrote
    // 2 and reads back 3, which fails.
    ModuleReport bad = good;
    bad.module = 4;
    bad.rows[1] = outcome(1, 2, Sent::Acknowledged, 3);
    // Sets nothing but the number: reached keeps its default, which has to mean not reached.
    ModuleReport unreached;
    unreached.module = 5;
    ModuleReport cancelled = good;
    cancelled.cancelled = true;

    QTest::newRow("all verified") << QVector<ModuleReport>{good, good} << 0;
    QTest::newRow("one row off") << QVector<ModuleReport>{good, bad} << 1;
    QTest::newRow("a module not reached") << QVector<ModuleReport>{good, unreached} << 1;
    // What was written before the cancel verified, yet the module is not whole.
    QTest::newRow("cancelled inside a module") << QVector<ModuleReport>{cancelled} << 1;
    // With no module there is none that fell short, hence 0.
    QTest::newRow("nothing") << QVector<ModuleReport>{} << 0;
}

void TestTransferReport::exitStatusNeedsEveryModuleWhole()
{
    QFETCH(QVector<ModuleReport>, reports);
    QFETCH(int, status);
    QCOMPARE(writeExitStatus(reports), status);
}

// A reached module gets a line of counts, then one line for each row in doubt, or a single joined
// line when no row answered. Verified rows get no line of their own.
void TestTransferReport::linesNameEveryRowInDoubt()
{
    ModuleReport report;
    report.module = 3;
    report.reached = true;
    // The second row wrote 2 and reads back 9. It counts both as failed and as unconfirmed but not
    // as written, so the counts overlap: only verified, failed and no answer add up to the two
    // rows.
    report.rows = {outcome(0, 1, Sent::Acknowledged, 1), outcome(1, 2, Sent::Unconfirmed, 9)};
    ModuleReport silent;
    silent.module = 7;
    silent.reached = true;
    // No row answered, for two different reasons, so each reason is listed with its count. Neither
    // a refused nor a skipped row counts as written.
    silent.rows = {outcome(0, 1, Sent::Refused, std::nullopt, 11), outcome(1, 2, Sent::Skipped, std::nullopt)};
    // One reason for every row is said once, without counts.
    ModuleReport unsent;
    unsent.module = 8;
    unsent.reached = true;
    unsent.rows = {outcome(0, 1, Sent::NotSent, std::nullopt), outcome(1, 2, Sent::NotSent, std::nullopt)};
    // Leaves notReached at its default, which is reported as cancelled before the module; the next
    // report names a missing connection instead.
    ModuleReport unreached;
    unreached.module = 4;
    ModuleReport noGateway;
    noGateway.module = 5;
    noGateway.notReached = ModuleReport::NotReached::NoConnection;
    const QStringList lines = reportLines({report, silent, unsent, unreached, noGateway}, kList);
    // Modules come in the order given (3, 7, 8, 4, 5), not by number. The parentheses around the
    // list keep the macro from splitting it at its commas.
    QCOMPARE(lines, (QStringList{QStringLiteral("Velk3: 1 written, 1 verified, 1 failed, 0 no answer, 1 unconfirmed"),
                                 QStringLiteral("  Filling row 2 (0x2302) = 2: failed, module holds 9; "
                                                "the write was not confirmed"),
                                 QStringLiteral("Velk7: 0 written, 0 verified, 0 failed, 2 no answer, 0 unconfirmed"),
                                 QStringLiteral("  no row answered: gateway target failed to respond (exception 11) "
                                                "(1); not sent, the module had stopped answering (1)"),
                                 QStringLiteral("Velk8: 0 written, 0 verified, 0 failed, 2 no answer, 0 unconfirmed"),
                                 QStringLiteral("  no row answered: the write was not sent"),
                                 QStringLiteral("Velk4: not written (cancelled before it)"),
                                 QStringLiteral("Velk5: not written (no connection to the gateway)")}));
}

// The output is parsed again and not compared as text, so key order and spacing do not matter.
void TestTransferReport::jsonCarriesTheCounts()
{
    ModuleReport report;
    report.module = 6;
    report.reached = true;
    report.rows = {outcome(1, -7, Sent::Refused, std::nullopt, 11)};
    const QJsonObject top = QJsonDocument::fromJson(reportJson({report}, kList)).object();
    // The fallback is the opposite of the expected value, so a missing key fails the test.
    QCOMPARE(top.value(QLatin1String("ok")).toBool(true), false);
    const QJsonObject module = top.value(QLatin1String("modules")).toArray().at(0).toObject();
    QCOMPARE(module.value(QLatin1String("module")).toInt(), 6);
    QCOMPARE(module.value(QLatin1String("noAnswer")).toInt(), 1);
    QCOMPARE(module.value(QLatin1String("written")).toInt(), 0);
    const QJsonObject row = module.value(QLatin1String("rows")).toArray().at(0).toObject();
    QCOMPARE(row.value(QLatin1String("sheet")).toString(), QStringLiteral("Filling"));
    QCOMPARE(row.value(QLatin1String("row")).toInt(), 2);
    QCOMPARE(row.value(QLatin1String("address")).toString(), QStringLiteral("0x2302"));
    QCOMPARE(row.value(QLatin1String("value")).toInt(), -7);
    // True for an explicit JSON null only; a missing key would be undefined and fail here.
    QVERIFY(row.value(QLatin1String("readBack")).isNull());
    QCOMPARE(row.value(QLatin1String("verdict")).toString(), QStringLiteral("no answer"));
    QVERIFY(!module.contains(QLatin1String("notReached")));

    ModuleReport gone;
    gone.module = 9;
    gone.notReached = ModuleReport::NotReached::NoConnection;
    const QJsonObject withGone = QJsonDocument::fromJson(reportJson({report, gone}, kList)).object();
    // Modules keep the order of the reports, so the unreached one is at index 1.
    const QJsonObject unreached = withGone.value(QLatin1String("modules")).toArray().at(1).toObject();
    QCOMPARE(unreached.value(QLatin1String("reached")).toBool(true), false);
    QCOMPARE(unreached.value(QLatin1String("notReached")).toString(), QStringLiteral("no connection to the gateway"));
}

// Runs on a QCoreApplication, without a GUI. The moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestTransferReport)
#include "tst_transferreport.moc"
