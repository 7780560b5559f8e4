/*
 * Checks how the gateway's address is loaded from the registry, given to the link's socket and
 * written back after an edit. Each test fills a fresh registry directory through store, runs a
 * GatewayLink with a RememberedAddress on top of it, and reads the result through stored. The
 * address object refers to the link, so the link is created first and destroyed last. Typing that
 * has not settled is written only when these objects go, which is why the tests look at the store
 * both inside and after an inner scope.
 */
#include "core/link/gatewaylink.h"
#include "core/platform/pause.h"
#include "core/settings/addressstore.h"
#include "core/settings/registry.h"
#include "core/settings/rememberedaddress.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using platform::Registry;

namespace {
const QString kMachineKey = QLatin1String(AddressStore::MachineKey);
const QString kUserKey = QLatin1String(AddressStore::UserKey);
const QString kValue = QLatin1String(AddressStore::ValueName);

// Creates the key if needed. An empty type stops there and leaves a key without a value, which is
// a case of its own for loading.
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
    // Opened read-only, so that looking for a key does not create it.
    Registry reg(root);
    if (!reg.openKeyReadOnly(key))
        return QStringLiteral("<absent>");
    // Asked before reading, so that a missing value is not taken for one of the wrong type.
    if (!reg.valueExists(kValue))
        return QStringLiteral("<none>");
    QString value;
    if (!reg.readString(kValue, &value, nullptr))
        return QStringLiteral("<not text>");
    // A stored empty text comes back empty and so stays distinct from the three markers.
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
    void storedTextNamesHostAndPort_data();
    void storedTextNamesHostAndPort();
    void writesBackTypedAddress_data();
    void writesBackTypedAddress();
    void emptiedAddressWritesNothing();

private:
    // Owns the directory behind the registry; it is deleted with its contents when init puts a new
    // one in its place.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Gives each test and table row an empty registry. The variable has to be set before the test
// opens its first Registry.
void TestAddressStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("KORVANE_REGISTRY_DIR", m_dir->path().toLocal8Bit());
    // A handler that does nothing, so that pauses cost the tests no time.
    setPauseHandler([](int) {});
}

void TestAddressStore::cleanup()
{
    setPauseHandler(nullptr);
    // Set by some rows of the host and port test. Left in place, it would turn the expected port
    // 502 of later rows into 1503.
    qunsetenv("KORVANE_GATEWAY_PORT");
}

// The machine key comes first, and its mere presence is enough: even when it is empty or has no
// value, the user key is neither used nor changed. With no machine key, a user address is moved
// over.
void TestAddressStore::loadsAndMoves_data()
{
    QTest::addColumn<QString>("machineType"); // empty: no machine key; "-": key without value
    QTest::addColumn<QString>("machineData");
    QTest::addColumn<QString>("userType");
    QTest::addColumn<QString>("userData");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("problem");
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
    // A move, not a copy: the user key itself is gone afterwards, not just its value.
    QTest::newRow("user address moves to the machine key")
        << QString() << QString() << QStringLiteral("sz") << QStringLiteral("172.16.0.5")
        << QStringLiteral("172.16.0.5") << false << QStringLiteral("172.16.0.5") << QStringLiteral("<absent>");
    // The user key stays with its empty value, and no machine key is created for it.
    QTest::newRow("empty user value moves nothing")
        << QString() << QString() << QStringLiteral("sz") << QString() << QStringLiteral("0.0.0.0") << false
        << QStringLiteral("<absent>") << QString();
    // The same wrong type is passed over in silence under the user key but reported under the
    // machine key, as the next row shows.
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

    // The "-" becomes an empty type, so store creates the key and writes no value.
    if (!machineType.isEmpty())
        store(Registry::RootKey::LocalMachine, kMachineKey, machineType == QLatin1String("-") ? QString() : machineType,
              machineData);
    if (!userType.isEmpty())
        store(Registry::RootKey::CurrentUser, kUserKey, userType, userData);

    // Held by pointers so that the end of the run can be played out below, the address before the
    // link it refers to.
    auto link = std::make_unique<GatewayLink>();
    auto address = std::make_unique<RememberedAddress>(*link);
    QString reported;
    QCOMPARE(address->load(&reported), edit);
    QCOMPARE(link->clientSocket()->address(), edit);
    QCOMPARE(!reported.isEmpty(), problem);
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), machineAfter);
    QCOMPARE(stored(Registry::RootKey::CurrentUser, kUserKey), userAfter);

    // Loading alone writes nothing new at the end of the run.
    address.reset();
    link.reset();
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), machineAfter);
}

// A port in the text wins over the one in the environment, and 502 applies when neither names one.
// Names and IPv4 addresses are treated alike.
void TestAddressStore::storedTextNamesHostAndPort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("environment"); // KORVANE_GATEWAY_PORT; empty: unset
    QTest::addColumn<QString>("host");           // what the socket is given; empty: nothing
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("status"); // said at the first attempt; empty: an attempt starts

    QTest::newRow("address") << QStringLiteral("10.1.2.3") << QByteArray() << QStringLiteral("10.1.2.3") << 502
                             << QString();
    QTest::newRow("address and port") << QStringLiteral("10.1.2.3:1502") << QByteArray() << QStringLiteral("10.1.2.3")
                                      << 1502 << QString();
    QTest::newRow("name") << QStringLiteral("gw.local") << QByteArray() << QStringLiteral("gw.local") << 502
                          << QString();
    QTest::newRow("name and port") << QStringLiteral("gw.local:1502") << QByteArray() << QStringLiteral("gw.local")
                                   << 1502 << QString();
    QTest::newRow("the environment's port when the text names none")
        << QStringLiteral("gw.local") << QByteArray("1503") << QStringLiteral("gw.local") << 1503 << QString();
    QTest::newRow("the text's port before the environment's")
        << QStringLiteral("gw.local:1502") << QByteArray("1503") << QStringLiteral("gw.local") << 1502 << QString();
    // For a rejected text the socket is given no host, and the port column is not compared.
    QTest::newRow("bad port") << QStringLiteral("gw.local:0") << QByteArray() << QString() << 502
                              << QStringLiteral("Bad address: port must be 1 to 65535");
    QTest::newRow("IPv6") << QStringLiteral("[fe80::1]:502") << QByteArray() << QString() << 502
                          << QStringLiteral("Bad address: IPv6 addresses are not supported");
}

void TestAddressStore::storedTextNamesHostAndPort()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, environment);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, status);
    // Set before the link is created, so that it is in place whenever the port is worked out.
    if (!environment.isEmpty())
        qputenv("KORVANE_GATEWAY_PORT", environment);
    store(Registry::RootKey::LocalMachine, kMachineKey, QStringLiteral("sz"), text);
    {
        GatewayLink link;
        RememberedAddress address(link);
        QString problem;
        // The edit shows the text as stored, so that a bad one can be mended there.
        QCOMPARE(address.load(&problem), text);
        QCOMPARE(link.clientSocket()->address(), host);
        // Loading reports a problem exactly for the texts that the first attempt will refuse.
        QCOMPARE(problem.isEmpty(), status.isEmpty());
        if (!status.isEmpty()) {
            // Drops the prefix and compares the reason alone: in "Bad address: port must be 1 to
            // 65535" the first colon is at 11, so the text from 13 on is looked for.
            QVERIFY2(problem.contains(status.mid(status.indexOf(QLatin1Char(':')) + 2)), qPrintable(problem));
            // The spy is in place before the attempt, and no event loop runs in between, so the
            // status has to be emitted within startConnection itself.
            QSignalSpy said(&link, &GatewayLink::statusChanged);
            link.startConnection();
            QCOMPARE(said.size(), 1);
            QCOMPARE(said.first().first().toString(), status);
            // The refusal comes before any connection attempt.
            QVERIFY(!link.clientSocket()->connecting());
        } else {
            // The cast gives both sides the same type, which QCOMPARE needs.
            QCOMPARE(int(link.clientSocket()->port()), port);
        }
    }
    // Loading alone changes nothing in the store.
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), text);
}

// Each row gives the store's content twice: while the objects are alive, and after they are gone.
void TestAddressStore::writesBackTypedAddress_data()
{
    QTest::addColumn<QString>("before"); // empty: nothing stored
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("settled"); // else the program ends while the typing waits to settle
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("afterExit");

    const QString absent = QStringLiteral("<absent>");
    const QString typed = QStringLiteral("10.0.0.7");
    const QString old = QStringLiteral("10.1.1.1");
    // Settled text is stored at once, so both states are the same.
    QTest::newRow("settled") << QString() << typed << true << typed << typed;
    QTest::newRow("settled with a port") << old << QStringLiteral("gw.local:1502") << true
                                         << QStringLiteral("gw.local:1502") << QStringLiteral("gw.local:1502");
    // The end of the program ends the typing too.
    QTest::newRow("still typing at exit") << QString() << typed << false << absent << typed;
    // A port that is still missing after the colon makes the text unusable, so the old address
    // survives the exit.
    QTest::newRow("still typing a bad address at exit") << old << QStringLiteral("10.0.0.7:") << false << old << old;
    QTest::newRow("bad port settled") << old << QStringLiteral("10.0.0.7:0") << true << old << old;
    // 65536 is one above the highest port. Nothing is written, and the key is not created either.
    QTest::newRow("nothing stored, bad port settled")
        << QString() << QStringLiteral("10.0.0.7:65536") << true << absent << absent;
}

void TestAddressStore::writesBackTypedAddress()
{
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(bool, settled);
    QFETCH(QString, running);
    QFETCH(QString, afterExit);
    if (!before.isEmpty())
        store(Registry::RootKey::LocalMachine, kMachineKey, QStringLiteral("sz"), before);
    {
        GatewayLink link;
        RememberedAddress address(link);
        address.load();
        // Settled text goes through the link and reaches the store from there. Text still being
        // typed is handed to the address object, which keeps it and writes it, if usable, when it
        // is destroyed.
        if (settled)
            link.changeAddress(text);
        else
            address.typedAtClose(text);
        QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), running);
    }
    // The scope has ended: the address object went first, then the link, so a write held back
    // until the end has been made.
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), afterExit);
}

void TestAddressStore::emptiedAddressWritesNothing()
{
    store(Registry::RootKey::LocalMachine, kMachineKey, QStringLiteral("sz"), QStringLiteral("10.1.1.1"));
    {
        GatewayLink link;
        RememberedAddress address(link);
        address.load();
        link.changeAddress(QString());
        // Shows that the link did take the empty text, so the unchanged store below is not due to
        // an ignored edit.
        QVERIFY(link.ipAddress().isEmpty());
    }
    QCOMPARE(stored(Registry::RootKey::LocalMachine, kMachineKey), QStringLiteral("10.1.1.1"));
}

QTEST_GUILESS_MAIN(TestAddressStore)
#include "tst_addressstore.moc"
