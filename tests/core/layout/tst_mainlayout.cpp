/*
 * Checks the window layout arithmetic with plain sizes and rectangles, without creating a window.
 * designed() supplies the starting geometry, and the layout rows vary only the outer size, so each
 * difference in the results comes from the resize. The tab sheet and status panel functions are
 * checked separately with sizes of their own.
 */
#include "core/layout/mainlayout.h"

#include <QTest>

class TestMainLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
    void tabSheets_data();
    void tabSheets();
    void statusPanels_data();
    void statusPanels();
};

namespace {
// The window as first defined, before any resize.
MainLayoutInput designed(int w, int h)
{
    MainLayoutInput in;
    in.outer = QSize(w, h);
    in.pageControl2 = QRect(0, 8, 617, 585);
    in.bgParameters = QRect(624, 0, 329, 593);
    in.pageControl1 = QRect(8, 16, 313, 513);
    in.communicationSheet = QSize(609, 557);
    in.memo1 = QRect(8, 112, 481, 337);
    return in;
}
} // namespace

void TestMainLayout::layout_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QRect>("statusLine");
    QTest::addColumn<QRect>("pageControl2");
    QTest::addColumn<QRect>("bgParameters");
    QTest::addColumn<QRect>("pageControl1");
    // The status line top is the outer height less 69, 673 - 69 = 604, and the other heights
    // follow from it: 604 - 10 = 594, 604 - 2 = 602 and 602 - 20 = 582. The left pages get the
    // line's width less 333, 954 - 333 = 621, and the parameter box starts 2 further right.
    QTest::newRow("initial size") << QSize(962, 673) << QRect(0, 604, 954, 23) << QRect(0, 8, 621, 594)
                                  << QRect(623, 0, 329, 602) << QRect(4, 16, 321, 582);
    QTest::newRow("wider and taller") << QSize(1200, 800) << QRect(0, 731, 1192, 23) << QRect(0, 8, 859, 721)
                                      << QRect(861, 0, 329, 729) << QRect(4, 16, 321, 709);
    // The same sums go on below zero: 60 - 69 = -9 and 292 - 333 = -41. A clamp at any step would
    // change the values derived from it.
    QTest::newRow("too small goes negative, not clamped")
        << QSize(300, 60) << QRect(0, -9, 292, 23) << QRect(0, 8, -41, -19) << QRect(-39, 0, 329, -11)
        << QRect(4, 16, 321, -31);
}

void TestMainLayout::layout()
{
    QFETCH(QSize, outer);
    QFETCH(QRect, statusLine);
    QFETCH(QRect, pageControl2);
    QFETCH(QRect, bgParameters);
    QFETCH(QRect, pageControl1);
    const MainLayout out = computeMainLayout(designed(outer.width(), outer.height()));
    QCOMPARE(out.statusLine, statusLine);
    QCOMPARE(out.pageControl2, pageControl2);
    QCOMPARE(out.bgParameters, bgParameters);
    QCOMPARE(out.pageControl1, pageControl1);
    // The same in each row, because it depends on the communication sheet, which designed() keeps
    // fixed: 609 - 8 = 601 wide and 557 - 112 - 4 = 441 high.
    QCOMPARE(out.memo1, QRect(4, 112, 601, 441));
}

void TestMainLayout::tabSheets_data()
{
    QTest::addColumn<QSize>("pageControl");
    QTest::addColumn<QSize>("sheet");
    // A sheet is 8 narrower and 28 lower than its page control: 617 - 8 = 609 and 585 - 28 = 557.
    QTest::newRow("data pages") << QSize(617, 585) << QSize(609, 557);
    QTest::newRow("parameter pages") << QSize(313, 513) << QSize(305, 485);
}

void TestMainLayout::tabSheets()
{
    QFETCH(QSize, pageControl);
    QFETCH(QSize, sheet);
    QCOMPARE(tabSheetSize(pageControl), sheet);
}

void TestMainLayout::statusPanels_data()
{
    QTest::addColumn<QSize>("line");
    QTest::addColumn<QRect>("counters");
    QTest::newRow("initial line") << QSize(954, 23) << QRect(804, 0, 150, 23);
    // The first two panels keep their widths, so the third starts at 804 even on a line of 700.
    // The rest would be -104, and the minimum of 50 applies instead.
    QTest::newRow("narrow line keeps 50 for the counters") << QSize(700, 23) << QRect(804, 0, 50, 23);
}

void TestMainLayout::statusPanels()
{
    QFETCH(QSize, line);
    QFETCH(QRect, counters);
    const QList<QRect> panels = statusPanelRects(line);
    QCOMPARE(panels.size(), 3);
    QCOMPARE(panels.at(0), QRect(0, 0, 200, line.height()));
    QCOMPARE(panels.at(1), QRect(202, 0, 600, line.height()));
    QCOMPARE(panels.at(2), counters);
}

QTEST_GUILESS_MAIN(TestMainLayout)
#include "tst_mainlayout.moc"
