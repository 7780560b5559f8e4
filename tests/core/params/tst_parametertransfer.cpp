#include "core/bus/buscore.h"
#include "core/bus/paramlogic.h"
#include "core/link/gatewaylink.h"
#include "core/params/parameterlist.h"
#include "core/params/parametertransfer.h"
#include "support/simprocess.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(ModuleValues)
Q_DECLARE_METATYPE(QVector<ModuleReport>)

namespace {
// Three sheets of rows, one without: the transfer must skip it rather than
// wait out the retries of a sheet that has nothing to read.
const QStringList kConfig = {
    QStringLiteral("Sheet Standard"),
    QStringLiteral("item 'Capacity'"),
    QStringLiteral("item 'Resolution'"),
    QStringLiteral("item 'Filter depth'"),
    QString(),
    QStringLiteral("Sheet Trigger"),
    QStringLiteral("item 'Trigger level'"),
    QString(),
    QStringLiteral("Sheet Filling"),
    QStringLiteral("item 'Target weight'"),
    QStringLiteral("item 'Coarse cut-off'"),
};

// What the simulator starts every module's parameter with.
qint32 startValue(const ParameterDefinition &def)
{
    return (def.sheetIndex + 1) * 1000000 + def.entryIndex + 1;
}

QString hex4(quint16 value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The --verbose line of a write of value to register address of unit.
QString writeLine(int unit, quint16 address, qint32 value)
{
    const quint32 bits = quint32(value);
    return QStringLiteral("unit=%1 fn=16 addr=%2 count=2 values=%3,%4")
        .arg(unit)
        .arg(hex4(address), hex4(quint16(bits >> 16)), hex4(quint16(bits & 0xFFFF)));
}

// The core and the link as the program makes them, real clocks and all,
// against korvane-sim as a process of its own.
struct Rig
{
    QTemporaryDir registry;
    SimProcess sim;
    std::unique_ptr<GatewayLink> link;
    std::unique_ptr<BusCore> core;
    std::unique_ptr<ParameterTransfer> transfer;
    ParameterList list = parameterList(kConfig);

    bool start(const QStringList &options)
    {
        qputenv("KORVANE_REGISTRY_DIR", registry.path().toLocal8Bit());
        if (!sim.start(QStringList{QStringLiteral("--fixed"), QStringLiteral("--verbose")} + options))
            return false;
        link = std::make_unique<GatewayLink>();
        link->connectTo(QStringLiteral("127.0.0.1:%1").arg(sim.port()));
        core = std::make_unique<BusCore>(link.get());
        QList<int> rows;
        for (int sheet = 0; sheet < ParamSheetCount; ++sheet)
            rows.append(sheetRowCount(list, sheet));
        core->setSheetRows(rows);
        core->sendQueueOnly();
        transfer = std::make_unique<ParameterTransfer>(core.get(), list);
        return QTest::qWaitFor([this] { return link->clientSocket()->active(); }, 10000);
    }

    ~Rig()
    {
        transfer.reset();
        core.reset();
        link.reset();
    }

    QVector<ModuleReport> write(const QVector<int> &modules, const QVector<RowWrite> &writes)
    {
        QSignalSpy done(transfer.get(), &ParameterTransfer::writeFinished);
        transfer->writeModules(modules, writes);
        if (!done.wait(60000))
            return {};
        return done.constFirst().at(0).value<QVector<ModuleReport>>();
    }

    ModuleValues read(int module, bool *complete = nullptr)
    {
        QSignalSpy done(transfer.get(), &ParameterTransfer::readFinished);
        transfer->readModule(module);
        if (!done.wait(60000))
            return {};
        if (complete)
            *complete = done.constFirst().at(2).toBool();
        return done.constFirst().at(1).value<ModuleValues>();
    }
};
} // namespace

// A parameter transfer through the program's own link, core and read cycle,
// against the simulator with its real pauses: what reaches the wire, and
// what the transfer makes of the answers.
class TestParameterTransfer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsEveryRowOfTheModuleSheetBySheet();
    void writesVerifyByReadingBack_data();
    void writesVerifyByReadingBack();
    void silentModuleIsGivenUpAfterOneSheet();
    void absentModuleGetsAFewWritesNotAll();
    void droppedConnectionLeavesTheWriteUnconfirmed();
    void cancelStopsAfterTheWriteInFlight();
    void gatewayGoneEndsTheWrites();
    void readOfASheetTakesTheCycleOver();
};

void TestParameterTransfer::initTestCase()
{
    qRegisterMetaType<ModuleValues>();
    qRegisterMetaType<QVector<ModuleReport>>();
}

void TestParameterTransfer::readsEveryRowOfTheModuleSheetBySheet()
{
    Rig rig;
    QVERIFY(rig.start({}));
    bool complete = false;
    const ModuleValues values = rig.read(2, &complete);
    QCOMPARE(values.size(), rig.list.size());
    QVERIFY(complete);
    for (int i = 0; i < rig.list.size(); ++i)
        QCOMPARE(values.at(i), std::optional<qint32>(startValue(rig.list.at(i))));
    // One read per row, to module 2 alone, in sheet order; "Mass Flow" has
    // no rows and is not read at all. The simulator may print the last read
    // after it has answered it.
    QTRY_COMPARE(rig.sim.requests(QStringLiteral("fn=4 addr=0x2")).size(), rig.list.size());
    const QStringList reads = rig.sim.requests(QStringLiteral("fn=4 addr=0x2"));
    QStringList expected;
    for (const ParameterDefinition &def : std::as_const(rig.list))
        expected.append(QStringLiteral("unit=2 fn=4 addr=%1 count=2").arg(hex4(def.address)));
    QCOMPARE(reads.size(), expected.size());
    for (int i = 0; i < reads.size(); ++i)
        QVERIFY2(reads.at(i).endsWith(expected.at(i)), qPrintable(reads.at(i)));
}

void TestParameterTransfer::writesVerifyByReadingBack_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("verdicts"); // per write, in order
    QTest::addColumn<QStringList>("details");

    QTest::newRow("all answered") << QStringList()
                                  << QStringList{QStringLiteral("verified"), QStringLiteral("verified"),
                                                 QStringLiteral("verified")}
                                  << QStringList{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")};
    // The module refuses the second value: said in words, never verified.
    QTest::newRow("one refused") << QStringList{QStringLiteral("--exception"), QStringLiteral("0x2302:3")}
                                 << QStringList{QStringLiteral("verified"), QStringLiteral("failed"),
                                                QStringLiteral("verified")}
                                 << QStringList{QStringLiteral(""),
                                                QStringLiteral("refused: illegal data value (exception 3)"),
                                                QStringLiteral("")};
}

void TestParameterTransfer::writesVerifyByReadingBack()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, verdicts);
    QFETCH(QStringList, details);
    Rig rig;
    QVERIFY(rig.start(simOptions));
    // Capacity, Coarse cut-off, Trigger level: three sheets, out of order.
    const QVector<RowWrite> writes{{0, -2}, {5, 500}, {3, 2147483647}};
    const QVector<ModuleReport> reports = rig.write({2}, writes);
    QCOMPARE(reports.size(), 1);
    const ModuleReport &report = reports.constFirst();
    QCOMPARE(report.module, 2);
    QVERIFY(report.reached);
    QCOMPARE(report.rows.size(), writes.size());
    for (int i = 0; i < writes.size(); ++i) {
        const RowOutcome &row = report.rows.at(i);
        QCOMPARE(row.write.definitionIndex, writes.at(i).definitionIndex);
        QCOMPARE(verdictText(row.verdict), verdicts.at(i));
        QCOMPARE(row.detail, details.at(i));
    }
    // Exactly the three writes reached the wire, each to module 2 with its value.
    const QStringList onWire = rig.sim.requests(QStringLiteral("fn=16"));
    QCOMPARE(onWire.size(), writes.size());
    for (int i = 0; i < writes.size(); ++i) {
        const RowWrite &write = writes.at(i);
        QVERIFY2(onWire.at(i).endsWith(writeLine(2, rig.list.at(write.definitionIndex).address, write.value)),
                 qPrintable(onWire.at(i)));
    }
    // Read back: the three sheets written to, after the writes.
    QTRY_COMPARE(rig.sim.requests(QStringLiteral("unit=2 fn=4 addr=0x2")).size(), 3 + 1 + 2);
}

void TestParameterTransfer::silentModuleIsGivenUpAfterOneSheet()
{
    Rig rig;
    QVERIFY(rig.start({QStringLiteral("--silent")}));
    bool complete = true;
    const ModuleValues values = rig.read(4, &complete);
    QVERIFY(!complete);
    QCOMPARE(values.size(), rig.list.size());
    for (const std::optional<qint32> &value : values)
        QVERIFY(!value);
    // The first row of the first sheet, tried three times; no other sheet
    // waits out the same silence.
    const QStringList reads = rig.sim.requests(QStringLiteral("fn=4 addr=0x2"));
    QCOMPARE(reads.size(), 3);
    for (const QString &read : reads)
        QVERIFY2(read.endsWith(QLatin1String("unit=4 fn=4 addr=0x2100 count=2")), qPrintable(read));
}

void TestParameterTransfer::absentModuleGetsAFewWritesNotAll()
{
    Rig rig;
    QVERIFY(rig.start({QStringLiteral("--absent"), QStringLiteral("7")}));
    QVector<RowWrite> writes;
    for (int i = 0; i < rig.list.size(); ++i)
        writes.append({i, 100 + i});
    const QVector<ModuleReport> reports = rig.write({6, 7}, writes);
    QCOMPARE(reports.size(), 2);
    QVERIFY(reports.at(0).allVerified());
    const ModuleReport &absent = reports.at(1);
    QCOMPARE(absent.module, 7);
    QCOMPARE(absent.count(RowOutcome::Verdict::NoAnswer), int(writes.size()));
    QCOMPARE(absent.countSent(RowOutcome::Sent::Skipped), int(writes.size()) - ParameterTransfer::SilentWritesLimit);
    QCOMPARE(rig.sim.requests(QStringLiteral("unit=7 fn=16")).size(), ParameterTransfer::SilentWritesLimit);
    QCOMPARE(rig.sim.requests(QStringLiteral("unit=6 fn=16")).size(), int(writes.size()));
}

void TestParameterTransfer::droppedConnectionLeavesTheWriteUnconfirmed()
{
    Rig rig;
    QVERIFY(rig.start({QStringLiteral("--drop-write"), QStringLiteral("2")}));
    const QVector<RowWrite> writes{{0, 11}, {1, 12}, {2, 13}};
    const QVector<ModuleReport> reports = rig.write({3}, writes);
    QCOMPARE(reports.size(), 1);
    const ModuleReport &report = reports.constFirst();
    QCOMPARE(report.rows.size(), 3);
    QCOMPARE(report.rows.at(0).verdict, RowOutcome::Verdict::Verified);
    // The simulator neither answered nor applied the second write: the
    // report says it went unconfirmed and what the module holds instead.
    QCOMPARE(report.rows.at(1).sent, RowOutcome::Sent::Unconfirmed);
    QCOMPARE(report.rows.at(1).verdict, RowOutcome::Verdict::Failed);
    QCOMPARE(report.rows.at(1).readBack, std::optional<qint32>(startValue(rig.list.at(1))));
    QVERIFY2(report.rows.at(1).detail.contains(QLatin1String("not confirmed")), qPrintable(report.rows.at(1).detail));
    // The link came back, and the next write went out on it.
    QCOMPARE(report.rows.at(2).sent, RowOutcome::Sent::Acknowledged);
    QCOMPARE(report.rows.at(2).verdict, RowOutcome::Verdict::Verified);
    QCOMPARE(writeExitStatus(reports), 1);
}

void TestParameterTransfer::cancelStopsAfterTheWriteInFlight()
{
    Rig rig;
    QVERIFY(rig.start({QStringLiteral("--delay"), QStringLiteral("50")}));
    QVector<RowWrite> writes;
    for (int i = 0; i < rig.list.size(); ++i)
        writes.append({i, 7000 + i});
    // Cancelled as the second write goes out.
    QObject::connect(rig.transfer.get(), &ParameterTransfer::progress, rig.transfer.get(),
                     [&rig](const QString &text, int step, int) {
                         if (step == 1 && text.contains(QLatin1String("writing")))
                             rig.transfer->cancel();
                     });
    const QVector<ModuleReport> reports = rig.write({3, 4, 5}, writes);
    QCOMPARE(reports.size(), 3);
    const ModuleReport &first = reports.at(0);
    QVERIFY(first.reached);
    QVERIFY(first.cancelled);
    // The write in flight was seen to its end and read back; none followed.
    QCOMPARE(first.rows.size(), 2);
    for (const RowOutcome &row : first.rows)
        QCOMPARE(row.verdict, RowOutcome::Verdict::Verified);
    QVERIFY(!reports.at(1).reached);
    QVERIFY(!reports.at(2).reached);
    QCOMPARE(rig.sim.requests(QStringLiteral("fn=16")).size(), 2);
    QCOMPARE(writeExitStatus(reports), 1);
}

void TestParameterTransfer::gatewayGoneEndsTheWrites()
{
    Rig rig;
    QVERIFY(rig.start({QStringLiteral("--delay"), QStringLiteral("50")}));
    QVector<RowWrite> writes;
    for (int i = 0; i < rig.list.size(); ++i)
        writes.append({i, 5000 + i});
    // The gateway goes for good as the second write is about to go out.
    QObject::connect(rig.transfer.get(), &ParameterTransfer::progress, rig.transfer.get(),
                     [&rig](const QString &text, int step, int) {
                         if (step == 1 && text.contains(QLatin1String("writing")))
                             rig.sim.stop();
                     });
    const QVector<ModuleReport> reports = rig.write({3, 4, 5}, writes);
    QCOMPARE(reports.size(), 3);
    const ModuleReport &first = reports.at(0);
    QVERIFY(first.reached);
    QCOMPARE(first.rows.size(), writes.size());
    QCOMPARE(first.rows.at(0).sent, RowOutcome::Sent::Acknowledged);
    // The second may have been written on the dying connection; from then
    // on nothing went out, and the report says so rather than "unconfirmed".
    QVERIFY(first.rows.at(1).sent == RowOutcome::Sent::Unconfirmed
            || first.rows.at(1).sent == RowOutcome::Sent::NotSent);
    for (int i = 2; i < first.rows.size(); ++i) {
        QCOMPARE(first.rows.at(i).sent, RowOutcome::Sent::NotSent);
        QCOMPARE(first.rows.at(i).verdict, RowOutcome::Verdict::NoAnswer);
        QCOMPARE(first.rows.at(i).detail, QStringLiteral("the write was not sent"));
    }
    // The modules after were not tried one by one, each waiting out the
    // same silence.
    for (int i = 1; i < reports.size(); ++i) {
        QVERIFY(!reports.at(i).reached);
        QCOMPARE(reports.at(i).notReached, ModuleReport::NotReached::NoConnection);
        QVERIFY(reports.at(i).rows.isEmpty());
    }
    QCOMPARE(writeExitStatus(reports), 1);
    const QStringList onWire = rig.sim.requests(QStringLiteral("fn=16"));
    QVERIFY2(!onWire.isEmpty() && onWire.size() <= 2, qPrintable(onWire.join(QLatin1Char('\n'))));
    for (const QString &write : onWire)
        QVERIFY2(write.contains(QLatin1String("unit=3 ")), qPrintable(write));
}

void TestParameterTransfer::readOfASheetTakesTheCycleOver()
{
    Rig rig;
    QVERIFY(rig.start({QStringLiteral("--delay"), QStringLiteral("50")}));
    QSignalSpy done(rig.transfer.get(), &ParameterTransfer::readFinished);
    rig.transfer->readModule(2);
    // The operator's "Read" of "Filling" while the transfer reads "Standard".
    rig.core->startParamRead(paramSheetTag(2));
    // Said at once, within the take-over.
    QCOMPARE(done.size(), 1);
    // Given up as cancelled: a save would write no file of it.
    QCOMPARE(done.constFirst().at(3).toBool(), true);
    QVERIFY(!rig.transfer->isBusy());
    // The operator's read keeps the cycle and runs to its end.
    QCOMPARE(paramCursorTag(rig.core->paramState().paramCursor), paramSheetTag(2));
    QTRY_COMPARE_WITH_TIMEOUT(rig.core->paramState().paramCursor, quint32(0), 10000);
    QTRY_VERIFY(rig.sim.requests(QStringLiteral("unit=0 fn=4 addr=0x2302")).size() == 1);
}

QTEST_GUILESS_MAIN(TestParameterTransfer)
#include "tst_parametertransfer.moc"
