#include "core/link/gatewaylink.h"
#include "core/platform/pause.h"
#include "core/settings/addressstore.h"
#include "core/settings/registry.h"
#include "core/settings/rememberedaddress.h"
#include "gui/link/linkbinding.h"
#include "support/loopbackgateway.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr int kWait = 10000;

QString shown(const QSignalSpy &status)
{
    return status.isEmpty() ? QString() : status.last().at(0).toString();
}

// The link with the remembered address loaded and the edit bound to it, as
// the program has them; they go in the program's order, the edit first and
// the link last, the address written back in between.
struct Bound
{
    explicit Bound(QString *problem = nullptr) { typing = attachAddressEdit(&link, &edit, address.load(problem)); }

    GatewayLink link;
    RememberedAddress address{link};
    QLineEdit edit;
    AddressTyping *typing = nullptr;
};
}

namespace {
// The edit's texts as the operator types text one character at a time.
QStringList typedOneByOne(const QString &text, const QString &from = QString())
{
    QStringList texts;
    for (qsizetype i = 1; i <= text.size(); ++i)
        texts.append(from + text.left(i));
    return texts;
}

// The edit's texts as the operator takes text back with Backspace.
QStringList erasedOneByOne(const QString &text, int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts.append(text.chopped(i));
    return texts;
}

// What the address store holds; "<none>" when nothing.
QString storedAddress()
{
    platform::Registry reg(platform::Registry::RootKey::LocalMachine);
    QString value;
    if (!reg.openKeyReadOnly(QLatin1String(AddressStore::MachineKey))
        || !reg.readString(QLatin1String(AddressStore::ValueName), &value, nullptr) || value.isEmpty())
        return QStringLiteral("<none>");
    return value;
}

void storeAddress(const QString &address)
{
    QFile::remove(platform::Registry::storePath(platform::Registry::RootKey::LocalMachine));
    if (address.isEmpty())
        return;
    platform::Registry reg(platform::Registry::RootKey::LocalMachine);
    if (reg.openKey(QLatin1String(AddressStore::MachineKey), true))
        reg.writeString(QLatin1String(AddressStore::ValueName), address);
}
} // namespace

// The window's controls bound to the link: the address edit feeds it, the
// status panel follows it from the moment the window is shown.
class TestLinkBinding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void editShowsRememberedAddressAndTypingReconnects();
    void keysReachTheLinkOnceSettled_data();
    void keysReachTheLinkOnceSettled();
    void panelFollowsTheLinkOnlyOnceStarted();
    void panelGoneBeforeTheLinkIsLeftAlone();
    void typedAddressIsFollowedOnceSettled_data();
    void typedAddressIsFollowedOnceSettled();
    void typedAddressIsStoredOnceSettled();

private:
    // A fresh store each time: a link writes its address back when it goes.
    std::unique_ptr<QTemporaryDir> m_registry;
    LoopbackGateway m_gateway;
    // Where the typing tests connect; listening from the start, so that the
    // rows of their tables can name its port.
    LoopbackGateway m_typingGateway;
    QList<int> m_pauses;
};

void TestLinkBinding::initTestCase()
{
    QVERIFY(m_typingGateway.listen());
}

void TestLinkBinding::init()
{
    m_registry = std::make_unique<QTemporaryDir>();
    qputenv("KORVANE_REGISTRY_DIR", m_registry->path().toLocal8Bit());
    QVERIFY(m_gateway.listen());
    qputenv("KORVANE_GATEWAY_PORT", QByteArray::number(m_gateway.port()));
    m_pauses.clear();
    setPauseHandler([this](int ms) { m_pauses.append(ms); });
}

void TestLinkBinding::cleanup()
{
    setPauseHandler(nullptr);
    qunsetenv("KORVANE_GATEWAY_PORT");
    m_gateway.close();
}

void TestLinkBinding::editShowsRememberedAddressAndTypingReconnects()
{
    {
        platform::Registry reg(platform::Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(QLatin1String(AddressStore::MachineKey), true));
        QVERIFY(reg.writeString(QLatin1String(AddressStore::ValueName), QStringLiteral("10.9.8.7")));
    }
    QString problem;
    Bound bound(&problem);
    GatewayLink &link = bound.link;
    QLineEdit &edit = bound.edit;
    QCOMPARE(edit.text(), QStringLiteral("10.9.8.7"));
    QVERIFY(problem.isEmpty());
    // Loading the edit is no change of address: the link still has its own.
    QCOMPARE(link.clientSocket()->address(), QStringLiteral("10.9.8.7"));

    edit.setText(QStringLiteral("127.0.0.1"));
    // Followed once the typing has settled, not before.
    QCOMPARE(link.ipAddress(), QStringLiteral("10.9.8.7"));
    QVERIFY(bound.typing->pending());
    QTRY_VERIFY_WITH_TIMEOUT(link.clientSocket()->active(), kWait);
    QCOMPARE(link.ipAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_gateway.connections(), 1);
}

void TestLinkBinding::keysReachTheLinkOnceSettled_data()
{
    // Every row starts connected to the gateway by its address and port. In
    // the keys, %P is that port and %D its last digit; '\b' is Backspace and
    // '\r' Return; the first key other than Backspace replaces the whole text.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("keepsLink");
    QTest::addColumn<int>("connections"); // new ones at the gateway

    QTest::newRow("Backspace and the same digit again") << QStringLiteral("\b%D") << true << 0;
    QTest::newRow("Backspace, the same digit and Enter") << QStringLiteral("\b%D\r") << true << 0;
    // The environment names the gateway's port too: "localhost" on the way
    // would reach it.
    QTest::newRow("retyped by name") << QStringLiteral("localhost:%P") << false << 1;
    QTest::newRow("retyped by name, then Enter") << QStringLiteral("localhost:%P\r") << false << 1;
}

void TestLinkBinding::keysReachTheLinkOnceSettled()
{
    QFETCH(QString, keys);
    QFETCH(bool, keepsLink);
    QFETCH(int, connections);
    const QString port = QString::number(m_gateway.port());
    keys.replace(QLatin1String("%P"), port).replace(QLatin1String("%D"), port.right(1));
    const QString stored = QStringLiteral("127.0.0.1:") + port;
    {
        platform::Registry reg(platform::Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(QLatin1String(AddressStore::MachineKey), true));
        QVERIFY(reg.writeString(QLatin1String(AddressStore::ValueName), stored));
    }
    const int connectionsBefore = m_gateway.connections();
    Bound bound;
    GatewayLink &link = bound.link;
    QLineEdit &edit = bound.edit;
    QSignalSpy down(&link, &GatewayLink::linkDown);
    QLabel panel;
    startConnection(&link, &panel);
    QTRY_COMPARE_WITH_TIMEOUT(panel.text(), QStringLiteral("Connected"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_gateway.connections(), connectionsBefore + 1, kWait);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.end(false);
    if (!keys.startsWith(QLatin1Char('\b')))
        edit.selectAll();

    for (QChar key : std::as_const(keys)) {
        if (key == QLatin1Char('\b'))
            QTest::keyClick(&edit, Qt::Key_Backspace);
        else if (key == QLatin1Char('\r'))
            QTest::keyClick(&edit, Qt::Key_Return);
        else
            QTest::keyClick(&edit, key.toLatin1());
        // No keystroke drops the link; Enter does when the text is new.
        if (key != QLatin1Char('\r') || keepsLink)
            QVERIFY2(link.clientSocket()->active(), qPrintable(edit.text()));
    }
    const QString text = edit.text();
    if (keys.endsWith(QLatin1Char('\r'))) {
        QVERIFY(!bound.typing->pending());
        QCOMPARE(link.ipAddress(), text);
    } else {
        QVERIFY(bound.typing->pending());
        QCOMPARE(link.ipAddress(), stored);
        QTRY_VERIFY_WITH_TIMEOUT(!bound.typing->pending(), kWait);
    }
    QCOMPARE(link.ipAddress(), text);
    QTRY_COMPARE_WITH_TIMEOUT(m_gateway.connections(), connectionsBefore + 1 + connections, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(panel.text(), QStringLiteral("Connected"), kWait);
    QCOMPARE(m_gateway.connections(), connectionsBefore + 1 + connections);
    QCOMPARE(down.size(), keepsLink ? 0 : 1);
}

void TestLinkBinding::panelFollowsTheLinkOnlyOnceStarted()
{
    Bound bound;
    GatewayLink &link = bound.link;
    QLineEdit &edit = bound.edit;
    QLabel panel;
    edit.setText(QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(link.clientSocket()->active(), kWait);
    QVERIFY(panel.text().isEmpty()); // not bound yet

    startConnection(&link, &panel);
    QCOMPARE(panel.text(), QStringLiteral("Connected"));
    m_gateway.dropPeer();
    QTRY_COMPARE_WITH_TIMEOUT(panel.text(), QStringLiteral("Closed"), kWait);
}

void TestLinkBinding::panelGoneBeforeTheLinkIsLeftAlone()
{
    // The window goes before the link: the link's next status text must
    // reach no panel that is gone.
    Bound bound;
    GatewayLink &link = bound.link;
    QLineEdit &edit = bound.edit;
    auto panel = std::make_unique<QLabel>();
    QSignalSpy status(&link, &GatewayLink::statusChanged);
    startConnection(&link, panel.get());
    edit.setText(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(panel->text(), QStringLiteral("Connected"), kWait);
    panel.reset();
    const qsizetype before = status.size();
    m_gateway.dropPeer();
    QTRY_VERIFY_WITH_TIMEOUT(!link.clientSocket()->active(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(status.size() > before, kWait);
}

void TestLinkBinding::typedAddressIsFollowedOnceSettled_data()
{
    QTest::addColumn<QString>("stored");    // empty: nothing stored
    QTest::addColumn<QStringList>("edits"); // the edit's text after each keystroke
    QTest::addColumn<bool>("enter");        // Enter after the last one
    QTest::addColumn<bool>("keepsLink");    // nothing to follow: the link stays as it was
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("connections"); // new ones at the gateway
    QTest::addColumn<QString>("storedAfter");

    // The environment names the gateway's port, so an address on the way
    // that names none would reach it as well as the one typed.
    const QString gateway = QStringLiteral("127.0.0.1:%1").arg(m_typingGateway.port());
    const QString byName = QStringLiteral("localhost:%1").arg(m_typingGateway.port());
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            closedPort = probe.serverPort();
    }
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    const QString connected = QStringLiteral("Connected");

    QTest::newRow("typed one by one") << QString() << QStringList{QString()} + typedOneByOne(gateway) << false << false
                                      << connected << 1 << gateway;
    QTest::newRow("typed one by one, then Enter")
        << QString() << QStringList{QString()} + typedOneByOne(gateway) << true << false << connected << 1 << gateway;
    QTest::newRow("a name typed one by one")
        << QString() << QStringList{QString()} + typedOneByOne(byName) << false << false << connected << 1 << byName;
    QTest::newRow("blanks around are not kept")
        << QString() << QStringList{QLatin1Char(' ') + gateway + QLatin1Char(' ')} << false << false << connected << 1
        << gateway;
    QTest::newRow("Backspace and the same digit again")
        << gateway << QStringList{gateway.chopped(1), gateway} << false << true << connected << 0 << gateway;
    QTest::newRow("Enter on the address in use")
        << gateway << QStringList{gateway} << true << true << connected << 0 << gateway;
    QTest::newRow("port taken back: the environment's port")
        << closed << erasedOneByOne(closed, int(QString::number(closedPort).size()) + 1) << false << false << connected
        << 1 << QStringLiteral("127.0.0.1");
    QTest::newRow("emptied") << gateway << erasedOneByOne(gateway, int(gateway.size())) << false << false
                             << QStringLiteral("No address specified") << 0 << gateway;
    QTest::newRow("blanks only") << gateway << QStringList{QStringLiteral("  ")} << true << false
                                 << QStringLiteral("No address specified") << 0 << gateway;
    QTest::newRow("port 0") << gateway << QStringList{QStringLiteral("127.0.0.1:"), QStringLiteral("127.0.0.1:0")}
                            << false << false << QStringLiteral("Bad address: port must be 1 to 65535") << 0 << gateway;
    QTest::newRow("blank inside") << gateway << QStringList{QStringLiteral("127.0.0 .1")} << true << false
                                  << QStringLiteral("Bad address: blanks inside the address") << 0 << gateway;
    QTest::newRow("nothing stored, bad port typed")
        << QString() << typedOneByOne(QStringLiteral(":70000"), QStringLiteral("127.0.0.1")) << false << false
        << QStringLiteral("Bad address: port must be 1 to 65535") << 0 << QStringLiteral("<none>");
}

void TestLinkBinding::typedAddressIsFollowedOnceSettled()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, edits);
    QFETCH(bool, enter);
    QFETCH(bool, keepsLink);
    QFETCH(QString, status);
    QFETCH(int, connections);
    QFETCH(QString, storedAfter);
    storeAddress(stored);
    qputenv("KORVANE_GATEWAY_PORT", QByteArray::number(m_typingGateway.port()));
    const int connectionsAtStart = m_typingGateway.connections();
    {
        Bound bound;
        GatewayLink &link = bound.link;
        QSignalSpy statusSpy(&link, &GatewayLink::statusChanged);
        link.startConnection();
        // The first attempt is over before the operator types.
        QTRY_VERIFY_WITH_TIMEOUT(shown(statusSpy) != QStringLiteral("Connecting ..."), kWait);
        if (link.clientSocket()->active())
            QTRY_COMPARE_WITH_TIMEOUT(m_typingGateway.connections(), connectionsAtStart + 1, kWait);
        const int connectionsBefore = m_typingGateway.connections();
        const QString addressBefore = link.clientSocket()->address();
        const QString rememberedBefore = link.ipAddress();

        m_pauses.clear();
        for (const QString &text : std::as_const(edits))
            bound.edit.setText(text);
        QElapsedTimer sinceTyping;
        sinceTyping.start();
        if (enter) {
            Q_EMIT bound.edit.returnPressed();
            QVERIFY(!bound.typing->pending());
        } else {
            // Nothing follows a text that may still change.
            QVERIFY(bound.typing->pending());
            QCOMPARE(link.clientSocket()->address(), addressBefore);
            QCOMPARE(link.ipAddress(), rememberedBefore);
            QCOMPARE(storedAddress(), stored.isEmpty() ? QStringLiteral("<none>") : stored);
            QTRY_VERIFY_WITH_TIMEOUT(!bound.typing->pending(), kWait);
            QVERIFY2(sinceTyping.elapsed() >= AddressTyping::SettleMs - 30,
                     qPrintable(QString::number(sinceTyping.elapsed())));
        }
        // Following the text takes the link down and pauses; nothing else
        // on the way here does.
        QCOMPARE(m_pauses.isEmpty(), keepsLink);
        QTRY_COMPARE_WITH_TIMEOUT(shown(statusSpy), status, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_typingGateway.connections(), connectionsBefore + connections, kWait);
        // Remembered as soon as it was settled on, never on the way there.
        QCOMPARE(storedAddress(), storedAfter);
    }
    QCOMPARE(storedAddress(), storedAfter);
}

void TestLinkBinding::typedAddressIsStoredOnceSettled()
{
    const QString store = m_registry->filePath(QStringLiteral("local-machine.reg"));
    QFile::remove(store);
    Bound bound;
    bound.edit.setText(QStringLiteral("10.1.2.3"));
    Q_EMIT bound.edit.returnPressed();
    // Stored while the program still runs, not only at its end.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(store);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("IPADDR=sz:10.1.2.3");
        }(),
        kWait);
}

QTEST_MAIN(TestLinkBinding)
#include "tst_linkbinding.moc"
