/*
 * Runs the real main window in this process against a simulator in a process of its own, and
 * checks it from both ends: what the widgets show and which requests the simulator logged. Each
 * test builds a fresh simulator and fixture, and startWithSimulator has to succeed before a widget
 * is judged. Locals are destroyed in reverse order, so the program side goes before its gateway.
 * Values that depend on an answer are awaited with a timeout, because answers arrive through the
 * event loop; values that came with them are then compared at once.
 */
#include "core/bus/buscore.h"
#include "core/link/gatewaylink.h"
#include "gui/grid/modulecell.h"
#include "gui/grid/modulegrid.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/live/valuerow.h"
#include "gui/mainwindow.h"
#include "gui/parameters/parameterpages.h"
#include "gui/parameters/parameterrow.h"
#include "gui/parameters/parametersheet.h"
#include "gui/trafficlog.h"
#include "support/appfixture.h"
#include "support/simfixture.h"
#include "support/simprocess.h"
#include "support/windowparts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Milliseconds for one wait. A wait ends as soon as its condition holds, so the full time is spent
// only on a failure.
constexpr int kWait = 15000;
const QByteArray kConfig = "Sheet Standard\nitem 'Capacity'\nitem 'Resolution'\nitem 'Filter'\n\n"
                           "Sheet Filling\nitem 'Target'\nitem 'Coarse'\n";
} // namespace

// The whole program in this process against the gateway simulator in fixed
// mode, where every value is known in advance.
class TestEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void liveViewFollowsTheSelectedModule();
    void gridFillsTheTopRow();
    void parameterReadAndWriteBack();
    void silentGatewayRestartsAndPollingResumes();
};

void TestEndToEnd::liveViewFollowsTheSelectedModule()
{
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    LiveView *live = app.livePage()->liveView();
    // In fixed mode module k reads 1000 * (k + 1) gross and 900 * k + 1000 net: 1000 in both
    // fields for module 0, 4000 and 3700 for module 3.
    QTRY_COMPARE_WITH_TIMEOUT(live->grossRow()->valueField()->text(), QStringLiteral("1000"), kWait);
    QCOMPARE(live->netRow()->valueField()->text(), QStringLiteral("1000"));
    QCOMPARE(live->qualifierRow()->valueField()->text(), QStringLiteral("0000"));
    const int counted = live->counterEdit()->text().toInt();
    // One answer would not prove polling, so the counter has to climb by more than 5.
    QTRY_VERIFY_WITH_TIMEOUT(live->counterEdit()->text().toInt() > counted + 5, kWait);

    live->moduleSelector()->setCurrentIndex(3);
    QTRY_COMPARE_WITH_TIMEOUT(live->grossRow()->valueField()->text(), QStringLiteral("4000"), kWait);
    QCOMPARE(live->netRow()->valueField()->text(), QStringLiteral("3700"));
    QCOMPARE(live->qualifierRow()->valueField()->text(), QStringLiteral("0003"));
    QCOMPARE(live->grossRow()->maxField()->text(), QStringLiteral("4000"));
    // Each module has five registers, so module 3 starts at 0x3300 + 3 * 5 = 0x330F.
    QVERIFY(sim.log().contains(QStringLiteral("unit=255 fn=4 addr=0x330F count=5")));
    // Polls are not logged: only the connection's own events are there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    const QString log = app.form->trafficLog()->toPlainText();
    QVERIFY2(!log.contains(QLatin1String("Tx=")) && !log.contains(QLatin1String("R<-")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String(" Connected to 127.0.0.1 port ")), qPrintable(log));
}

void TestEndToEnd::gridFillsTheTopRow()
{
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app, {QStringLiteral("--missing"), QStringLiteral("5")}));
    partOf<QTabWidget>(app.form, QStringLiteral("PageControl2"))->setCurrentIndex(1);
    // The cells are stored column by column, so a step of 8 walks along the top row: index 56 is
    // module 7 and index 1 is module 8. One request of 8 * 5 = 40 registers covers the row, so
    // once its last module shows, the others are compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(app.moduleGrid()->cells()[7 * 8]->statusEdit()->text(), QStringLiteral("0007"), kWait);
    for (int k = 0; k < 8; ++k) {
        ModuleCell *cell = app.moduleGrid()->cells()[k * 8];
        // The module given to --missing has status 7FFF and an empty weight.
        if (k == 5) {
            QCOMPARE(cell->statusEdit()->text(), QStringLiteral("7FFF"));
            QVERIFY(cell->weightEdit()->text().isEmpty());
        } else {
            QCOMPARE(cell->weightEdit()->text(), QString::number(900 * k + 1000));
            QCOMPARE(cell->statusEdit()->text(), QStringLiteral("%1").arg(k, 4, 16, QLatin1Char('0')).toUpper());
        }
    }
    QCOMPARE(app.moduleGrid()->cells()[1]->statusEdit()->text(), QStringLiteral("##")); // Velk8
    QVERIFY(sim.log().contains(QStringLiteral("unit=255 fn=4 addr=0x3300 count=40")));
}

void TestEndToEnd::parameterReadAndWriteBack()
{
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    MainWindow &f = *app.form;
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(5);
    ParameterSheet *standard = f.parameterPages()->sheetAt(0);
    standard->readButton()->click();
    // Rows are read in order, so the last one is awaited and the earlier ones are compared at
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(standard->entries().at(2)->valueEdit()->text(), QStringLiteral("1000003"), kWait);
    QCOMPARE(standard->entries().at(0)->valueEdit()->text(), QStringLiteral("1000001"));
    QCOMPARE(standard->entries().at(1)->valueEdit()->text(), QStringLiteral("1000002"));
    // A cursor of 0 means that the cycle is over, and only then is the poll clock expected to run
    // again.
    QTRY_COMPARE_WITH_TIMEOUT(app.core()->paramState().paramCursor, 0u, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(app.core()->pollClock()->isActive(), kWait);
    QVERIFY(sim.log().contains(QStringLiteral("unit=5 fn=4 addr=0x2104 count=2")));

    ParameterRow *resolution = standard->entries().at(1);
    resolution->valueEdit()->setText(QStringLiteral("-2"));
    QVERIFY(resolution->setButton()->isEnabled());
    resolution->setButton()->click();
    // The write must hit the second row's own pair of registers, 0x2100 + 2 * 1 = 0x2102.
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("unit=5 fn=16 addr=0x2102 count=2")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(f.trafficLog()->toPlainText().contains(QStringLiteral("R<-  ")), kWait);

    standard->readButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(resolution->valueEdit()->text(), QStringLiteral("-2"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(standard->entries().at(2)->valueEdit()->text(), QStringLiteral("1000003"), kWait);
}

void TestEndToEnd::silentGatewayRestartsAndPollingResumes()
{
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    MainWindow &f = *app.form;
    QTRY_VERIFY_WITH_TIMEOUT(app.core()->state().rxCount > 3, kWait);
    // The program goes on trying the port it knows, so the simulator has to come back on the same
    // one.
    const quint16 port = sim.port();
    // Drops the pauses recorded during startup, so that the count of 250 ms pauses belongs to the
    // restart alone.
    app.pauses.clear();
    sim.stop();
    // The watchdog's restart: two 250 ms pauses around the reconnection. No
    // connection stood, so the panel keeps what the attempts said.
    QTRY_VERIFY_WITH_TIMEOUT(app.pauses.count(250) >= 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(partOf<QLabel>(&f, QStringLiteral("StatusPanel0"))->text(),
                              QStringLiteral("ConnectError(10061) connection refused"), kWait);

    QVERIFY(sim.start({QStringLiteral("--fixed")}, port));
    // Counted from here, so that answers received before the stop cannot satisfy the wait.
    const int received = app.core()->state().rxCount;
    QTRY_VERIFY_WITH_TIMEOUT(app.core()->state().rxCount > received + 3, 2 * kWait);
    QCOMPARE(partOf<QLabel>(&f, QStringLiteral("StatusPanel0"))->text(), QStringLiteral("Connected"));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
