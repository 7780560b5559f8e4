#include "core/settings/addressstore.h"
#include "support/automationclient.h"
#include "support/programprocess.h"
#include "support/simprocess.h"

#include <QFile>
#include <QTest>

namespace {
constexpr int kWait = 20000;

const QString kPoll = QStringLiteral("unit=255 fn=4 addr=0x3300 count=5");

bool fileHolds(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

bool writeStore(const QString &path, const QByteArray &address)
{
    QFile store(path);
    return store.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && store.write(AddressStore::storeFileText(address)) > 0;
}

// A command the program must take.
bool send(AutomationClient &client, const QString &line)
{
    const QString answer = client.command(line);
    if (!answer.startsWith(QStringLiteral("ok")))
        qWarning("%s -> %s", qPrintable(line), qPrintable(answer));
    return answer.startsWith(QStringLiteral("ok"));
}
} // namespace

// The address edit of the running program, typed into key by key through
// the automation socket, and judged by what reaches the simulator.
class TestAddressEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedAddressWithPortConnectsOnceAndIsRemembered();
};

void TestAddressEdit::typedAddressWithPortConnectsOnceAndIsRemembered()
{
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed")}));
    // The environment's port leads nowhere and the remembered address is
    // wrong: only the port typed with the address can reach the simulator.
    const quint16 nowhere = SimProcess::freePort();
    QVERIFY(nowhere != 0 && nowhere != sim.port());
    ProgramProcess program;
    const QString store = program.directory() + QStringLiteral("/registry/local-machine.reg");
    QVERIFY(writeStore(store, "127.0.0.2"));
    QVERIFY(program.start(nowhere));
    AutomationClient client(program.automationSocket());
    QVERIFY2(client.connectToProgram(), qPrintable(program.output()));
    QCOMPARE(client.command(QStringLiteral("text edbxIpAddr")), QStringLiteral("ok 127.0.0.2"));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text StatusPanel0")),
                              QStringLiteral("ok ConnectError(10061) connection refused"), kWait);
    QCOMPARE(sim.connectionsAccepted(), 0);

    // A port that cannot be is refused in words, and not remembered.
    const QString typed = QStringLiteral("127.0.0.1:%1").arg(sim.port());
    QVERIFY(send(client, QStringLiteral("tab PageControl2 0")));
    QVERIFY(send(client, QStringLiteral("clear edbxIpAddr")));
    QVERIFY(send(client, QStringLiteral("type edbxIpAddr 127.0.0.1:0")));
    QVERIFY(send(client, QStringLiteral("key edbxIpAddr Return")));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text StatusPanel0")),
                              QStringLiteral("ok Bad address: port must be 1 to 65535"), kWait);
    QVERIFY(fileHolds(store, "IPADDR=sz:127.0.0.2\n"));

    QVERIFY(send(client, QStringLiteral("clear edbxIpAddr")));
    QVERIFY(send(client, QStringLiteral("type edbxIpAddr ") + typed));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text edbxIpAddr")), QStringLiteral("ok ") + typed, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(sim.connectionsAccepted(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(client.command(QStringLiteral("text StatusPanel0")), QStringLiteral("ok Connected"),
                              kWait);
    // Remembered as typed, port and all, while the program runs.
    QTRY_VERIFY_WITH_TIMEOUT(fileHolds(store, "IPADDR=sz:" + typed.toLatin1() + '\n'), kWait);

    // The live view polls on that one connection.
    QVERIFY(send(client, QStringLiteral("tab PageControl2 2")));
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= 5, kWait);
    const qsizetype polls = sim.requests(kPoll).size();
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= polls + 10, kWait);
    QCOMPARE(sim.connectionsAccepted(), 1);
    QVERIFY2(program.running(), qPrintable(program.output()));

    // The next start reaches the simulator by the remembered port, although
    // the environment still names the other one.
    program.stop();
    QVERIFY(fileHolds(store, "IPADDR=sz:" + typed.toLatin1() + '\n'));
    QVERIFY(program.start(nowhere));
    QTRY_COMPARE_WITH_TIMEOUT(sim.connectionsAccepted(), 2, kWait);
    const qsizetype pollsBefore = sim.requests(kPoll).size();
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(kPoll).size() >= pollsBefore + 5, kWait);
    QVERIFY2(program.running(), qPrintable(program.output()));
}

QTEST_GUILESS_MAIN(TestAddressEdit)
#include "tst_addressedit.moc"
