#include "core/link/gatewaylink.h"
#include "core/platform/pause.h"
#include "core/settings/addressstore.h"
#include "core/settings/registry.h"
#include "gui/link/linkbinding.h"
#include "support/loopbackgateway.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr int kWait = 10000;
}

// The window's controls bound to the link: the address edit feeds it, the
// status panel follows it from the moment the window is shown.
class TestLinkBinding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void editShowsRememberedAddressAndTypingReconnects();
    void keysReachTheLinkOnceSettled_data();
    void keysReachTheLinkOnceSettled();
    void panelFollowsTheLinkOnlyOnceStarted();
    void panelGoneBeforeTheLinkIsLeftAlone();

private:
    // A fresh store each time: a link writes its address back when it goes.
    std::unique_ptr<QTemporaryDir> m_registry;
    LoopbackGateway m_gateway;
};

void TestLinkBinding::init()
{
    m_registry = std::make_unique<QTemporaryDir>();
    qputenv("KORVANE_REGISTRY_DIR", m_registry->path().toLocal8Bit());
    QVERIFY(m_gateway.listen());
    qputenv("KORVANE_GATEWAY_PORT", QByteArray::number(m_gateway.port()));
    setPauseHandler([](int) {});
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
    GatewayLink link;
    QLineEdit edit;
    QString problem;
    link.loadAddress(&problem);
    attachAddressEdit(&link, &edit);
    QCOMPARE(edit.text(), QStringLiteral("10.9.8.7"));
    QVERIFY(problem.isEmpty());
    // Loading the edit is no change of address: the link still has its own.
    QCOMPARE(link.clientSocket()->address(), QStringLiteral("10.9.8.7"));

    edit.setText(QStringLiteral("127.0.0.1"));
    // Followed once the typing has settled, not before.
    QCOMPARE(link.ipAddress(), QStringLiteral("10.9.8.7"));
    QVERIFY(link.addressPending());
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
    GatewayLink link;
    QSignalSpy down(&link, &GatewayLink::linkDown);
    QLineEdit edit;
    QLabel panel;
    link.loadAddress();
    attachAddressEdit(&link, &edit);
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
        QVERIFY(!link.addressPending());
        QCOMPARE(link.ipAddress(), text);
    } else {
        QVERIFY(link.addressPending());
        QCOMPARE(link.ipAddress(), stored);
        QTRY_VERIFY_WITH_TIMEOUT(!link.addressPending(), kWait);
    }
    QCOMPARE(link.ipAddress(), text);
    QTRY_COMPARE_WITH_TIMEOUT(m_gateway.connections(), connectionsBefore + 1 + connections, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(panel.text(), QStringLiteral("Connected"), kWait);
    QCOMPARE(m_gateway.connections(), connectionsBefore + 1 + connections);
    QCOMPARE(down.size(), keepsLink ? 0 : 1);
}

void TestLinkBinding::panelFollowsTheLinkOnlyOnceStarted()
{
    GatewayLink link;
    QLineEdit edit;
    QLabel panel;
    link.loadAddress();
    attachAddressEdit(&link, &edit);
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
    GatewayLink link;
    QLineEdit edit;
    auto panel = std::make_unique<QLabel>();
    QSignalSpy status(&link, &GatewayLink::statusChanged);
    link.loadAddress();
    attachAddressEdit(&link, &edit);
    startConnection(&link, panel.get());
    edit.setText(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(panel->text(), QStringLiteral("Connected"), kWait);
    panel.reset();
    const qsizetype before = status.size();
    m_gateway.dropPeer();
    QTRY_VERIFY_WITH_TIMEOUT(!link.clientSocket()->active(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(status.size() > before, kWait);
}

QTEST_MAIN(TestLinkBinding)
#include "tst_linkbinding.moc"
