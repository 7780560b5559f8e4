#include "gui/statusline.h"
#include "support/screenpixels.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStripWidth = 954;
constexpr int kStripHeight = 23;

// A window with the strip at its foot, as the main window has it.
struct Window
{
    Window()
    {
        window.resize(kStripWidth, 100);
        strip = new StatusLine(&window);
        strip->setGeometry(0, 100 - kStripHeight, kStripWidth, kStripHeight);
    }

    // The counters of an answered request, shown at once.
    void showAnswered(const QString &counters)
    {
        strip->showCountersLater(counters);
        strip->showPendingCounters();
    }

    QWidget window;
    StatusLine *strip = nullptr;
};

class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *watched) { watched->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }
};

} // namespace

class TestStatusLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countersWaitForTheAnswer_data();
    void countersWaitForTheAnswer();
    void newCountersRepaintThePanelAlone();
    void statusAndHintShown();
    void panelsAtTheirPlaces_data();
    void panelsAtTheirPlaces();
};

void TestStatusLine::countersWaitForTheAnswer_data()
{
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("answered");

    // sent: the counters of each request that goes out before the answer.
    QTest::newRow("the answer comes") << QStringList{u"TxC=2 RxC=1"_s} << true;
    QTest::newRow("no answer comes") << QStringList{u"TxC=2 RxC=1"_s} << false;
    QTest::newRow("two requests, then an answer") << QStringList{u"TxC=2 RxC=1"_s, u"TxC=3 RxC=1"_s} << true;
    QTest::newRow("two requests, no answer") << QStringList{u"TxC=2 RxC=1"_s, u"TxC=3 RxC=1"_s} << false;
}

void TestStatusLine::countersWaitForTheAnswer()
{
    QFETCH(QStringList, sent);
    QFETCH(bool, answered);

    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QLabel *panel = w.strip->countersPanel();
    w.showAnswered(QStringLiteral("TxC=1 RxC=1"));
    QCOMPARE(panel->text(), QStringLiteral("TxC=1 RxC=1"));

    QElapsedTimer since;
    since.start();
    for (const QString &counters : std::as_const(sent))
        w.strip->showCountersLater(counters);
    // Not shown as the request goes out.
    QCOMPARE(panel->text(), QStringLiteral("TxC=1 RxC=1"));
    if (answered) {
        w.strip->showPendingCounters();
        QCOMPARE(panel->text(), sent.last());
    } else {
        // Waited for in steps of a few milliseconds, so that counters shown
        // too soon are seen as such.
        QVERIFY(QTest::qWaitFor([&] { return panel->text() == sent.last(); }, 5000));
        // Not before the answer had its time (a coarse timer may fire up to
        // 5 % early).
        QVERIFY2(since.elapsed() >= StatusLine::CountersLateMs * 95 / 100,
                 qPrintable(QString::number(since.elapsed())));
    }
    // An answer with nothing waiting leaves the counters as they are.
    w.strip->showPendingCounters();
    QCOMPARE(panel->text(), sent.last());
}

void TestStatusLine::newCountersRepaintThePanelAlone()
{
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.showAnswered(QStringLiteral("TxC=1 RxC=1"));
    paintWhatIsDue();
    PaintRecorder window(&w.window);
    PaintRecorder strip(w.strip);
    PaintRecorder status(w.strip->statusPanel());
    PaintRecorder hint(w.strip->hintPanel());
    PaintRecorder counters(w.strip->countersPanel());

    w.showAnswered(QStringLiteral("TxC=2 RxC=2"));
    paintWhatIsDue();
    QCOMPARE(counters.rects.size(), 1);
    // Inside the frame: the bevel is not drawn again.
    QVERIFY(w.strip->countersPanel()->contentsRect().contains(counters.rects.first()));
    QCOMPARE(window.rects.size(), 0);
    QCOMPARE(strip.rects.size(), 0);
    QCOMPARE(status.rects.size(), 0);
    QCOMPARE(hint.rects.size(), 0);

    // The same counters again paint nothing.
    w.showAnswered(QStringLiteral("TxC=2 RxC=2"));
    paintWhatIsDue();
    QCOMPARE(counters.rects.size(), 1);
}

void TestStatusLine::statusAndHintShown()
{
    StatusLine strip;
    const QString said = QStringLiteral("Connecting to 192.168.100.200:502, attempt 12 (connection refused)");
    strip.showStatus(said);
    strip.showHint(QStringLiteral("Exit this application"));
    QCOMPARE(strip.statusPanel()->text(), said);
    // The panel is narrower than such a text; its tool-tip holds all of it.
    QVERIFY(strip.statusPanel()->fontMetrics().horizontalAdvance(said) > strip.statusPanel()->contentsRect().width());
    QCOMPARE(strip.statusPanel()->toolTip(), said);
    QCOMPARE(strip.hintPanel()->text(), QStringLiteral("Exit this application"));
}

void TestStatusLine::panelsAtTheirPlaces_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("counters");

    QTest::newRow("hidden, as first made") << false << kStripWidth << QRect(804, 0, 150, kStripHeight);
    QTest::newRow("shown, window filling a screen") << true << 1092 << QRect(804, 0, 288, kStripHeight);
    QTest::newRow("shown, narrower than the panels") << true << 700 << QRect(804, 0, 50, kStripHeight);
}

void TestStatusLine::panelsAtTheirPlaces()
{
    QFETCH(bool, shown);
    QFETCH(int, width);
    QFETCH(QRect, counters);

    StatusLine strip;
    strip.resize(kStripWidth, kStripHeight);
    if (shown) {
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        strip.resize(width, kStripHeight);
        // The resize reaches a shown strip as an event.
        QTRY_COMPARE(strip.countersPanel()->geometry(), counters);
    } else {
        strip.resize(width, kStripHeight);
        strip.arrangePanels();
        QCOMPARE(strip.countersPanel()->geometry(), counters);
    }
    QCOMPARE(strip.statusPanel()->geometry(), QRect(0, 0, 200, kStripHeight));
    QCOMPARE(strip.hintPanel()->geometry(), QRect(202, 0, 600, kStripHeight));
    // Tests and the automation find the panels by name, as labels.
    QCOMPARE(strip.findChild<QLabel *>(QStringLiteral("StatusPanel0")), strip.statusPanel());
    QCOMPARE(strip.findChild<QLabel *>(QStringLiteral("StatusPanel1")), strip.hintPanel());
    QCOMPARE(strip.findChild<QLabel *>(QStringLiteral("StatusPanel2")), strip.countersPanel());
}

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
