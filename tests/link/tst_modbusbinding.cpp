/*
 * Binds a line edit and a label to a TModBus that talks to a loopback gateway, and checks both
 * directions: text in the edit sets the address and starts a connection, while the label shows the
 * link's state from StartConnection until detachWindow. Setup passes a temporary registry
 * directory and the gateway's port through environment variables before a test creates its link.
 * Connecting and closing finish in the event loop, so the tests wait for them.
 */
#include "link/modbusbinding.h"
#include "link/modbusunit.h"
#include "platform/pause.h"
#include "platform/registry.h"
#include "support/loopbackgateway.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Upper limit in milliseconds; each wait ends as soon as its condition holds.
constexpr int kWait = 10000;
}

// The window's controls bound to the link: the address edit feeds it, the
// status panel follows it from the moment the window is shown.
class TestModbusBinding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void editShowsRememberedAddressAndTypingReconnects();
    void panelFollowsTheLinkOnlyOnceStarted();
    void detachedLinkNoLongerWritesThePanel();

private:
    // A fresh store each time: a link writes its address back when it goes.
    std::unique_ptr<QTemporaryDir> m_registry;
    LoopbackGateway m_gateway;
};

void TestModbusBinding::init()
{
    m_registry = std::make_unique<QTemporaryDir>();
    qputenv("KORVANE_REGISTRY_DIR", m_registry->path().toLocal8Bit());
    // The gateway has to listen first, because its port is read for the environment on the next
    // line.
    QVERIFY(m_gateway.listen());
    qputenv("KORVANE_GATEWAY_PORT", QByteArray::number(m_gateway.port()));
    setPauseHandler([](int) {});
}

void TestModbusBinding::cleanup()
{
    setPauseHandler(nullptr);
    qunsetenv("KORVANE_GATEWAY_PORT");
    m_gateway.close();
}

void TestModbusBinding::editShowsRememberedAddressAndTypingReconnects()
{
    {
        platform::Registry reg(platform::Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(QLatin1String(TModBus::MachineKey), true));
        QVERIFY(reg.writeString(QLatin1String(TModBus::ValueName), QStringLiteral("10.9.8.7")));
    }
    TModBus link;
    QLineEdit edit;
    QString problem;
    AttachAddressEdit(&link, &edit, &problem);
    QCOMPARE(edit.text(), QStringLiteral("10.9.8.7"));
    QVERIFY(problem.isEmpty());
    // Loading the edit is no change of address: the link still has its own.
    QCOMPARE(link.clientSocket()->address(), QStringLiteral("10.9.8.7"));

    // Setting the text is enough to reconnect, with no Enter key or further call, and it hands
    // over the whole address as one change.
    edit.setText(QStringLiteral("127.0.0.1"));
    QCOMPARE(link.ipAddress(), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(link.clientSocket()->active(), kWait);
    QCOMPARE(m_gateway.connections(), 1);
}

void TestModbusBinding::panelFollowsTheLinkOnlyOnceStarted()
{
    TModBus link;
    QLineEdit edit;
    QLabel panel;
    AttachAddressEdit(&link, &edit);
    edit.setText(QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(link.clientSocket()->active(), kWait);
    QVERIFY(panel.text().isEmpty()); // not bound yet

    StartConnection(&link, &panel);
    // Checked without waiting: the connection already stands, so StartConnection itself must show
    // the present state and not leave the panel empty until the next change.
    QCOMPARE(panel.text(), QStringLiteral("Connected"));
    m_gateway.dropPeer();
    QTRY_COMPARE_WITH_TIMEOUT(panel.text(), QStringLiteral("Closed"), kWait);
}

void TestModbusBinding::detachedLinkNoLongerWritesThePanel()
{
    TModBus link;
    QLineEdit edit;
    QLabel panel;
    AttachAddressEdit(&link, &edit);
    StartConnection(&link, &panel);
    // Here the panel is bound before the address is set, so "Connected" arrives as a later change
    // and has to be waited for.
    edit.setText(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(panel.text(), QStringLiteral("Connected"), kWait);
    link.detachWindow();
    m_gateway.dropPeer();
    // Wait until the link has noticed the drop; otherwise the check below could pass before there
    // was a change to show.
    QTRY_VERIFY_WITH_TIMEOUT(!link.clientSocket()->active(), kWait);
    QCOMPARE(panel.text(), QStringLiteral("Connected"));
}

QTEST_MAIN(TestModbusBinding)
#include "tst_modbusbinding.moc"
