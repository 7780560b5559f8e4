#include "support/programsession.h"

#include <QTest>

namespace {
constexpr int kWait = 20000;

const QByteArray kConfig = "Sheet Standard\n"
                           "item 'Capacity'\n"
                           "[FunctionButtons]\n"
                           "fbutton 0 'Zero' 'Set zero' 'Takes the gross weight as zero.',00010300,DIRECT,NULL\n"
                           "fbutton 12 'Gain' 'Gain factor' 'Calibration gain.',0220,DIALOG_1,FLOAT32\n";

const QString kPoll = QStringLiteral("unit=255 fn=4 addr=0x3300 count=5");
const QString kGainWrite = QStringLiteral("fn=16 addr=0x0220 count=2");
} // namespace

// What the program shows, judged through its automation socket while it runs
// as a process of its own against the simulator, with every real pause.
class TestScreenTrust : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void silentGatewayGreysTheValues();
    void floatWrittenAgainIsTheSameBits();
    void refusedWriteIsSaidInWords();
};

void TestScreenTrust::silentGatewayGreysTheValues()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, kConfig));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text rowGross/edbxValue")), QStringLiteral("ok 1000"),
                              kWait);
    QCOMPARE(client.command(QStringLiteral("tip rowGross/edbxValue")), QStringLiteral("ok"));

    // The same gateway, but it stops answering.
    const quint16 port = sim.port();
    sim.stop();
    QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed"), QStringLiteral("--silent")}, port));
    QTRY_VERIFY_WITH_TIMEOUT(!sim.requests(kPoll).isEmpty(), kWait);
    // The number stays, greyed, and says since when: nobody takes it for
    // what the scale weighs now.
    for (const char *row : {"rowGross", "rowNet", "rowQualifier"})
        QTRY_VERIFY_WITH_TIMEOUT(client.command(QStringLiteral("tip %1/edbxValue").arg(QLatin1String(row)))
                                     .startsWith(QLatin1String("ok No answer since ")),
                                 kWait);
    QCOMPARE(client.command(QStringLiteral("text rowGross/edbxValue")), QStringLiteral("ok 1000"));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text StatusPanel0")), QStringLiteral("ok No answer"),
                              kWait);

    // Answers again: fresh values, no tip.
    sim.stop();
    QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed")}, port));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("tip rowGross/edbxValue")), QStringLiteral("ok"), kWait);
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestScreenTrust::floatWrittenAgainIsTheSameBits()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, kConfig));

    QVERIFY(sendCommand(client, QStringLiteral("click fnButton12")));
    // The register reads its own address: a tiny float, every digit shown.
    QTRY_VERIFY_WITH_TIMEOUT(
        client.command(QStringLiteral("text DialogForm1/edbxValue")).endsWith(QStringLiteral("E-37")), kWait);
    QVERIFY(sendCommand(client, QStringLiteral("clear DialogForm1/edbxValue")));
    QVERIFY(sendCommand(client, QStringLiteral("type DialogForm1/edbxValue 1.23456789")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text DialogForm1/edbxValue")),
                              QStringLiteral("ok 1.23456789"), kWait);
    QVERIFY(sendCommand(client, QStringLiteral("key DialogForm1/edbxValue Return")));
    QTRY_COMPARE_WITH_TIMEOUT(sim.requests(kGainWrite).size(), 1, kWait);
    QVERIFY2(sim.requests(kGainWrite).first().endsWith(QStringLiteral("values=0x3F9E,0x0652")),
             qPrintable(sim.requests(kGainWrite).first()));

    // Opened again, the value shown and written back unchanged: the same bits,
    // not a rounded copy over the calibrated value.
    QVERIFY(sendCommand(client, QStringLiteral("click fnButton12")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text DialogForm1/edbxValue")),
                              QStringLiteral("ok 1.2345679"), kWait);
    QVERIFY(sendCommand(client, QStringLiteral("key DialogForm1/edbxValue Return")));
    QTRY_COMPARE_WITH_TIMEOUT(sim.requests(kGainWrite).size(), 2, kWait);
    QVERIFY2(sim.requests(kGainWrite).at(1).endsWith(QStringLiteral("values=0x3F9E,0x0652")),
             qPrintable(sim.requests(kGainWrite).at(1)));
}

void TestScreenTrust::refusedWriteIsSaidInWords()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, kConfig,
                                     {QStringLiteral("--exception"), QStringLiteral("0x0300:6")}));
    QVERIFY(sendCommand(client, QStringLiteral("click fnButton0")));
    QTRY_VERIFY_WITH_TIMEOUT(!sim.requests(QStringLiteral("fn=6 addr=0x0300")).isEmpty(), kWait);
    // The gateway refused: said in words, with the module and the register,
    // where the operator looks and in the log that is kept.
    const QString said = QStringLiteral("Velk0 0x0300: server device busy (exception 6)");
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text StatusPanel0")), QStringLiteral("ok ") + said, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        client.command(QStringLiteral("text Memo1")).contains(QStringLiteral("Exception: ") + said), kWait);
}

QTEST_GUILESS_MAIN(TestScreenTrust)
#include "tst_screentrust.moc"
