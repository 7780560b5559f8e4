#include "gui/statusline.h"
#include "support/screenpixels.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QtTest>

namespace {

// Where the counters panel starts in the strip; the strip's width sets the
// panel's.
constexpr int kCountersLeft = 804;
constexpr int kStripHeight = 23;

// The counters panel as it was: a plain label set up like the other two.
QLabel *plainPanel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setIndent(2);
    label->setAutoFillBackground(true);
    return label;
}

// A window with the strip at its top and, below it, the plain label at the
// counters panel's size.
struct Window
{
    explicit Window(int panelWidth)
    {
        window.resize(kCountersLeft + panelWidth, 2 * kStripHeight + 10);
        strip = new StatusLine(&window);
        strip->setGeometry(0, 0, kCountersLeft + panelWidth, kStripHeight);
        strip->arrangePanels();
        reference = plainPanel(&window);
        reference->setGeometry(kCountersLeft, kStripHeight + 10, panelWidth, kStripHeight);
    }

    void show(const QString &text)
    {
        strip->showCountersLater(text);
        strip->showPendingCounters();
        reference->setText(text);
    }

    QWidget window;
    StatusLine *strip = nullptr;
    QLabel *reference = nullptr;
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

// Whether the font puts a character of lefts followed by one of rights
// somewhere else than each alone; then the panel rightly leaves texts with
// such a pair where it joins pieces to the label.
bool fontJoinsAnyOf(const QFont &font, const QString &lefts, const QString &rights)
{
    const QFontMetricsF metrics(font);
    for (const QChar a : lefts) {
        for (const QChar b : rights) {
            if (metrics.horizontalAdvance(QString(a) + b)
                != metrics.horizontalAdvance(a) + metrics.horizontalAdvance(b))
                return true;
        }
    }
    return false;
}

} // namespace

class TestStatusLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countersLookLikeALabel_data();
    void countersLookLikeALabel();
    void newCountersRepaintThePanelAlone();
    void panelsKeepTheirNames();
};

void TestStatusLine::countersLookLikeALabel_data()
{
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("painted");

    // A step shows a text, or changes the window: "@font", "@italic",
    // "@palette", "@disable", "@enable". painted: how the panel paints the
    // last text in the window: "label" when it leaves it to the label,
    // "pixels" from its pieces' kept pixels, "pieces" either so or as glyphs
    // placed from its pieces (where their ink meets in this font).
    const QStringList counting{"TxC=0 RxC=0",  "TxC=1 RxC=0",   "TxC=1 RxC=1",        "TxC=2 RxC=1",
                               "TxC=10 RxC=9", "TxC=11 RxC=11", "TxC=98765 RxC=98764"};
    // Counts of every length, each digit at many places within a pixel.
    QStringList manyCounts;
    for (quint32 tx = 7, rx = 3; tx < 4000000000u; tx = tx * 3 + 1, rx = tx - tx / 7)
        manyCounts << QStringLiteral("TxC=%1 RxC=%2").arg(tx).arg(rx);
    // More runs of letters than the panel keeps pieces for.
    QStringList otherTexts;
    for (int i = 0; i < 80; ++i)
        otherTexts << QStringLiteral("%1%2=%3").arg(QChar(u'a' + i % 26)).arg(QChar(u'A' + i / 26)).arg(i);
    otherTexts << QStringLiteral("TxC=1 RxC=1");
    const QString longest = QStringLiteral("TxC=4294967295 RxC=4294967295");
    // 150: the window at its drawn size, the least it shrinks to; 288: the
    // window filling a screen 1100 pixels wide; 600: a wide screen.
    for (const int width : {150, 288, 600}) {
        const QByteArray w = QByteArray::number(width);
        QTest::newRow("counting, " + w) << width << counting << "pixels";
        QTest::newRow("many counts, " + w) << width << manyCounts << "pixels";
        QTest::newRow("many other texts, " + w) << width << otherTexts << "pixels";
        QTest::newRow("too long to fit, cut off, " + w) << width << QStringList{"TxC=1 RxC=1", longest} << "pixels";
        QTest::newRow("long, then short, " + w) << width << QStringList{longest, "TxC=3 RxC=2"} << "pixels";
        QTest::newRow("emptied, " + w) << width << QStringList{"TxC=7 RxC=7", ""} << "label";
        QTest::newRow("after a font change, " + w)
            << width << QStringList{"TxC=7 RxC=7", "@font", "TxC=8 RxC=7", "TxC=8 RxC=8"} << "pixels";
        QTest::newRow("slanted, " + w) << width << (QStringList{"@italic"} + manyCounts) << "pieces";
        QTest::newRow("after a palette change, " + w)
            << width << QStringList{"TxC=7 RxC=7", "@palette", "TxC=8 RxC=8"} << "pixels";
        QTest::newRow("disabled, " + w) << width << QStringList{"TxC=7 RxC=7", "@disable", "TxC=8 RxC=8"} << "label";
        QTest::newRow("enabled again, " + w)
            << width << QStringList{"@disable", "TxC=8 RxC=8", "@enable", "TxC=9 RxC=9"} << "pixels";
        // Texts the panel leaves to the label.
        QTest::newRow("a blank at the end, " + w) << width << QStringList{"TxC=1 RxC=1", "TxC=2 RxC=2 "} << "label";
        QTest::newRow("letters beyond ASCII, " + w)
            << width << QStringList{"TxC=1 RxC=1", QStringLiteral("Zähler=2 Antw.=2")} << "label";
        QTest::newRow("counters after other letters, " + w)
            << width << QStringList{QStringLiteral("Zähler=2 Antw.=2"), "TxC=3 RxC=3"} << "pixels";
        QTest::newRow("ligature and tab, " + w) << width << QStringList{"TxC=1 RxC=1", "fi=2\tffl=3"} << "label";
    }
}

void TestStatusLine::countersLookLikeALabel()
{
    QFETCH(int, panelWidth);
    QFETCH(QStringList, steps);
    QFETCH(QString, painted);

    Window w(panelWidth);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    paintWhatIsDue();
    CountersPanel *panel = w.strip->countersPanel();
    QCOMPARE(panel->size(), QSize(panelWidth, kStripHeight));
    QCOMPARE(panel->objectName(), QStringLiteral("StatusPanel2"));

    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("@font")) {
            QFont font = w.window.font();
            font.setPointSizeF(font.pointSizeF() * 1.3);
            font.setBold(true);
            w.window.setFont(font);
        } else if (step == QLatin1String("@italic")) {
            QFont font = w.window.font();
            font.setItalic(true);
            font.setPointSizeF(font.pointSizeF() * 1.2);
            w.window.setFont(font);
        } else if (step == QLatin1String("@palette")) {
            QPalette palette = w.window.palette();
            palette.setColor(QPalette::Window, QColor(0x40, 0x90, 0x60));
            palette.setColor(QPalette::WindowText, QColor(0xff, 0xf0, 0xc0));
            w.window.setPalette(palette);
        } else if (step == QLatin1String("@disable") || step == QLatin1String("@enable")) {
            w.window.setEnabled(step == QLatin1String("@enable"));
        } else {
            w.show(step);
            QCOMPARE(panel->text(), step);
        }
        paintWhatIsDue();
        QCOMPARE(onScreen(panel), onScreen(w.reference));
    }
    // The counters join digits to digits, "=" to a digit and a digit to a
    // blank.
    const QString digits = QStringLiteral("0123456789");
    if (painted != QLatin1String("label")
        && (fontJoinsAnyOf(panel->font(), digits + u'=', digits)
            || fontJoinsAnyOf(panel->font(), digits, digits + u' ')))
        QSKIP("This font kerns the counters' characters; the label paints them");
    using Painted = CountersPanel::Painted;
    if (painted == QLatin1String("label"))
        QCOMPARE(panel->lastPainted(), Painted::ByLabel);
    else if (painted == QLatin1String("pixels"))
        QCOMPARE(panel->lastPainted(), Painted::Pixels);
    else
        QVERIFY(panel->lastPainted() == Painted::Pixels || panel->lastPainted() == Painted::Glyphs);
    // Into a picture of the panel its glyphs are drawn, as the label would.
    const QImage grabbed = panel->grab().toImage();
    QCOMPARE(panel->lastPainted(), painted == QLatin1String("label") ? Painted::ByLabel : Painted::Glyphs);
    QCOMPARE(grabbed, w.reference->grab().toImage());
}

void TestStatusLine::newCountersRepaintThePanelAlone()
{
    Window w(150);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.show(QStringLiteral("TxC=1 RxC=1"));
    paintWhatIsDue();
    PaintRecorder window(&w.window);
    PaintRecorder strip(w.strip);
    PaintRecorder status(w.strip->statusPanel());
    PaintRecorder hint(w.strip->findChild<QLabel *>(QStringLiteral("StatusPanel1")));
    PaintRecorder counters(w.strip->countersPanel());

    w.strip->showCountersLater(QStringLiteral("TxC=2 RxC=1"));
    paintWhatIsDue();
    // Not shown until the answer comes, or a while passes.
    QCOMPARE(counters.rects.size(), 0);
    QCOMPARE(w.strip->countersPanel()->text(), QStringLiteral("TxC=1 RxC=1"));
    w.strip->showPendingCounters();
    paintWhatIsDue();
    QCOMPARE(counters.rects.size(), 1);
    // Inside the frame: the bevel is not drawn again.
    QVERIFY(w.strip->countersPanel()->contentsRect().contains(counters.rects.first()));
    QCOMPARE(window.rects.size(), 0);
    QCOMPARE(strip.rects.size(), 0);
    QCOMPARE(status.rects.size(), 0);
    QCOMPARE(hint.rects.size(), 0);

    // The same counters again paint nothing.
    w.strip->showCountersLater(QStringLiteral("TxC=2 RxC=1"));
    w.strip->showPendingCounters();
    paintWhatIsDue();
    QCOMPARE(counters.rects.size(), 1);
}

void TestStatusLine::panelsKeepTheirNames()
{
    StatusLine strip;
    strip.resize(954, kStripHeight);
    strip.arrangePanels();
    // Tests and the automation find the panels by name, as labels.
    for (int i = 0; i < 3; ++i)
        QVERIFY(strip.findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i)));
    QCOMPARE(strip.findChild<QLabel *>(QStringLiteral("StatusPanel0")), strip.statusPanel());
    QCOMPARE(strip.findChild<QLabel *>(QStringLiteral("StatusPanel2")), strip.countersPanel());
    QCOMPARE(strip.countersPanel()->geometry(), QRect(kCountersLeft, 0, 150, kStripHeight));
}

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
