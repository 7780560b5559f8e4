#include "support/programsession.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
constexpr int kWait = 20000;

const QByteArray kConfig = "Sheet Standard\nitem 'Capacity'\n";

const QString kGridPoll = QStringLiteral("unit=255 fn=4 addr=0x");
const QString kDesignPoll = QStringLiteral("unit=255 fn=4 addr=0x3300 count=40");

// The first register of the request in a --verbose line, -1 for a line
// that is no grid poll.
int gridAddress(const QString &line)
{
    const qsizetype at = line.indexOf(QLatin1String("fn=4 addr=0x"));
    if (at < 0 || !line.endsWith(QLatin1String("count=40")))
        return -1;
    bool ok = false;
    const int address = line.mid(at + 12, 4).toInt(&ok, 16);
    return ok ? address : -1;
}

QList<int> gridAddresses(SimProcess &sim)
{
    QList<int> addresses;
    for (const QString &line : sim.requests(kGridPoll)) {
        const int address = gridAddress(line);
        if (address >= 0)
            addresses.append(address);
    }
    return addresses;
}

// What --fixed makes module m read as its net weight.
QString fixedNet(int module)
{
    return QString::number(900 * module + 1000);
}
} // namespace

// The overview as a process of its own against the simulator, with every
// real pause: what goes on the wire with "All modules" off and on, how soon
// every cell is filled, and which cells grey when off again.
class TestOverview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void allModulesFillsTheGridAndOffIsTheSingleRequest();
};

void TestOverview::allModulesFillsTheGridAndOffIsTheSingleRequest()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    // Velk12 reports no weight; the block of Velk40 to Velk47 is refused.
    QVERIFY(startProgramAndSimulator(sim, program, client, kConfig,
                                     {QStringLiteral("--missing"), QStringLiteral("12"), QStringLiteral("--exception"),
                                      QStringLiteral("0x33D0:2")}));
    QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 1")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text Velk7/edbxWeight")),
                              QStringLiteral("ok ") + fixedNet(7), kWait);

    // Off, as at start: the overview's one request, modules 0 to 7, and
    // nothing else, for as long as we watch.
    QCOMPARE(client.command(QStringLiteral("visible cbAllModules")), QStringLiteral("ok 1"));
    const qsizetype before = gridAddresses(sim).size();
    QTRY_VERIFY_WITH_TIMEOUT(gridAddresses(sim).size() >= before + 20, kWait);
    for (int address : gridAddresses(sim))
        QCOMPARE(address, 0x3300);
    QCOMPARE(client.command(QStringLiteral("text Velk8/edbxStatus")), QStringLiteral("ok ##"));

    // On: every cell filled, the eight blocks in turn.
    const qsizetype offCount = gridAddresses(sim).size();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(sendCommand(client, QStringLiteral("check cbAllModules 1")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text Velk63/edbxWeight")),
                              QStringLiteral("ok ") + fixedNet(63), kWait);
    const auto everyCellFilled = [&client] {
        for (int module = 0; module < 64; ++module) {
            const QString weight = client.command(QStringLiteral("text Velk%1/edbxWeight").arg(module));
            const bool empty = module == 12 || (module >= 40 && module < 48);
            if (weight != (empty ? QStringLiteral("ok") : QStringLiteral("ok ") + fixedNet(module)))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(everyCellFilled(), kWait);
    // How soon is the machine's business, not this test's: said, not judged.
    qInfo("every cell filled %lld ms after the box was checked", static_cast<long long>(clock.elapsed()));
    QCOMPARE(client.command(QStringLiteral("text Velk12/edbxStatus")), QStringLiteral("ok 7FFF"));
    QVERIFY(client.command(QStringLiteral("tip Velk44/edbxWeight")).contains(QLatin1String("exception 2")));

    // The requests after the switch went round the blocks, one a tick.
    QTRY_VERIFY_WITH_TIMEOUT(gridAddresses(sim).size() >= offCount + 17, kWait);
    const QList<int> on = gridAddresses(sim).mid(offCount);
    // Polls of modules 0 to 7 may still have gone out before the box took;
    // the round starts at the first that is followed by the next block.
    qsizetype start = 0;
    while (start + 1 < on.size() && !(on.at(start) == 0x3300 && on.at(start + 1) == 0x3328))
        ++start;
    QVERIFY(start + 16 <= on.size());
    for (int i = 0; i < 16; ++i)
        QCOMPARE(on.at(start + i), 0x3300 + 40 * (i % 8));

    // Off again: the single request alone once more.
    QVERIFY(sendCommand(client, QStringLiteral("check cbAllModules 0")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text cbAllModules")), QStringLiteral("ok All modules"),
                              kWait);
    // A poll of another block may have been on its way as the box was cleared.
    const qsizetype cleared = gridAddresses(sim).size() + 1;
    QTRY_VERIFY_WITH_TIMEOUT(gridAddresses(sim).size() >= cleared + 10, kWait);
    for (int address : gridAddresses(sim).mid(cleared))
        QCOMPARE(address, 0x3300);
    // The lower rows are read no more: greyed, saying when they last were;
    // the top row stays current.
    QTRY_VERIFY_WITH_TIMEOUT(
        client.command(QStringLiteral("tip Velk63/edbxWeight")).startsWith(QLatin1String("ok Last answer ")), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("tip Velk7/edbxWeight")), QStringLiteral("ok"), kWait);
    QVERIFY2(program.running(), qPrintable(program.output()));
}

QTEST_GUILESS_MAIN(TestOverview)
#include "tst_overview.moc"
