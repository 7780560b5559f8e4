/*
 * Checks the trend window's plot, its recording to a file, the traffic log's saving and the
 * window's menu item and keys. Some tests start the main program, with or without the simulator,
 * and follow answers from the live view into the trend window. Others feed a lone TrendWindow with
 * hand-built samples, whose times and weights are then known exactly. Results are read back as a
 * user would meet them: texts and points from the chart, the title and summary, and the bytes of
 * the written file. Because the window may update later than the data arrives, tests first wait
 * for a title, summary or axis to settle and then compare the rest once.
 */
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
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Upper limit in milliseconds for the waits on the running program. A wait ends as soon as its
// condition holds, so the length costs time only when a test fails.
constexpr int kWait = 20000;
const QByteArray kConfig = "Sheet Standard\nitem 'Capacity'\n";

// The numbers the chart shows along its axes, read off the texts drawn in
// its scene: the weight axis's plain numbers, the time axis's "-60 s".
struct AxisLabels
{
    // Sorted upwards once shownLabels() has filled it; a bare number drawn anywhere in the scene
    // lands here.
    QList<double> weights;
    // The numbers without their " s", sorted upwards, so the start of the span comes first and now
    // comes last.
    QList<double> seconds;
    // Every visible text as drawn and in scene order, those that are no numbers included. It keeps
    // what the conversion to double loses, such as the sign of "-0".
    QStringList texts;
};

// Takes a snapshot of the scene as it is at the call. A test that waits for the axis to settle
// must therefore call it again for each try.
AxisLabels shownLabels(const TrendWindow &window)
{
    AxisLabels labels;
    const auto *view = partOf<QChartView>(&window, QStringLiteral("TrendChart"));
    for (QGraphicsItem *item : view->scene()->items()) {
        // Items that are no QObject, such as plain lines, give null here and are passed over
        // together with the hidden texts.
        const auto *text = item->toGraphicsObject() ? qobject_cast<QGraphicsTextItem *>(item->toGraphicsObject())
                                                    : nullptr;
        if (!text || !text->isVisible())
            continue;
        QString shown = text->toPlainText();
        labels.texts.append(shown);
        QList<double> *axis = &labels.weights;
        // "-60 s" loses its last two characters and goes to the seconds as -60; "4000" has no such
        // ending and stays with the weights.
        if (shown.endsWith(QLatin1String(" s"))) {
            shown.chop(2);
            axis = &labels.seconds;
        }
        bool number = false;
        const double value = shown.toDouble(&number);
        // A text that does not convert as a whole, such as a caption, stays in the list of texts
        // alone.
        if (number)
            axis->append(value);
    }
    // The scene promises no order by value, while notRoundTicks() takes the first two labels for
    // the step and the first and last for the range.
    std::sort(labels.weights.begin(), labels.weights.end());
    std::sort(labels.seconds.begin(), labels.seconds.end());
    return labels;
}

// Every weight the plot shows, each once, in order.
QList<qint32> plottedWeights(const TrendWindow &window)
{
    QList<qint32> weights;
    const auto *view = partOf<QChartView>(&window, QStringLiteral("TrendChart"));
    for (QAbstractSeries *series : view->chart()->series()) {
        const auto *line = qobject_cast<QLineSeries *>(series);
        if (!line)
            continue;
        // Chart points are doubles; rounding to the nearest whole number lets the tests compare
        // exactly with the weights that were fed in.
        for (const QPointF &point : line->points())
            weights.append(qint32(std::lround(point.y())));
    }
    // unique() drops only equal neighbours, so the sort has to come first. Many points at 6000 and
    // 5500 become {5500, 6000}, and a module whose gross equals its net leaves a single value.
    std::sort(weights.begin(), weights.end());
    weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
    return weights;
}

// Leaves the time unset; the caller fills it in before handing the sample on.
TrendSample weighs(int module, qint32 gross, qint32 net)
{
    TrendSample sample;
    sample.module = module;
    sample.hasValue = true;
    sample.gross = gross;
    sample.net = net;
    return sample;
}

// An answer that carries no weights: hasValue keeps its default, and the recording is expected to
// leave the gross field of such a row empty.
TrendSample noWeights(int module)
{
    TrendSample sample;
    sample.module = module;
    return sample;
}

// Why the labels of an axis are no round ticks around low and high, or an
// empty text: equal steps of 1, 2 or 5 times a power of ten, every label a
// multiple of the step.
QString notRoundTicks(const QList<double> &values, double low, double high)
{
    // Twelve digits write even the int32 limits, ten digits long, in full and without an exponent,
    // so a failure message shows the real labels.
    QStringList shown;
    for (double v : values)
        shown.append(QString::number(v, 'g', 12));
    const QString all = shown.join(QLatin1Char(' '));
    // Three labels are the fewest that give two steps to compare. The check also guards the
    // element accesses below against an empty or one-element list.
    if (values.size() < 3)
        return QStringLiteral("too few labels: %1").arg(all);
    // Scales the step to at least 1 and below 10: a step of 500 has a log of about 2.7, floored to
    // 2, and 500 / 100 gives 5. Two equal labels make the step 0 and the mantissa NaN, which
    // matches none of the three values and is reported.
    const double step = values.at(1) - values.at(0);
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    if (!qFuzzyCompare(mantissa, 1.0) && !qFuzzyCompare(mantissa, 2.0) && !qFuzzyCompare(mantissa, 5.0))
        return QStringLiteral("step %1 is not 1, 2 or 5 times a power of ten: %2").arg(step).arg(all);
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0 && !qFuzzyCompare(values.at(i) - values.at(i - 1), step))
            return QStringLiteral("unequal steps: %1").arg(all);
        // Equal steps alone would let 50, 150, 250 pass; the remainder of 50 by 100 rejects them.
        // Negative labels work too, as -600 by 200 leaves a zero.
        if (std::fmod(values.at(i), step) != 0)
            return QStringLiteral("%1 is not a multiple of %2: %3").arg(values.at(i)).arg(step).arg(all);
    }
    // The labels must enclose the data. For -386 to 1386, labels from -500 to 1500 pass, while
    // labels from 0 to 1500 would leave the low end uncovered.
    if (values.first() > low || values.last() < high)
        return QStringLiteral("%1 to %2 not within the labels: %3").arg(low).arg(high).arg(all);
    // Tests compare the result with an empty QString instead of checking a bool, so a failure
    // prints the reason.
    return QString();
}
} // namespace

// The trend window and the recording, fed by the whole program in this
// process polling the simulator in fixed mode, where every value is known.
class TestTrendWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs these slots in the order of their declaration. A slot ending in "_data" fills
    // the table for its namesake, which then runs once per row.
    void viewMenuOpensOneTrendWindow();
    void trendFollowsTheLiveViewWhileShown();
    void moduleChangeStartsANewSeries_data();
    void moduleChangeStartsANewSeries();
    void recordingHasARowPerAnswer();
    void recordingToAFileThatCannotBeWritten_data();
    void recordingToAFileThatCannotBeWritten();
    void saveLogWritesTheLinesShown();
    void keysCloseTheWindow_data();
    void keysCloseTheWindow();
    void axesShowRoundNumbers_data();
    void axesShowRoundNumbers();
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

    // The window does not exist until the menu item is first triggered.
    QVERIFY(!f.trendWindow());
    partOf<QAction>(&f, QStringLiteral("ViewTrendItem"))->trigger();
    QVERIFY(f.trendWindow());
    QVERIFY(f.trendWindow()->isVisible());
    // A window of its own, not a panel inside the main window.
    QVERIFY(f.trendWindow()->isWindow());
    // The span is in milliseconds, and a new window starts with one minute.
    QCOMPARE(f.trendWindow()->span(), 60 * 1000);
    TrendWindow *first = f.trendWindow();
    // Hiding must not destroy the window, since the second trigger has to bring back the same
    // object.
    f.trendWindow()->hide();
    partOf<QAction>(&f, QStringLiteral("ViewTrendItem"))->trigger();
    QCOMPARE(f.trendWindow(), first); // the same window again
}

void TestTrendWindow::trendFollowsTheLiveViewWhileShown()
{
    // Declared before the program, so it is destroyed after it: the simulator outlives the program
    // that polls it.
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    MainWindow &f = *app.form;
    // The expected weights follow from the module number: gross is 1000 times the number plus one,
    // net is 100 times the number less. Module 3 gives 4000 and 3700, module 5 gives 6000 and
    // 5500.
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(3);
    // An answer to a poll of module 0 may still be on its way; the live view
    // shows it as it comes. Open the trend once module 3 is what arrives.
    QTRY_COMPARE_WITH_TIMEOUT(app.livePage()->liveView()->grossRow()->valueField()->text(), QStringLiteral("4000"),
                              kWait);
    f.viewTrend();
    TrendWindow *trend = f.trendWindow();
    // Waits for several answers, so that the minimum and maximum below are drawn from more than
    // one sample.
    QTRY_VERIFY_WITH_TIMEOUT(trend->buffer().size() >= 10, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(trend->buffer().currentModule(), 3, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(trend->windowTitle(), QStringLiteral("Trend - Velk3"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(trend->summaryText(), QStringLiteral("Gross min 4000 max 4000    Net min 3700 max 3700"),
                              kWait);

    // Another module: its lines alone, under its name.
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(5);
    QTRY_COMPARE_WITH_TIMEOUT(trend->windowTitle(), QStringLiteral("Trend - Velk5"), kWait);
    // If samples of module 3 were still counted, the gross minimum would read 4000 instead of
    // 6000.
    QTRY_COMPARE_WITH_TIMEOUT(trend->summaryText(), QStringLiteral("Gross min 6000 max 6000    Net min 5500 max 5500"),
                              kWait);
    QCOMPARE(plottedWeights(*trend), (QList<qint32>{5500, 6000}));

    // Hidden, it takes nothing in.
    trend->hide();
    // An unchanged size proves something only if answers kept coming meanwhile. So the test waits
    // until the live view has counted more than ten further answers before it compares.
    const int kept = trend->buffer().size();
    const qint64 shown = app.livePage()->liveView()->responseCount();
    QTRY_VERIFY_WITH_TIMEOUT(app.livePage()->liveView()->responseCount() > shown + 10, kWait);
    QCOMPARE(trend->buffer().size(), kept);
}

// Answers as the live view hands them over: each named after the module
// selected as it arrives, so the first after a change may be the old
// module's. The plot and the recording never put one module's weights under
// another's name.
void TestTrendWindow::moduleChangeStartsANewSeries_data()
{
    QTest::addColumn<QList<TrendSample>>("answers");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QList<qint32>>("plotted");
    QTest::addColumn<QList<QByteArray>>("rows"); // module and gross of each row

    // Each answer is named after the module its poll asked (the live view
    // drops an answer of a module no longer selected).
    const TrendSample velk0 = weighs(0, 1000, 1000);
    const TrendSample velk3 = weighs(3, 4000, 3700);
    QTest::newRow("a change") << QList<TrendSample>{velk0, velk0, velk0, velk3, velk3, velk3}
                              << QStringLiteral("Trend - Velk3")
                              << QStringLiteral("Gross min 4000 max 4000    Net min 3700 max 3700")
                              << QList<qint32>{3700, 4000}
                              << QList<QByteArray>{"0,1000", "0,1000", "0,1000", "3,4000", "3,4000", "3,4000"};
    // The plot and summary cover module 0 as the last one selected, while the file keeps all six
    // rows, those of module 3 in the middle included.
    QTest::newRow("there and back") << QList<TrendSample>{velk0, velk0, velk3, velk3, velk0, velk0}
                                    << QStringLiteral("Trend - Velk0")
                                    << QStringLiteral("Gross min 1000 max 1000    Net min 1000 max 1000")
                                    << QList<qint32>{1000}
                                    << QList<QByteArray>{"0,1000", "0,1000", "3,4000", "3,4000", "0,1000", "0,1000"};
    // The weights of module 0 must not linger: the plot is empty and the summary says so. The rows
    // of module 3 are still written, with nothing after the comma for gross.
    QTest::newRow("to a module without weights")
        << QList<TrendSample>{velk0, velk0, noWeights(3), noWeights(3)} << QStringLiteral("Trend - Velk3")
        << QStringLiteral("No weights in this span") << QList<qint32>{}
        << QList<QByteArray>{"0,1000", "0,1000", "3,", "3,"};
}

void TestTrendWindow::moduleChangeStartsANewSeries()
{
    QFETCH(QList<TrendSample>, answers);
    QFETCH(QList<QByteArray>, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("weights.csv"));
    TrendWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.startRecording(path));
    // Twenty answers a second, the last one now.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Six answers get the times now - 250 ms up to now, rising by 50 ms, so they arrive in order
    // and lie well within the span.
    for (qsizetype i = 0; i < answers.size(); ++i) {
        TrendSample answer = answers.at(i);
        answer.time = now - (answers.size() - 1 - i) * 50;
        window.addSample(answer);
    }
    // Rows may reach the file with a delay while recording, so recording ends before the file is
    // read.
    window.stopRecording();

    QFETCH(QString, title);
    QFETCH(QString, summary);
    QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), title, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(window.summaryText(), summary, 5000);
    // Needs no wait of its own, because the summary has already settled on the same samples.
    QTEST(plottedWeights(window), "plotted");

    // The file keeps its shape: each row names its module.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting a text that ends in a line end leaves an empty last piece. With that and the
    // header taken off, the list holds the data rows alone.
    QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.takeFirst(), QByteArray("time,module,gross,net,qualifier"));
    QCOMPARE(lines.takeLast(), QByteArray());
    QList<QByteArray> written;
    for (const QByteArray &line : std::as_const(lines)) {
        const QList<QByteArray> fields = line.split(',');
        QCOMPARE(fields.size(), 5);
        // Module and gross are joined again as in the table: "3,4000" with a weight, "3," without
        // one.
        written.append(fields.at(1) + ',' + fields.at(2));
    }
    QCOMPARE(written, rows);
}

void TestTrendWindow::recordingHasARowPerAnswer()
{
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    MainWindow &f = *app.form;
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(2);
    // Recording starts only after module 2 is what arrives; otherwise an early row could name
    // another module and fail the checks below.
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
    // Stopped before the count is read, so that no row can come in between the count and the
    // reading of the file.
    trend->stopRecording();
    const qint64 rows = trend->recordedRows();
    QVERIFY(!trend->recording());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("time,module,gross,net,qualifier"));
    QCOMPARE(lines.last(), QByteArray()); // ends with a line end
    // The header and the empty piece after the last line end are no rows: 20 rows split into 22
    // pieces.
    QCOMPARE(lines.size() - 2, rows);
    QDateTime previous;
    // The offset must be written as a sign, hours and minutes, so a "Z" for UTC would not match.
    const QRegularExpression timeShape(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    for (int i = 1; i < lines.size() - 1; ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        QCOMPARE(fields.size(), 5);
        // Every row's time has the same shape, its offset from UTC included.
        QVERIFY2(timeShape.match(QString::fromLatin1(fields.at(0))).hasMatch(), lines.at(i).constData());
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(fields.at(0)), Qt::ISODateWithMs);
        QVERIFY2(at.isValid(), lines.at(i).constData());
        // The first row has nothing to compare with. Later rows may share a time with the one
        // before but never go back.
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
    // Only the device row depends on the platform; the missing folder is tested everywhere.
    if (path.startsWith(QLatin1String("/dev/")) && !QFile::exists(path))
        QSKIP("no such device here");
    SimProcess sim;
    AppFixture app(kConfig);
    QVERIFY(startWithSimulator(sim, app));
    MainWindow &f = *app.form;
    f.viewTrend();
    TrendWindow *trend = f.trendWindow();
    // Both rows must fail within the call. For the full device this means the first line has to be
    // really written out there, as opening succeeds and a line left in a buffer would not fail
    // yet.
    QVERIFY(!trend->startRecording(path));
    // The failure is to be told in one message box, not one for each answer that follows.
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
    // The frames are handed straight to the core, so the last two log lines are known without a
    // simulator.
    app.core()->onFrameReceived(QByteArray::fromHex("0013000000050504020001"));
    app.core()->onFrameSent(QByteArray::fromHex("01990000000300060000"));
    const QString path = app.workingDir() + QStringLiteral("/log.txt");
    QVERIFY(f.trafficLog()->writeTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    // The text of the log has line ends only between its lines; the file adds one after the last.
    QCOMPARE(saved, f.trafficLog()->toPlainText() + QLatin1Char('\n'));
    // After the connection's first event, with its time.
    QVERIFY2(saved.contains(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Connecting to "))),
             qPrintable(saved));
    // The leading line end pins the received frame to the start of a line, and the match at the
    // end pins both frames, in the order they were handed over, as the last two lines.
    QVERIFY2(saved.endsWith(
                 QStringLiteral("\nR<-  00 13 00 00 00 05 05 04 02 00 01\nTx= 01 99 00 00 00 03 00 06 00 00\n")),
             qPrintable(saved));
    // Saving without trouble shows no box, so the single one counted below comes from the failed
    // attempt.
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
    // Lives on the stack and is asked for its visibility after closing, so closing may hide it but
    // must not delete it.
    TrendWindow window;
    window.show();
    window.activateWindow();
    // Shortcuts work in the active window, so the keys are sent only once it is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, keys);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
}

void TestTrendWindow::axesShowRoundNumbers_data()
{
    // The distance between these two is 4294967295, more than a qint32 holds, so the axis has to
    // work out its range in a wider type.
    constexpr qint32 kInt32Min = std::numeric_limits<qint32>::min();
    constexpr qint32 kInt32Max = std::numeric_limits<qint32>::max();
    QTest::addColumn<int>("spanIndex");
    QTest::addColumn<bool>("weighs");
    QTest::addColumn<qint32>("gross");
    QTest::addColumn<qint32>("net");
    QTest::addColumn<double>("spanSeconds");
    // Gross and net are equal, so the data has no height, yet the axis must still show at least
    // three round labels around 4000. The first column picks the span: 0 for 10 s, 1 for 60 s, 2
    // for 10 min.
    QTest::newRow("still scale, 60 s") << 1 << true << 4000 << 4000 << 60.0;
    QTest::newRow("gross 4000 net 3700, 10 s") << 0 << true << 4000 << 3700 << 10.0;
    QTest::newRow("-386 to 1386, 10 min") << 2 << true << 1386 << -386 << 600.0;
    // The range has to lie below zero as well: labels from -1000 to -900 in steps of 20 would
    // pass.
    QTest::newRow("negative") << 1 << true << -900 << -990 << 60.0;
    QTest::newRow("across zero") << 0 << true << 7 << -3 << 10.0;
    QTest::newRow("int32 from end to end") << 1 << true << kInt32Max << kInt32Min << 60.0;
    QTest::newRow("no weights") << 1 << false << 0 << 0 << 60.0;
}

void TestTrendWindow::axesShowRoundNumbers()
{
    QFETCH(int, spanIndex);
    // Hides the helper function of the same name within this test, which is why the samples below
    // are filled in field by field.
    QFETCH(bool, weighs);
    QFETCH(qint32, gross);
    QFETCH(qint32, net);
    QFETCH(double, spanSeconds);
    TrendWindow window;
    window.setSpanIndex(spanIndex);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A few answers of the last half second, well within every span.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 5; ++i) {
        TrendSample sample;
        sample.time = now - 500 + i * 100;
        sample.module = 1;
        sample.hasValue = weighs;
        sample.gross = gross;
        sample.net = net;
        window.addSample(sample);
    }
    // Without weights the axis is still expected to show round labels, now around 0.
    const double low = weighs ? std::min(gross, net) : 0;
    const double high = weighs ? std::max(gross, net) : 0;
    // The axis may be redrawn after the samples are added, so this check takes a new snapshot on
    // each try. Once it passes, the time axis is compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(notRoundTicks(shownLabels(window).weights, low, high), QString(), 5000);
    QCOMPARE(notRoundTicks(shownLabels(window).seconds, -spanSeconds, 0), QString());
    // The time axis ends at now and begins where the span does.
    QCOMPARE(shownLabels(window).seconds.first(), -spanSeconds);
    QCOMPARE(shownLabels(window).seconds.last(), 0.0);
    // A label "-0 s" converts to -0.0, which equals 0.0 and would pass the comparison above. Only
    // the drawn text shows the stray sign.
    const QStringList texts = shownLabels(window).texts;
    QVERIFY2(texts.contains(QStringLiteral("0 s")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY2(!texts.contains(QStringLiteral("-0 s")) && !texts.contains(QStringLiteral("-0")),
             qPrintable(texts.join(QLatin1Char('|'))));
}

// Creates the application object that the windows need and runs the slots. The include after it
// brings in the meta-object code, as the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
