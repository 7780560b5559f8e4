#include "core/link/gatewaylink.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/live/valuerow.h"
#include "gui/mainwindow.h"
#include "gui/trafficlog.h"
#include "gui/trend/trendwindow.h"
#include "support/appfixture.h"
#include "support/simfixture.h"
#include "support/simprocess.h"
#include "support/windowparts.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>

namespace {
constexpr int kWait = 20000;
const QByteArray kConfig = "Sheet Standard\nitem 'Capacity'\n";
} // namespace

// The trend window and the recording, fed by the whole program in this
// process polling the simulator in fixed mode, where every value is known.
class TestTrendWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void viewMenuOpensOneTrendWindow();
    void trendFollowsTheLiveViewWhileShown();
    void recordingHasARowPerAnswer();
    void recordingToAFileThatCannotBeWritten_data();
    void recordingToAFileThatCannotBeWritten();
    void saveLogWritesTheLinesShown();
    void keysCloseTheWindow_data();
    void keysCloseTheWindow();
};

void TestTrendWindow::viewMenuOpensOneTrendWindow()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    // "View" stands between "File" and "Help".
    const QList<QAction *> menus = f.menuBar()->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus.at(1)->menu(), partOf<QMenu>(&f, QStringLiteral("ViewMenu")));
    QCOMPARE(partOf<QMenu>(&f, QStringLiteral("ViewMenu"))->title(), QStringLiteral("&View"));
    QCOMPARE(partOf<QAction>(&f, QStringLiteral("ViewTrendItem"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));

    QVERIFY(!f.trendWindow());
    partOf<QAction>(&f, QStringLiteral("ViewTrendItem"))->trigger();
    QVERIFY(f.trendWindow());
    QVERIFY(f.trendWindow()->isVisible());
    QVERIFY(f.trendWindow()->isWindow());
    QCOMPARE(f.trendWindow()->span(), 60 * 1000);
    TrendWindow *first = f.trendWindow();
    f.trendWindow()->hide();
    partOf<QAction>(&f, QStringLiteral("ViewTrendItem"))->trigger();
    QCOMPARE(f.trendWindow(), first); // the same window again
}

void TestTrendWindow::trendFollowsTheLiveViewWhileShown()
{
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    MainWindow &f = *app.form;
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(3);
    // An answer to a poll of module 0 may still be on its way; the live view
    // shows it as it comes. Open the trend once module 3 is what arrives.
    QTRY_COMPARE_WITH_TIMEOUT(app.livePage()->liveView()->grossRow()->valueField()->text(), QStringLiteral("4000"),
                              kWait);
    f.viewTrend();
    TrendWindow *trend = f.trendWindow();
    QTRY_VERIFY_WITH_TIMEOUT(trend->buffer().size() >= 10, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(trend->buffer().currentModule(), 3, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(trend->windowTitle(), QStringLiteral("Trend - Velk3"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(trend->summaryText(), QStringLiteral("Gross min 4000 max 4000    Net min 3700 max 3700"),
                              kWait);

    // Hidden, it takes nothing in.
    trend->hide();
    const int kept = trend->buffer().size();
    const qint64 shown = app.livePage()->liveView()->responseCount();
    QTRY_VERIFY_WITH_TIMEOUT(app.livePage()->liveView()->responseCount() > shown + 10, kWait);
    QCOMPARE(trend->buffer().size(), kept);
}

void TestTrendWindow::recordingHasARowPerAnswer()
{
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    MainWindow &f = *app.form;
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(2);
    QTRY_COMPARE_WITH_TIMEOUT(app.livePage()->liveView()->grossRow()->valueField()->text(), QStringLiteral("3000"),
                              kWait);
    f.viewTrend();
    TrendWindow *trend = f.trendWindow();
    const QString path = app.workingDir() + QStringLiteral("/weights.csv");
    QVERIFY(trend->startRecording(path));
    QVERIFY(trend->recording());
    QTRY_VERIFY_WITH_TIMEOUT(trend->recordedRows() >= 20, kWait);
    QVERIFY(trend->recordText().contains(QStringLiteral("weights.csv")));
    // Written at least once a second, before Stop.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(path).size() > 20 * 20, kWait);
    trend->stopRecording();
    const qint64 rows = trend->recordedRows();
    QVERIFY(!trend->recording());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("time,module,gross,net,qualifier"));
    QCOMPARE(lines.last(), QByteArray()); // ends with a line end
    QCOMPARE(lines.size() - 2, rows);
    QDateTime previous;
    for (int i = 1; i < lines.size() - 1; ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        QCOMPARE(fields.size(), 5);
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(fields.at(0)), Qt::ISODateWithMs);
        QVERIFY2(at.isValid(), lines.at(i).constData());
        QVERIFY(!previous.isValid() || previous <= at);
        previous = at;
        QCOMPARE(fields.at(1), QByteArray("2"));
        QCOMPARE(fields.at(2), QByteArray("3000"));
        QCOMPARE(fields.at(3), QByteArray("2800"));
        QCOMPARE(fields.at(4), QByteArray("0002"));
    }

    // Recording again appends, without a second header.
    QVERIFY(trend->startRecording(path));
    QTRY_VERIFY_WITH_TIMEOUT(trend->recordedRows() >= 2, kWait);
    trend->stopRecording();
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll().count("time,module"), 1);
}

void TestTrendWindow::recordingToAFileThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("folder missing") << QStringLiteral("/nonexistent-folder/weights.csv");
    // Opens, but its first line cannot be written.
    QTest::newRow("device full") << QStringLiteral("/dev/full");
}

void TestTrendWindow::recordingToAFileThatCannotBeWritten()
{
    QFETCH(QString, path);
    if (path.startsWith(QLatin1String("/dev/")) && !QFile::exists(path))
        QSKIP("no such device here");
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    MainWindow &f = *app.form;
    f.viewTrend();
    TrendWindow *trend = f.trendWindow();
    QVERIFY(!trend->startRecording(path));
    QTRY_COMPARE_WITH_TIMEOUT(app.boxes.size(), 1, kWait);
    QVERIFY(!trend->recording());
    QVERIFY(app.boxes.first().text.contains(QStringLiteral("Recording has stopped")));
    // The program goes on.
    const qint64 shown = app.livePage()->liveView()->responseCount();
    QTRY_VERIFY_WITH_TIMEOUT(app.livePage()->liveView()->responseCount() > shown + 5, kWait);
}

void TestTrendWindow::saveLogWritesTheLinesShown()
{
    AppFixture app(kConfig);
    QVERIFY(app.create());
    MainWindow &f = *app.form;
    app.core()->onFrameReceived(QByteArray::fromHex("0013000000050504020001"));
    app.core()->onFrameSent(QByteArray::fromHex("01990000000300060000"));
    const QString path = app.workingDir() + QStringLiteral("/log.txt");
    QVERIFY(f.trafficLog()->writeTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    QCOMPARE(saved, f.trafficLog()->toPlainText() + QLatin1Char('\n'));
    QCOMPARE(saved, QStringLiteral("R<-  00 13 00 00 00 05 05 04 02 00 01\nTx= 01 99 00 00 00 03 00 06 00 00\n"));
    QVERIFY(app.boxes.isEmpty());

    QVERIFY(!f.trafficLog()->writeTo(QStringLiteral("/nonexistent-folder/log.txt")));
    QCOMPARE(app.boxes.size(), 1);
}

void TestTrendWindow::keysCloseTheWindow_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
}

void TestTrendWindow::keysCloseTheWindow()
{
    QFETCH(QKeySequence, keys);
    TrendWindow window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, keys);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
}

QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
