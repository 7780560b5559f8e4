/*
 * Checks the geometry of the live panel, the function buttons and the module grid, and the mapping
 * from module numbers to cells and names. The rows favour sizes where integer division matters:
 * remainders that are dropped, and negative space that must come out as zero. The button group is
 * tested with the height that livePanelHeight gives, so those two are checked as a chain. Several
 * slots share their name with the function they test, which is why those calls are written with a
 * leading "::".
 */
#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"

#include <QtTest>

class TestViewLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void livePanel_data();
    void livePanel();
    void buttonGroup_data();
    void buttonGroup();
    void functionButton_data();
    void functionButton();
    void livePanelPlaces();
    void dataShowPlaces();
    void gridCell_data();
    void gridCell();
    void cellIndex_data();
    void cellIndex();
    void cellIndexCoversEveryCellOnce();
    void moduleName_data();
    void moduleName();
};

void TestViewLayout::livePanel_data()
{
    QTest::addColumn<QSize>("sheet");
    QTest::addColumn<QRect>("expected");

    // The width loses 4 on each side, 609 - 8 = 601. The height is two fifths in whole steps: 557
    // div 5 = 111, doubled to 222.
    QTest::newRow("609 x 557") << QSize(609, 557) << QRect(4, 4, 601, 222);
    // Division before doubling: 9 div 5 = 1, so 2 rather than 3.
    QTest::newRow("divide first") << QSize(100, 9) << QRect(4, 4, 92, 2);
    QTest::newRow("below one step") << QSize(8, 4) << QRect(4, 4, 0, 0);
    QTest::newRow("exact fifths") << QSize(800, 600) << QRect(4, 4, 792, 240);
}

void TestViewLayout::livePanel()
{
    QFETCH(QSize, sheet);
    QFETCH(QRect, expected);
    QCOMPARE(livePanelRect(sheet), expected);
    // The height function must agree with the rectangle, since the button group is placed from the
    // height alone.
    QCOMPARE(livePanelHeight(sheet.height()), expected.height());
}

void TestViewLayout::buttonGroup_data()
{
    QTest::addColumn<QSize>("sheet");
    QTest::addColumn<QRect>("expected");

    // The group starts 4 below the panel, 4 + 222 + 4 = 230, and leaves 8 free at the bottom: 557
    // - 230 - 8 = 319.
    QTest::newRow("609 x 557") << QSize(609, 557) << QRect(0, 230, 609, 319);
    QTest::newRow("800 x 600") << QSize(800, 600) << QRect(0, 248, 800, 344);
}

void TestViewLayout::buttonGroup()
{
    QFETCH(QSize, sheet);
    // QTEST fetches the column named "expected" itself, so there is no QFETCH for it.
    QTEST(buttonGroupRect(sheet, livePanelHeight(sheet.height())), "expected");
}

void TestViewLayout::functionButton_data()
{
    QTest::addColumn<QSize>("group");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("expected");

    const QSize group(609, 319);
    QTest::newRow("first") << group << 0 << QRect(2, 16, 60, 30);
    QTest::newRow("end of top row") << group << 9 << QRect(542, 16, 60, 30);
    QTest::newRow("start of second row") << group << 10 << QRect(2, 46, 60, 30);
    // The tens digit is the row and the units digit the column: x = 2 + 7 * 60 = 422 and y = 16 +
    // 3 * 30 = 106. The button height comes from (319 - 18) div 10 = 30.
    QTest::newRow("row 3, column 7") << group << 37 << QRect(422, 106, 60, 30);
    QTest::newRow("bottom left") << group << 90 << QRect(2, 286, 60, 30);
    QTest::newRow("last") << group << 99 << QRect(542, 286, 60, 30);
    // -1 div 10 truncates to 0, not -1.
    QTest::newRow("group smaller than its frame") << QSize(2, 17) << 99 << QRect(2, 16, 0, 0);
}

void TestViewLayout::functionButton()
{
    QFETCH(QSize, group);
    QFETCH(int, index);
    QTEST(functionButtonRect(group, index), "expected");
}

void TestViewLayout::livePanelPlaces()
{
    // Without "::" the name would mean this test slot, which hides the free function inside the
    // class.
    const LivePanelPlaces places = ::livePanelPlaces(251, 13);
    QCOMPARE(places.grossRow, QPoint(32, 40));
    QCOMPARE(places.netRow, QPoint(32, 80));
    QCOMPARE(places.qualifierRow, QPoint(32, 120));
    QCOMPARE(places.moduleSelector, QPoint(32, 16));
    QCOMPARE(places.moduleSelectorWidth, 96);
    QCOMPARE(places.scanCheck, QPoint(132, 16));
    // The x is the first argument plus 36, 251 + 36 = 287, and the y is the gross row plus the
    // second argument, 40 + 13 = 53. The button does the same from the net row, 80 + 13 = 93.
    QCOMPARE(places.counterEdit, QPoint(287, 53));
    QCOMPARE(places.clearButton, QPoint(287, 93));

    // The counter and the button follow the rows, not fixed numbers.
    const LivePanelPlaces wider = ::livePanelPlaces(300, 20);
    QCOMPARE(wider.counterEdit, QPoint(336, 60));
    QCOMPARE(wider.clearButton, QPoint(336, 100));
}

void TestViewLayout::dataShowPlaces()
{
    const DataShowPlaces places = ::dataShowPlaces(13, 21);
    QCOMPARE(places.name, QPoint(0, 1));
    QCOMPARE(places.value, QRect(0, 13, 81, 21));
    // Each box starts 4 after the one before it: 81 + 4 = 85 and 85 + 81 + 4 = 170. The first
    // argument is the top of the boxes and the second their height; the captions stay at 1.
    QCOMPARE(places.minimum, QRect(85, 13, 81, 21));
    QCOMPARE(places.minCaption, QPoint(85, 1));
    QCOMPARE(places.maximum, QRect(170, 13, 81, 21));
    QCOMPARE(places.maxCaption, QPoint(170, 1));

    const DataShowPlaces taller = ::dataShowPlaces(16, 24);
    QCOMPARE(taller.value, QRect(0, 16, 81, 24));
    QCOMPARE(taller.maximum, QRect(170, 16, 81, 24));
}

void TestViewLayout::gridCell_data()
{
    QTest::addColumn<QSize>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<QRect>("bounds");

    // Margins of 8 on each side leave 593 by 541, and an eighth of that, rounded down, is 74 by
    // 67. Remainders stay unused at the right and bottom edges.
    QTest::newRow("Velk0") << QSize(609, 557) << 0 << 0 << QSize(74, 67) << QRect(8, 8, 74, 67);
    QTest::newRow("Velk9") << QSize(609, 557) << 1 << 1 << QSize(74, 67) << QRect(82, 75, 74, 67);
    QTest::newRow("Velk63") << QSize(609, 557) << 7 << 7 << QSize(74, 67) << QRect(526, 477, 74, 67);
    // Module 14 is row 1, column 6: x = 8 + 6 * 74 = 452 and y = 8 + 67 = 75. Unequal row and
    // column show up a swap of the two, which the rows on the diagonal cannot.
    QTest::newRow("Velk14") << QSize(609, 557) << 1 << 6 << QSize(74, 67) << QRect(452, 75, 74, 67);
    // -6 div 8 is 0 when truncating toward zero, not -1.
    QTest::newRow("narrower than margins") << QSize(10, 557) << 3 << 5 << QSize(0, 67) << QRect(8, 209, 0, 67);
    QTest::newRow("exactly the margins") << QSize(16, 16) << 7 << 7 << QSize(0, 0) << QRect(8, 8, 0, 0);
    QTest::newRow("one pixel per cell") << QSize(24, 31) << 2 << 3 << QSize(1, 1) << QRect(11, 10, 1, 1);
}

void TestViewLayout::gridCell()
{
    QFETCH(QSize, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QRect, bounds);

    QTEST(gridCellSize(sheet), "cell");
    const CellBounds cell = gridCellBounds(sheet, row, column);
    QCOMPARE(cell.left, bounds.x());
    QCOMPARE(cell.top, bounds.y());
    // Right and bottom lie one past the last pixel, unlike QRect::right() and QRect::bottom(),
    // which are one less. Hence the sum is written out.
    QCOMPARE(cell.right, bounds.x() + bounds.width());
    QCOMPARE(cell.bottom, bounds.y() + bounds.height());
    QCOMPARE(cell.rect(), bounds);
}

void TestViewLayout::cellIndex_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("index");

    QTest::newRow("Velk0") << 0 << 0;
    // Names run along the rows but indexes run down the columns: the index is (module % 8) * 8 +
    // module / 8. Module 1 gives 8, module 8 gives 1 and module 10 gives 2 * 8 + 1 = 17.
    QTest::newRow("Velk1") << 1 << 8;
    QTest::newRow("Velk7") << 7 << 56;
    QTest::newRow("Velk8") << 8 << 1;
    QTest::newRow("Velk9") << 9 << 9;
    QTest::newRow("Velk10") << 10 << 17;
    QTest::newRow("Velk62") << 62 << 55;
    QTest::newRow("Velk63") << 63 << 63;
}

void TestViewLayout::cellIndex()
{
    QFETCH(int, module);
    QFETCH(int, index);
    QCOMPARE(cellIndexOfModule(module), index);
    // The quotient is the row and the remainder the column; both ways to the index must agree.
    QCOMPARE(::cellIndex(module / 8, module % 8), index);
}

void TestViewLayout::cellIndexCoversEveryCellOnce()
{
    // -1 marks a cell not yet taken. As many modules as cells, with each index in range and none
    // used twice, leaves no cell out.
    QList<int> seen(kModuleCount, -1);
    for (int module = 0; module < kModuleCount; ++module) {
        const int index = cellIndexOfModule(module);
        // Has to come before the lookup, as QList::at needs a valid index.
        QVERIFY2(index >= 0 && index < kModuleCount, qPrintable(QString::number(module)));
        QCOMPARE(seen.at(index), -1);
        seen[index] = module;
    }
}

void TestViewLayout::moduleName_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("name");

    QTest::newRow("first") << 0 << "Velk0";
    QTest::newRow("one digit") << 9 << "Velk9";
    QTest::newRow("no leading zero") << 10 << "Velk10";
    QTest::newRow("last") << 63 << "Velk63";
}

void TestViewLayout::moduleName()
{
    QFETCH(int, module);
    QTEST(::moduleName(module), "name");
}

QTEST_GUILESS_MAIN(TestViewLayout)
#include "tst_viewlayout.moc"
