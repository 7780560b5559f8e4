/*
 * Checks a grid of 64 cells, eight by eight, that shows weights and statuses taken from raw answer
 * frames. A test builds the grid on a plain QWidget, feeds it frames through showModules() and
 * reads the result back from the cells' fields, colours and tips. The frame constants and the
 * string lists after them belong together, so a changed block needs its list entry changed too.
 * The tests on ageing use StaleGrid, which replaces the timer and both clocks, so they need no
 * real waiting. buildSheet() has to come before a frame can show, as there are no cells until
 * then.
 */
#include "core/platform/tickclock.h"
#include "gui/grid/modulecell.h"
#include "gui/grid/modulegrid.h"
#include "gui/live/valuefield.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Puts a fixed nine-byte header before the blocks. It announces 0x50 = 80 data bytes, which is
// eight blocks of ten bytes, and its length 0x53 = 83 adds the unit, function and count bytes.
// Neither is worked out from the list, so another number of blocks would not fit the header.
QByteArray gridFrame(const QList<QByteArray> &blocksHex)
{
    QByteArray frame = QByteArray::fromHex("0001 0000 0053 FF 04 50");
    for (const QByteArray &block : blocksHex)
        frame += QByteArray::fromHex(block);
    return frame;
}

// Gross weights hold a pattern the grid must never show.
const QByteArray kFirst = gridFrame({
    "11111111 80000000 0001",
    "22222222 00000064 7FFE",
    "33333333 FFFFFFFF 0000",
    "44444444 00000123 7FFF",
    "55555555 00000005 8000",
    "66666666 7FFFFFFF FFFF",
    "77777777 00000000 00AB",
    "88888888 01020304 1234",
});
// The second four bytes of each block as a signed number, high byte first: 80000000 gives
// -2147483648, 01020304 gives 16909060. The fourth is blank although its block holds 0x123,
// because its status is 7FFF; the statuses next to that, 7FFE and 8000, must still show their
// weights.
const QStringList kFirstWeights = {QStringLiteral("-2147483648"), QStringLiteral("100"),
                                   QStringLiteral("-1"),          QStringLiteral(""),
                                   QStringLiteral("5"),           QStringLiteral("2147483647"),
                                   QStringLiteral("0"),           QStringLiteral("16909060")};
const QStringList kFirstStatuses = {QStringLiteral("0001"), QStringLiteral("7FFE"), QStringLiteral("0000"),
                                    QStringLiteral("7FFF"), QStringLiteral("8000"), QStringLiteral("FFFF"),
                                    QStringLiteral("00AB"), QStringLiteral("1234")};

// Differs from kFirst in every weight and every status at the same position, so a cell left over
// from the other frame is noticed. Block 0 gives 0x0A = 10, block 7 gives 0x11 = 17.
const QByteArray kSecond = gridFrame({
    "00000000 0000000A 0010",
    "00000000 0000000B 0011",
    "00000000 0000000C 0012",
    "00000000 0000000D 0013",
    "00000000 0000000E 0014",
    "00000000 0000000F 0015",
    "00000000 00000010 0016",
    "00000000 00000011 0017",
});
const QStringList kSecondWeights = {QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
                                    QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"),
                                    QStringLiteral("16"), QStringLiteral("17")};
const QStringList kSecondStatuses = {QStringLiteral("0010"), QStringLiteral("0011"), QStringLiteral("0012"),
                                     QStringLiteral("0013"), QStringLiteral("0014"), QStringLiteral("0015"),
                                     QStringLiteral("0016"), QStringLiteral("0017")};

// A null QString compares equal to an empty one, so this also fits a field whose text is empty but
// not null.
const QStringList kUntouchedWeights(8, QString());
const QStringList kUntouchedStatuses(8, QStringLiteral("##"));

// The first n entries of now, the rest of before.
QStringList mix(const QStringList &now, const QStringList &before, int n)
{
    return now.mid(0, n) + before.mid(n);
}

// The block of Velk8 to Velk15 refused: illegal data address.
const QByteArray kRefused = QByteArray::fromHex("0001 0000 0003 FF 84 02");

// A grid whose time the test moves: the look for stale cells comes when the
// test fires it, and both clocks read what the test set.
struct StaleGrid
{
    QWidget sheet;
    // Kept as a plain pointer so that pass() can fire it, while the unique_ptr gives ownership to
    // grid; nothing here may delete it. It has to stand before grid, because members are
    // initialised in the order they are declared.
    ManualClock *look = new ManualClock(ModuleGrid::StaleCheckIntervalMs);
    ModuleGrid grid{nullptr, std::unique_ptr<TickClock>(look)};
    qint64 steady = 500'000;
    // Local wall-clock time.
    qint64 wall = QDateTime(QDate(2026, 5, 4), QTime(12, 3, 4)).toMSecsSinceEpoch();

    StaleGrid()
    {
        sheet.resize(609, 557);
        // Both lambdas read the members through this, so a later change to steady or wall is seen
        // at once, and the struct has to stay where it was built.
        grid.setClocks([this] { return steady; }, [this] { return wall; });
        grid.buildSheet(&sheet);
    }

    // Lets time go by and then looks once, however large ms is. The clocks have to move before
    // fire(), or the look would still read the old time.
    void pass(qint64 ms)
    {
        steady += ms;
        wall += ms;
        look->fire();
    }
};

// The colours of the live view's values, fresh and stale: the grid's look.
QColor liveTextColour(bool stale)
{
    QWidget owner;
    // Made after owner and so destroyed first, which takes it off owner's list of children. The
    // other way round, owner would delete an object on the stack.
    ValueField field(&owner);
    // Asking a real ValueField keeps the expected colour in step with the live view instead of
    // repeating it here. The tip text plays no part.
    field.setStale(stale, QStringLiteral("No answer since 12:00:00"));
    return field.palette().color(QPalette::Text);
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot named without it, which runs once
// for each row. The class has no fields: each test makes its own widgets, so tests can run alone
// or in any order.
class TestModuleGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildMakesTheCells();
    void cellControls();
    void buildOnlyOnce();
    void arrangeBeforeBuildDoesNothing();
    void layout_data();
    void layout();
    void showModules_data();
    void showModules();
    void lowerRowsNeverChange();
    void blockAnswerFillsItsRow_data();
    void blockAnswerFillsItsRow();
    void modulesWithoutValueAreGreyed();
    void silentModulesAreGreyed_data();
    void silentModulesAreGreyed();
    void anAnswerTakesTheGreyBack_data();
    void anAnswerTakesTheGreyBack();
    void clicksNameTheModule_data();
    void clicksNameTheModule();
};

void TestModuleGrid::buildMakesTheCells()
{
    QWidget sheet;
    sheet.resize(609, 557);
    ModuleGrid grid;
    QVERIFY(!grid.sheet());
    grid.buildSheet(&sheet);

    QCOMPARE(grid.sheet().data(), &sheet);
    QCOMPARE(sheet.findChildren<ModuleCell *>(QString(), Qt::FindDirectChildrenOnly).size(), 64);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int module = row * 8 + column;
            // Modules are numbered along the rows, but cells() is stored column by column: row 2,
            // column 4 is module 20 at index 34.
            const ModuleCell *unit = grid.cells()[std::size_t(column * 8 + row)];
            QVERIFY(unit);
            QCOMPARE(unit->module(), module);
            QCOMPARE(unit->nameLabel()->text(), QStringLiteral("Velk%1").arg(module));
            QCOMPARE(unit->parentWidget(), &sheet);
            QCOMPARE(grid.cellOfModule(module), unit);
            QCOMPARE(unit->weightEdit()->text(), QString());
            QCOMPARE(unit->statusEdit()->text(), QStringLiteral("##"));
        }
    }
    QVERIFY(!grid.cellOfModule(-1));
    QVERIFY(!grid.cellOfModule(64));
}

void TestModuleGrid::cellControls()
{
    QWidget sheet;
    // These are edges, not a size: the cell is 156 - 82 = 74 wide and 142 - 75 = 67 high.
    const CellBounds bounds{82, 75, 156, 142};
    auto *unit = new ModuleCell(&sheet, bounds);

    QCOMPARE(unit->geometry(), QRect(82, 75, 74, 67));
    QCOMPARE(unit->nameLabel()->pos(), QPoint(4, 2));
    QCOMPARE(unit->nameLabel()->height(), 13);
    // Four pixels stay free on each side, 74 - 8 = 66, and the status field starts where this one
    // ends, at 15 + 20 = 35.
    QCOMPARE(unit->weightEdit()->geometry(), QRect(4, 15, 66, 20));
    QCOMPARE(unit->statusEdit()->geometry(), QRect(4, 35, 66, 21));
    QCOMPARE(unit->statusEdit()->text(), QStringLiteral("##"));
    QCOMPARE(unit->statusEdit()->palette().color(QPalette::Base), unit->palette().color(QPalette::Button));
    QCOMPARE(unit->frameShape(), QFrame::Panel);
    QCOMPARE(unit->frameShadow(), QFrame::Raised);

    // A QPointer turns null when its object is destroyed, so it can tell after the delete whether
    // the field went with its cell.
    const QPointer<QLineEdit> weight = unit->weightEdit();
    delete unit;
    QVERIFY(weight.isNull());
}

void TestModuleGrid::buildOnlyOnce()
{
    QWidget sheet;
    sheet.resize(609, 557);
    QWidget other;
    ModuleGrid grid;
    grid.buildSheet(&sheet);
    // Index 9 is module 9 only because row and column are both 1; module 1, for example, is at
    // index 8.
    const QPointer<ModuleCell> velk9 = grid.cells()[9];

    grid.buildSheet(&other);
    QCOMPARE(grid.sheet().data(), &sheet);
    QVERIFY(other.children().isEmpty());
    QCOMPARE(sheet.findChildren<ModuleCell *>().size(), 64);
    QCOMPARE(grid.cells()[9].data(), velk9.data());
}

void TestModuleGrid::arrangeBeforeBuildDoesNothing()
{
    ModuleGrid grid;
    grid.arrangeControls();
    grid.showModules(kFirst);
    QVERIFY(!grid.sheet());
    for (const QPointer<ModuleCell> &unit : grid.cells())
        QVERIFY(!unit);
}

void TestModuleGrid::layout_data()
{
    QTest::addColumn<QSize>("built");
    QTest::addColumn<QSize>("arranged");
    QTest::addColumn<int>("module");
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<int>("weightWidth");
    QTest::addColumn<int>("statusWidth");

    // The expected cells fit a margin of 8 pixels all round and division without remainder: (609 -
    // 16) / 8 = 74 wide, (557 - 16) / 8 = 67 high. Velk9 is in row 1, column 1, so it starts at 8
    // + 74 = 82 and 8 + 67 = 75. QSize() is invalid and means that the sheet is not resized after
    // building.
    const QSize base(609, 557);
    QTest::newRow("Velk9 as built") << base << QSize() << 9 << QRect(82, 75, 74, 67) << 66 << 66;
    QTest::newRow("Velk0 as built") << base << QSize() << 0 << QRect(8, 8, 74, 67) << 66 << 66;
    QTest::newRow("Velk63 as built") << base << QSize() << 63 << QRect(526, 477, 74, 67) << 66 << 66;
    QTest::newRow("Velk14 as built") << base << QSize() << 14 << QRect(452, 75, 74, 67) << 66 << 66;
    // The status field keeps the width it was built with.
    QTest::newRow("Velk9 after growing") << base << QSize(800, 600) << 9 << QRect(106, 81, 98, 73) << 90 << 66;
    QTest::newRow("Velk1 after growing") << base << QSize(800, 600) << 1 << QRect(106, 8, 98, 73) << 90 << 66;
    QTest::newRow("Velk62 after shrinking") << base << QSize(300, 200) << 62 << QRect(218, 169, 35, 23) << 27 << 66;
    // 10 - 16 is negative, so the width stops at 0, and even column 5, where module 13 is, starts
    // at the margin, x = 8.
    QTest::newRow("narrower than the margins") << QSize(10, 557) << QSize() << 13 << QRect(8, 75, 0, 67) << 0 << 0;
    QTest::newRow("too narrow after building") << base << QSize(10, 557) << 13 << QRect(8, 75, 0, 67) << 0 << 66;
}

void TestModuleGrid::layout()
{
    QFETCH(QSize, built);
    QFETCH(QSize, arranged);
    QFETCH(int, module);

    QWidget sheet;
    sheet.resize(built);
    ModuleGrid grid;
    grid.buildSheet(&sheet);
    if (arranged.isValid()) {
        sheet.resize(arranged);
        grid.arrangeControls();
    }

    const ModuleCell *unit = grid.cellOfModule(module);
    QVERIFY(unit);
    QTEST(unit->geometry(), "cell");
    QTEST(unit->weightEdit()->width(), "weightWidth");
    QTEST(unit->statusEdit()->width(), "statusWidth");
    QCOMPARE(unit->weightEdit()->height(), 20);
    QCOMPARE(unit->nameLabel()->pos(), QPoint(4, 2));
}

void TestModuleGrid::showModules_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("weights");
    QTest::addColumn<QStringList>("statuses");

    QTest::newRow("full answer") << QByteArray() << kFirst << kFirstWeights << kFirstStatuses;
    QTest::newRow("full answer over another") << kFirst << kSecond << kSecondWeights << kSecondStatuses;
    QTest::newRow("longer than needed") << QByteArray() << kFirst + QByteArray(11, '\x7F') << kFirstWeights
                                        << kFirstStatuses;

    // Short answers decode only the blocks they hold completely and leave
    // the other cells as they were.
    const struct
    {
        int size;
        // The nine header bytes come off first, then each ten bytes make a block: 28 bytes hold
        // one block and nine bytes of the next, and 88 are one short of the full 89. The header of
        // a cut frame still announces 80 bytes, so the bytes really present have to decide.
        int complete;
    } cuts[] = {{0, 0}, {9, 0}, {18, 0}, {19, 1}, {28, 1}, {29, 2}, {88, 7}};
    for (const auto &cut : cuts) {
        QTest::addRow("%d bytes on fresh cells", cut.size)
            << QByteArray() << kFirst.left(cut.size) << mix(kFirstWeights, kUntouchedWeights, cut.complete)
            << mix(kFirstStatuses, kUntouchedStatuses, cut.complete);
        // On fresh cells a weight wrongly cleared would look the same as one left alone; over an
        // earlier answer the two can be told apart.
        QTest::addRow("%d bytes after an answer", cut.size)
            << kFirst << kSecond.left(cut.size) << mix(kSecondWeights, kFirstWeights, cut.complete)
            << mix(kSecondStatuses, kFirstStatuses, cut.complete);
    }
}

void TestModuleGrid::showModules()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, weights);
    QFETCH(QStringList, statuses);

    QWidget sheet;
    sheet.resize(609, 557);
    ModuleGrid grid;
    grid.buildSheet(&sheet);
    // An empty before stands for fresh cells, so no call is made for it. An empty frame is a case
    // of its own and is passed on.
    if (!before.isEmpty())
        grid.showModules(before);
    grid.showModules(frame);

    QStringList shownWeights;
    QStringList shownStatuses;
    for (int module = 0; module < 8; ++module) {
        shownWeights.append(grid.cellOfModule(module)->weightEdit()->text());
        shownStatuses.append(grid.cellOfModule(module)->statusEdit()->text());
    }
    QCOMPARE(shownWeights, weights);
    QCOMPARE(shownStatuses, statuses);
}

void TestModuleGrid::lowerRowsNeverChange()
{
    QWidget sheet;
    sheet.resize(609, 557);
    ModuleGrid grid;
    grid.buildSheet(&sheet);

    // A frame long enough to hold blocks for modules far beyond the top row.
    QByteArray longFrame = kFirst;
    // With the eight of kFirst this makes 64 whole blocks, one for each cell. If the surplus were
    // decoded, 05060708 would appear as a weight below the top row.
    for (int i = 0; i < 56; ++i)
        longFrame += QByteArray::fromHex("01020304 05060708 090A");
    grid.showModules(longFrame);
    grid.showModules(kSecond);
    sheet.resize(800, 600);
    grid.arrangeControls();

    for (int module = 8; module < 64; ++module) {
        const ModuleCell *unit = grid.cellOfModule(module);
        QCOMPARE(unit->weightEdit()->text(), QString());
        QCOMPARE(unit->statusEdit()->text(), QStringLiteral("##"));
        QCOMPARE(unit->nameLabel()->text(), QStringLiteral("Velk%1").arg(module));
    }
    // Without this check the loop above would also pass if no frame had been shown at all.
    QCOMPARE(grid.cellOfModule(7)->weightEdit()->text(), QStringLiteral("17"));
}

// The slots defined further down still run, because Qt Test finds them through the class
// declaration. The moc file is included here because a class with Q_OBJECT is declared in a source
// file, not in a header.
QTEST_MAIN(TestModuleGrid)
#include "tst_modulegrid.moc"

void TestModuleGrid::blockAnswerFillsItsRow_data()
{
    QTest::addColumn<int>("firstModule");
    QTest::newRow("block 0, top row") << 0;
    QTest::newRow("block 1, Velk8 to Velk15") << 8;
    QTest::newRow("block 7, bottom row") << 56;
}

void TestModuleGrid::blockAnswerFillsItsRow()
{
    QFETCH(int, firstModule);
    QWidget sheet;
    sheet.resize(609, 557);
    ModuleGrid grid;
    grid.buildSheet(&sheet);
    grid.showModules(kFirst, firstModule);
    for (int module = 0; module < 64; ++module) {
        const ModuleCell *cell = grid.cellOfModule(module);
        // Position within the block: with firstModule = 56, module 59 gives 3 and must be blank
        // with status 7FFF, while module 55 gives -1 and must be untouched.
        const int k = module - firstModule;
        const bool inRow = k >= 0 && k < 8;
        QCOMPARE(cell->weightEdit()->text(), inRow ? kFirstWeights.at(k) : QString());
        QCOMPARE(cell->statusEdit()->text(), inRow ? kFirstStatuses.at(k) : QStringLiteral("##"));
        // The row is the module's row of the grid: n = row * 8 + column.
        if (inRow)
            QCOMPARE(cell->y(), grid.cellOfModule(firstModule)->y());
    }
}

void TestModuleGrid::modulesWithoutValueAreGreyed()
{
    QWidget sheet;
    sheet.resize(609, 557);
    ModuleGrid grid;
    grid.buildSheet(&sheet);
    grid.showModules(kSecond, 8);
    for (int module = 8; module < 16; ++module)
        QVERIFY(!grid.cellOfModule(module)->showsNoValue());

    // The qualifier that says "no weight": the number goes, the cell greys.
    grid.showModules(kFirst, 8);
    QVERIFY(grid.cellOfModule(11)->showsNoValue());
    QCOMPARE(grid.cellOfModule(11)->weightEdit()->text(), QString());
    QCOMPARE(grid.cellOfModule(11)->statusEdit()->text(), QStringLiteral("7FFF"));
    QVERIFY(!grid.cellOfModule(10)->showsNoValue());
    QVERIFY(grid.cellOfModule(11)->weightEdit()->palette().color(QPalette::Base)
            != grid.cellOfModule(10)->weightEdit()->palette().color(QPalette::Base));

    // The block refused: none of its eight keeps a stale number; the other
    // rows are not touched.
    grid.showModules(kSecond, 0);
    // The refusal is nine bytes long, the same as a bare header, but its function byte is 84,
    // which is 04 with the top bit set, and the exception code follows. Length alone cannot tell
    // it from an answer cut off after nine bytes, which must leave the cells as they were.
    grid.showModules(QByteArray::fromHex("0001 0000 0003 FF 84 02"), 8);
    for (int module = 8; module < 16; ++module) {
        const ModuleCell *cell = grid.cellOfModule(module);
        QVERIFY(cell->showsNoValue());
        QCOMPARE(cell->weightEdit()->text(), QString());
        QCOMPARE(cell->statusEdit()->text(), QString());
        QVERIFY2(cell->weightEdit()->toolTip().contains(QLatin1String("exception 2")),
                 qPrintable(cell->weightEdit()->toolTip()));
    }
    QCOMPARE(grid.cellOfModule(0)->weightEdit()->text(), QStringLiteral("10"));
    QVERIFY(!grid.cellOfModule(0)->showsNoValue());

    // A value again takes the grey back.
    grid.showModules(kSecond, 8);
    for (int module = 8; module < 16; ++module) {
        QVERIFY(!grid.cellOfModule(module)->showsNoValue());
        QCOMPARE(grid.cellOfModule(module)->weightEdit()->text(), kSecondWeights.at(module - 8));
    }
}

// Modules 8 to 15 answered some time ago and then no more (the gateway went
// silent, or "All modules" was switched off): greyed, as the live view greys
// a value, once that time is longer than the live view allows, with the time
// of the last answer in the tip; a cell whose module never answered says so.
void TestModuleGrid::silentModulesAreGreyed_data()
{
    QTest::addColumn<bool>("answered"); // at 12:03:04
    QTest::addColumn<qint64>("age");    // of the answer at the look, ms
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("tip");
    QTest::newRow("just now") << true << qint64(0) << false << QString();
    // The limit itself is still allowed: 1000 ms is fresh, 1001 ms is not.
    QTest::newRow("a second ago") << true << qint64(1000) << false << QString();
    QTest::newRow("a second and a millisecond ago")
        << true << qint64(1001) << true << QStringLiteral("Last answer 12:03:04");
    QTest::newRow("an hour ago") << true << qint64(3600'000) << true << QStringLiteral("Last answer 12:03:04");
    // 12:03:04 plus 13 hours is 01:03:04 on the next day, so the tip needs the date. After one
    // hour it is the same day and the time is enough.
    QTest::newRow("the day before") << true << qint64(13 * 3600'000) << true
                                    << QStringLiteral("Last answer 2026-05-04 12:03:04");
    QTest::newRow("never") << false << qint64(1001) << true << QStringLiteral("No answer yet");
}

void TestModuleGrid::silentModulesAreGreyed()
{
    QFETCH(bool, answered);
    QFETCH(qint64, age);
    QFETCH(bool, stale);
    QFETCH(QString, tip);
    StaleGrid f;
    if (answered)
        f.grid.showModules(kSecond, 8);
    f.pass(age);

    const ModuleCell *cell = f.grid.cellOfModule(11);
    QCOMPARE(cell->isStale(), stale);
    QCOMPARE(cell->weightEdit()->palette().color(QPalette::Text), liveTextColour(stale));
    QCOMPARE(cell->statusEdit()->palette().color(QPalette::Text), liveTextColour(stale));
    // For the fresh rows tip is empty, so the startsWith() check that follows is met by any text
    // and only the ending counts.
    QCOMPARE(cell->weightEdit()->toolTip(), tip);
    // The fields let the pointer through: the cell's own tip is the one seen.
    QVERIFY2(cell->toolTip().startsWith(tip) && cell->toolTip().endsWith(QLatin1String("double click: go there")),
             qPrintable(cell->toolTip()));
    // An old number stays readable.
    QCOMPARE(cell->weightEdit()->text(), answered ? QStringLiteral("13") : QString());
    // Velk0 to Velk7 never answered in any row.
    QVERIFY(f.grid.cellOfModule(3)->isStale());
    // This holds even in the row with age 0: a cell without any answer is stale from the first
    // look.
    QCOMPARE(f.grid.cellOfModule(3)->weightEdit()->toolTip(), QStringLiteral("No answer yet"));
}

// Any answer of a module's block, whatever it holds, makes its cell current
// at once, without waiting for the next look; what it holds may grey it for
// its own reason.
void TestModuleGrid::anAnswerTakesTheGreyBack_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("tip");
    QTest::newRow("values") << kSecond << QString();
    QTest::newRow("no weight") << kFirst << QStringLiteral("No value: the module reports no weight (qualifier 7FFF)");
    QTest::newRow("block refused") << kRefused << QStringLiteral("No value: illegal data address (exception 2)");
}

void TestModuleGrid::anAnswerTakesTheGreyBack()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, tip);
    StaleGrid f;
    f.grid.showModules(kFirst, 8);
    f.pass(1001);
    ModuleCell *cell = f.grid.cellOfModule(11);
    QVERIFY(cell->isStale());
    // Both reasons at once: no weight, and no answer for a while.
    QCOMPARE(cell->weightEdit()->toolTip(), QStringLiteral("No value: the module reports no weight (qualifier 7FFF)\n"
                                                           "Last answer 12:03:04"));

    // The clocks are moved by hand instead of through pass(), so no look is fired and only
    // showModules() itself can take the grey back.
    f.steady += 3000;
    f.wall += 3000;
    f.grid.showModules(answer, 8);
    QVERIFY(!cell->isStale());
    QCOMPARE(cell->weightEdit()->toolTip(), tip);
    QCOMPARE(cell->showsNoValue(), !tip.isEmpty());
    if (tip.isEmpty())
        QCOMPARE(cell->weightEdit()->palette().color(QPalette::Text), liveTextColour(false));
    // Stays so while its module goes on answering, each answer timed anew.
    for (int i = 0; i < 8; ++i) {
        // Eight steps of 250 ms make 2000 ms, twice the limit. Each answer starts the age again,
        // so a look finds 250; if only the first answer counted, the fifth look would find 1250
        // and grey the cell.
        f.pass(250);
        QVERIFY(!cell->isStale());
        f.grid.showModules(answer, 8);
    }
    // Velk0 to Velk7 are another block: still waiting for their first answer.
    QVERIFY(f.grid.cellOfModule(3)->isStale());
}

void TestModuleGrid::clicksNameTheModule_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<bool>("onTheWeight"); // on the weight field rather than the frame
    QTest::newRow("Velk0, on the frame") << 0 << false;
    // Module 20 is in row 2, column 4, so mixing up rows and columns would report 34. Modules 0
    // and 63 come out the same either way.
    QTest::newRow("Velk20, on the weight") << 20 << true;
    QTest::newRow("Velk63, on the weight") << 63 << true;
}

void TestModuleGrid::clicksNameTheModule()
{
    QFETCH(int, module);
    QFETCH(bool, onTheWeight);
    QWidget sheet;
    sheet.resize(609, 557);
    ModuleGrid grid;
    grid.buildSheet(&sheet);
    sheet.show();
    // windowHandle() gives null until the native window exists, which show() brings about, and
    // clicks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QSignalSpy clicked(&grid, &ModuleGrid::moduleClicked);
    QSignalSpy activated(&grid, &ModuleGrid::moduleActivated);
    ModuleCell *cell = grid.cellOfModule(module);
    // Through the window, where the pointer decides which widget gets the
    // click, as it does for a hand on the mouse: the fields must let it by.
    const QPoint at = onTheWeight ? cell->weightEdit()->geometry().center() : QPoint(2, 2);
    // The point (2, 2) lies left of the label and both fields, which start at x = 4, so that click
    // lands on the frame. Window clicks need sheet coordinates, hence mapTo().
    const QPoint inWindow = cell->mapTo(&sheet, at);
    QTest::mouseClick(sheet.windowHandle(), Qt::LeftButton, {}, inWindow);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.constFirst().at(0).toInt(), module);
    QCOMPARE(activated.size(), 0);
    QTest::mouseDClick(sheet.windowHandle(), Qt::LeftButton, {}, inWindow);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.constFirst().at(0).toInt(), module);
}
