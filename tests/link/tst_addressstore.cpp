/*
 * Checks which address a TModBus loads and when it stores one, using a key under the machine root
 * and another under the user root. The table-driven test seeds the keys through store(), loads,
 * and compares the address and both keys as stored() reads them. Write-back happens when the link
 * is destroyed, so each test ends the link's life before its last look at the machine key. Each
 * test and each row gets its own temporary registry directory.
 */
#include "link/modbusunit.h"
#include "platform/pause.h"
#include "platform/registry.h"

#include <QTemporaryDir>
#include <QTest>

using platform::Registry;

namespace {
const QString kMachineKey = QStringLiteral("\\SOFTWARE\\Dremholt\\Korvane");
const QString kUserKey = QStringLiteral("Korvane");
const QString kValue = QStringLiteral("IPADDR");

// An empty type creates the key but leaves it without the value, a state the link treats
// differently from a missing key.
void store(Registry::RootKey root, const QString &key, const QString &type, const QString &data)
{
    Registry reg(root);
    QVERIFY(reg.openKey(key, true));
    if (!type.isEmpty())
        QVERIFY(reg.writeRaw(kValue, type, data));
}

// "<absent>" when the key is missing, "<none>" when the value is.
QString stored(Registry::RootKey root, const QString &key)
{
    Registry reg(root);
    if (!reg.openKeyReadOnly(key))
        return QStringLiteral("<absent>");
    if (!reg.valueExists(kValue))
        return QStringLiteral("<none>");
    QString value;
    if (!reg.readString(kValue, &value, nullptr))
        return QStringLiteral("<not text>");
    return value;
}
} // namespace

class TestAddressStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadsAndMoves_data();
    void loadsAndMoves();
    void writesBackTypedAddress();
    void emptiedAddressWritesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAddressStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // This runs before every row, so a link made afterwards finds only what its own test stored;
    // assigning m_dir has already removed the previous directory.
    qputenv("KORVANE_REGISTRY_DIR", m_dir->path().toLocal8Bit());
    setPauseHandler([](int) {});
}

void TestAddressStore::cleanup()
{
    setPauseHandler(nullptr);
}

void TestAddressStore::loadsAndMoves_data()
{
    QTest::addColumn<QString>("machineType"); // empty: no machine key; "-": key without value
    QTest::addColumn<QString>("machineData");
    QTest::addColumn<QString>("userType");
    QTest::addColumn<QString>("userData");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("problem");
    // The two After columns hold what stored() returns, so an empty string here means a value that
    // is present but empty.
    QTest::addColumn<QString>("machineAfter");
    QTest::addColumn<QString>("userAfter");

    QTest::newRow("nothing stored") << QString() << QString() << QString() << QString() << QStringLiteral("0.0.0.0")
                                    << false << QStringLiteral("<absent>") << QStringLiteral("<absent>");
    QTest::newRow("machine address") << QStringLiteral("sz") << QStringLiteral("10.1.2.3") << QString() << QString()
                                     << QStringLiteral("10.1.2.3") << false << QStringLiteral("10.1.2.3")
                                     << QStringLiteral("<absent>");
    QTest::newRow("empty machine value counts as none")
        << QStringLiteral("sz") << QString() << QStringLiteral("sz") << QStringLiteral("10.9.9.9")
        << QStringLiteral("0.0.0.0") << false << QString() << QStringLiteral("10.9.9.9");
    QTest::newRow("machine key without value, user key untouched")
        << QStringLiteral("-") << QString() << QStringLiteral("sz") << QStringLiteral("10.9.9.9")
        << QStringLiteral("0.0.0.0") << false << QStringLiteral("<none>") << QStringLiteral("10.9.9.9");
    QTest::newRow("user address moves to the machine key")
        << QString() << QString() << QStringLiteral("sz") << QStringLiteral("172.16.0.5")
        << QStringLiteral("172.16.0.5") << false << QStringLiteral("172.16.0.5") << QStringLiteral("<absent>");
    QTest::newRow("empty user value moves nothing")
        << QString() << QString() << QStringLiteral("sz") << QString() << QStringLiteral("0.0.0.0") << false
        << QStringLiteral("<absent>") << QString();
    // The same dword goes unreported here but is reported under the machine key in the next row;
    // neither case changes what is stored.
    QTest::newRow("user value not text is swallowed")
        << QString() << QString() << QStringLiteral("dword") << QStringLiteral("5") << QStringLiteral("0.0.0.0")
        << false << QStringLiteral("<absent>") << QStringLiteral("<not text>");
    QTest::newRow("machine value not text is reported")
        << QStringLiteral("dword") << QStringLiteral("5") << QString() << QString() << QStringLiteral("0.0.0.0") << true
        << QStringLiteral("<not text>") << QStringLiteral("<absent>");
}

void TestAddressStore::loadsAndMoves()
{
    QFETCH(QString, machineType);
    QFETCH(QString, machineData);
    QFETCH(QString, userType);
    QFETCH(QString, userData);
    QFETCH(QString, edit);
    QFETCH(bool, problem);
    QFETCH(QString, machineAfter);
    QFETCH(QString, userAfter);

    // The "-" marker becomes an empty type, which makes store() create the bare key.
    if (!machineType.isEmpty())
        store(Registry::RootKey::LocalMachine, kMachineKey, machineType == QLatin1String("-") ? QString() : machineType,
              machineData);
    if (!userType.isEmpty())
        store(Registry::RootKey::CurrentUser, kUserKey, userType, userData);

    auto link = std::make_unique<TModBus>();
    QString reported;
    QCOMPARE(link->LoadAddress(&reported), edit);
    QCOMPARE(link->clientSocket()->address(), edit);
    QCOMPARE(!reported.isEmpty(), problem);
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), machineAfter);
    QCOMPARE(stored(Registry::RootKey::CurrentUser, kUserKey), userAfter);

    // Loading alone writes nothing new at the end of the run.
    link.reset();
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), machineAfter);
}

void TestAddressStore::writesBackTypedAddress()
{
    {
        TModBus link;
        link.LoadAddress();
        link.AddressChange(QStringLiteral("10.0.0.7"));
        // A typed address stays in the link alone until the link is destroyed; the key first
        // appears after the closing brace below.
        QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), QStringLiteral("<absent>"));
    }
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), QStringLiteral("10.0.0.7"));
}

void TestAddressStore::emptiedAddressWritesNothing()
{
    store(Registry::RootKey::LocalMachine, kMachineKey, QStringLiteral("sz"), QStringLiteral("10.1.1.1"));
    {
        TModBus link;
        link.LoadAddress();
        link.AddressChange(QString());
        QVERIFY(link.ipAddress().isEmpty());
    }
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), QStringLiteral("10.1.1.1"));
}

QTEST_GUILESS_MAIN(TestAddressStore)
#include "tst_addressstore.moc"
