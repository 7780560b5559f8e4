#include "support/programsession.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {
constexpr int kWait = 20000;

// A register that reads its own address and two live ones, as the simulator
// has them, behind one direct button and two dialogs.
const QByteArray kConfig = "Sheet Standard\n"
                           "item 'Capacity'\n"
                           "item 'Resolution'\n"
                           "item 'Filter'\n"
                           "item 'Motion band'\n"
                           "item 'Zero band'\n"
                           "item 'Zero tracking'\n"
                           "item 'Unit'\n"
                           "item 'Decimals'\n"
                           "[FunctionButtons]\n"
                           "fbutton 0 'Zero' 'Set zero' 'Takes the gross weight as zero.',00010300,DIRECT,NULL\n"
                           "fbutton 10 'Address' 'Module address' 'Address on the bus.',0200,DIALOG_1,INTEGER16\n"
                           "fbutton 20 'Live ADC' 'Raw converter value' 'Read while open.',0250,DIALOG_3,INTEGER32\n";

const QString kPoll = QStringLiteral("unit=255 fn=4 addr=0x3300 count=5");
const QString kLiveRead = QStringLiteral("fn=4 addr=0x0250 count=2");
const QString kAddressRead = QStringLiteral("fn=4 addr=0x0200 count=1");
const QString kAddressWrite = QStringLiteral("fn=6 addr=0x0200 ");
const QString kZero = QStringLiteral("fn=6 addr=0x0300 count=1 value=0x0001");

bool fileHolds(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}
} // namespace

// The program as a process of its own with every real pause and timer,
// driven through its automation socket as an operator would drive it, and
// judged by what reaches the simulator.
class TestOperatorSends : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedValueReachesItsRegisterBesideALiveDialog();
    void liveDialogLeavesNoBacklog();
    void writeJustAfterTheGatewayClosedArrives_data();
    void writeJustAfterTheGatewayClosedArrives();
    void setWhileTheLogIsShownGoesOutAtOnce();
    void sheetIsReadBesideALiveDialog();
    void typedAddressSurvivesAKilledProgram();

private:
    // "Live ADC" open, its reads reaching the gateway.
    static bool openLiveDialog(SimProcess &sim, AutomationClient &client)
    {
        return sendCommand(client, QStringLiteral("click fnButton20"))
               && QTest::qWaitFor([&] { return sim.requests(kLiveRead).size() >= 2; }, kWait);
    }
};

void TestOperatorSends::typedValueReachesItsRegisterBesideALiveDialog()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, kConfig));

    QVERIFY(openLiveDialog(sim, client));
    QVERIFY(sendCommand(client, QStringLiteral("click fnButton10")));
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kAddressRead).size() >= 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text DialogForm1/edbxValue")), QStringLiteral("ok 512"),
                              kWait);

    QVERIFY(sendCommand(client, QStringLiteral("clear DialogForm1/edbxValue")));
    QVERIFY(sendCommand(client, QStringLiteral("type DialogForm1/edbxValue 123")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text DialogForm1/edbxValue")), QStringLiteral("ok 123"),
                              kWait);
    // The live dialog's answers keep coming while the operator looks at
    // what they typed.
    const int liveBefore = int(sim.requests(kLiveRead).size());
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kLiveRead).size() >= liveBefore + 4, kWait);
    QCOMPARE(client.command(QStringLiteral("text DialogForm1/edbxValue")), QStringLiteral("ok 123"));
    QVERIFY(sendCommand(client, QStringLiteral("key DialogForm1/edbxValue Return")));

    QTRY_VERIFY_WITH_TIMEOUT(!sim.requests(kAddressWrite).isEmpty(), kWait);
    // Exactly the typed value, to the register of the button, once.
    QCOMPARE(sim.requests(kAddressWrite).size(), 1);
    QVERIFY2(sim.requests(kAddressWrite).first().endsWith(QStringLiteral("value=0x007B")),
             qPrintable(sim.requests(kAddressWrite).first()));
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestOperatorSends::liveDialogLeavesNoBacklog()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    // A gateway slower than the dialog's refresh: reads would pile up.
    QVERIFY(
        startProgramAndSimulator(sim, program, client, kConfig, {QStringLiteral("--delay"), QStringLiteral("400")}));
    QVERIFY(openLiveDialog(sim, client));

    // A while on the log page, with the live dialog open.
    QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 0")));
    const QTime away = QTime::currentTime();
    QTRY_VERIFY_WITH_TIMEOUT(requestsSince(sim, kLiveRead, away).size() >= 8, kWait);
    const int awayMs = int(away.msecsTo(QTime::currentTime()));
    // It kept reading there, one read at a time: no more than its clock allows.
    const int readsAway = int(requestsSince(sim, kLiveRead, away).size());
    QVERIFY2(readsAway <= awayMs / 330 + 2, qPrintable(QStringLiteral("%1 reads in %2 ms").arg(readsAway).arg(awayMs)));

    QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 2")));
    const QTime back = QTime::currentTime();
    QTRY_VERIFY_WITH_TIMEOUT(!requestsSince(sim, kPoll, back).isEmpty(), kWait);
    const QString firstPoll = requestsSince(sim, kPoll, back).first();
    const QTime polled = SimProcess::requestTime(firstPoll);
    // No burst of waiting reads before the live view gets its turn.
    int readsBefore = 0;
    for (const QString &read : requestsSince(sim, kLiveRead, back))
        if (msBetween(SimProcess::requestTime(read), polled) > 0)
            ++readsBefore;
    qInfo("first poll %d ms after the page came back, %d dialog reads before it", msBetween(back, polled), readsBefore);
    QVERIFY2(readsBefore <= 1, qPrintable(QString::number(readsBefore)));
    // The answer on its way and the one read waiting, each 400 ms, then the poll.
    QVERIFY2(msBetween(back, polled) < 2500, qPrintable(QString::number(msBetween(back, polled))));
}

void TestOperatorSends::writeJustAfterTheGatewayClosedArrives_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<bool>("answers");
    // Long enough a connection that the write, out within a tick, is read
    // well before the next hang-up even on a machine that stalls now and then.
    QTest::newRow("gateway hangs up between answers")
        << QStringList{QStringLiteral("--close-every"), QStringLiteral("3000")} << true;
    // Nothing is ever answered, so a poll is always on its way when the
    // connection goes: its answer will not come on the next one. Shorter
    // than the watchdog's round, which would empty the queue first.
    QTest::newRow("gateway hangs up with a poll unanswered")
        << QStringList{QStringLiteral("--silent"), QStringLiteral("--close-every"), QStringLiteral("1500")} << false;
}

void TestOperatorSends::writeJustAfterTheGatewayClosedArrives()
{
    QFETCH(QStringList, simOptions);
    QFETCH(bool, answers);
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, kConfig, simOptions, answers ? 5 : 1));

    const QRegularExpression closed(QStringLiteral("closed \\(close-every\\)"));
    for (int round = 1; round <= 3; ++round) {
        const int before = int(sim.errors().count(closed));
        QTRY_VERIFY_WITH_TIMEOUT(sim.errors().count(closed) > before, kWait);
        // The operator presses "Zero" a moment after the gateway hung up.
        QTest::qWait(100);
        QVERIFY(sendCommand(client, QStringLiteral("click fnButton0")));
        const QTime clicked = QTime::currentTime();
        QTRY_COMPARE_WITH_TIMEOUT(sim.requests(kZero).size(), round, kWait);
        // Within seconds: on the next connection, or on the one after it
        // when a silent gateway holds the poll that went first.
        const int ms = msBetween(clicked, SimProcess::requestTime(sim.requests(kZero).constLast()));
        qInfo("round %d: the write arrived %d ms after the click", round, ms);
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
    }
    if (answers) {
        // The live view went on.
        const int polls = int(sim.requests(kPoll).size());
        QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= polls + 5, kWait);
    }
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestOperatorSends::setWhileTheLogIsShownGoesOutAtOnce()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, kConfig));
    QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 0")));
    QVERIFY(sendCommand(client, QStringLiteral("type ttStdParam/row1/edbxValue 42")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text ttStdParam/row1/edbxValue")), QStringLiteral("ok 42"),
                              kWait);
    const QTime clicked = QTime::currentTime();
    QVERIFY(sendCommand(client, QStringLiteral("click ttStdParam/row1/btnSet")));
    const QString write = QStringLiteral("fn=16 addr=0x2100 count=2 values=0x0000,0x002A");
    QTRY_COMPARE_WITH_TIMEOUT(sim.requests(write).size(), 1, kWait);
    const int ms = msBetween(clicked, SimProcess::requestTime(sim.requests(write).first()));
    qInfo("the write reached the gateway %d ms after the click", ms);
    // Within a tick or so, not whenever a data page is shown again; the
    // ceiling leaves room for a busy machine.
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
}

void TestOperatorSends::sheetIsReadBesideALiveDialog()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    // Slow enough answers that the live dialog's reads fall between the rows.
    QVERIFY(
        startProgramAndSimulator(sim, program, client, kConfig, {QStringLiteral("--delay"), QStringLiteral("100")}));
    QVERIFY(openLiveDialog(sim, client));

    QVERIFY(sendCommand(client, QStringLiteral("click ttStdParam/btnRead")));
    // Every row, although the live dialog's reads take turns in between.
    constexpr int rows = 8;
    for (int row = 1; row <= rows; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text ttStdParam/row%1/edbxValue").arg(row)),
                                  QStringLiteral("ok %1").arg(1000000 + row), kWait);
    for (int row = 1; row <= rows; ++row)
        QTRY_VERIFY_WITH_TIMEOUT(!sim.requests(QStringLiteral("unit=0 fn=4 addr=0x%1 count=2")
                                                   .arg(QString::number(0x2100 + 2 * (row - 1), 16).toUpper()))
                                      .isEmpty(),
                                 kWait);
    qInfo("%d live reads went between the rows",
          int(requestsSince(sim, kLiveRead,
                            SimProcess::requestTime(sim.requests(QStringLiteral("addr=0x2100")).first()))
                  .size()));
    // And the live dialog reads on once the sheet is done.
    const int live = int(sim.requests(kLiveRead).size());
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kLiveRead).size() >= live + 3, kWait);
}

void TestOperatorSends::typedAddressSurvivesAKilledProgram()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, kConfig));
    QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 0")));
    QVERIFY(sendCommand(client, QStringLiteral("clear edbxIpAddr")));
    QVERIFY(sendCommand(client, QStringLiteral("type edbxIpAddr 127.0.0.9")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text edbxIpAddr")), QStringLiteral("ok 127.0.0.9"), kWait);
    // Stored once the typing has settled, while the program runs on...
    const QString store = program.directory() + QStringLiteral("/registry/local-machine.reg");
    QTRY_VERIFY_WITH_TIMEOUT(fileHolds(store, "IPADDR=sz:127.0.0.9"), kWait);
    // ...so that a program killed outright still remembers it.
    ::kill(pid_t(program.process().processId()), SIGKILL);
    QVERIFY(program.process().waitForFinished(kWait));
    QVERIFY(fileHolds(store, "IPADDR=sz:127.0.0.9"));
}

QTEST_GUILESS_MAIN(TestOperatorSends)
#include "tst_operatorsends.moc"
