/*
 * Checks the live view and its value rows by feeding hand-built answer frames in and reading the
 * text, geometry and state of the widgets back. Frames come from one helper that puts a fixed
 * header before a block of gross weight, net weight and qualifier, and a small script runner mixes
 * whole answers, cut answers and presses of Clear. Most tests put a view on a parent sheet with
 * buildSheet first, because the controls do not exist before it. The table-driven test covers the
 * rules for extremes, counter and short answers, while separate tests cover ownership of the
 * panel, silence and a change of module.
 */
#include "gui/live/liveview.h"
#include "gui/live/valuerow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Puts a Modbus/TCP header before a module block: transaction 1, protocol 0, length 000D, unit FF,
// function 04 and byte count 0A. The length of 13 counts unit, function, byte count and ten data
// bytes, so the block must hold 4 + 4 + 2 bytes and the whole frame has 19.
QByteArray liveFrame(const QByteArray &blockHex)
{
    // fromHex skips characters that are not hex digits, so the blanks between the groups are there
    // for the reader alone.
    return QByteArray::fromHex("0001 0000 000D FF 04 0A") + QByteArray::fromHex(blockHex);
}

// Steps of a script: "clear" presses Clear, "cut:N" delivers the first N
// bytes of an answer, anything else is the hex of one module block.
void runScript(LiveView &view, const QStringList &script)
{
    // The steps run in order on one view, so each of them builds on the extremes, count and texts
    // the steps before it left.
    for (const QString &step : script) {
        if (step == QLatin1String("clear")) {
            view.clearButton()->click();
        } else if (step.startsWith(QLatin1String("cut:"))) {
            // "cut:" is four characters long, so mid(4) leaves the number: "cut:9" keeps the nine
            // header bytes and drops the whole block, and "cut:18" lacks just the last qualifier
            // byte.
            const int size = step.mid(4).toInt();
            view.showLiveData(liveFrame("00000001 00000002 0003").left(size));
        } else {
            view.showLiveData(liveFrame(step.toLatin1()));
        }
    }
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name and is not a test itself.
class TestLiveView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowControls();
    void rowTakesNoInputAndOwnsItsControls();
    void buildCreatesTheControls();
    void buildTwiceOnlyMovesThePanel();
    void panelShowsWithTheSheet();
    void panelBelongsToItsHolderUntilPlaced();
    void selector();
    void scanEnabledFollowsTheCheckBox();
    void arrangeControls();
    void arrangeBeforeBuildChangesNothing();
    void setters();
    void liveView_data();
    void liveView();
    void notBuiltIgnoresFrames();
    void silenceMarksTheValuesStale();
    void moduleChangeEmptiesTheValues();
};

// Pins the layout and the starting state of a single row without a view around it. The three
// fields are 81 wide with gaps of 4 between them, at x 0, 85 and 170, so the last one ends at 170
// + 81 = 251, the width of the row.
void TestLiveView::rowControls()
{
    QWidget owner;
    ValueRow row(&owner);
    row.setCaptions(QStringLiteral("Gross Weight"), QStringLiteral("Min"), QStringLiteral("Max"));

    QCOMPARE(row.size(), QSize(251, 39));
    QCOMPARE(row.nameLabel()->pos(), QPoint(0, 1));
    QCOMPARE(row.nameLabel()->height(), 13);
    QCOMPARE(row.nameLabel()->text(), QStringLiteral("Gross Weight"));
    QVERIFY(row.nameLabel()->width() > 0);
    QCOMPARE(row.valueField()->geometry(), QRect(0, 13, 81, 21));
    QCOMPARE(row.minField()->geometry(), QRect(85, 13, 81, 21));
    QCOMPARE(row.minLabel()->pos(), QPoint(85, 1));
    QCOMPARE(row.minLabel()->text(), QStringLiteral("Min"));
    QCOMPARE(row.maxField()->geometry(), QRect(170, 13, 81, 21));
    QCOMPARE(row.maxLabel()->pos(), QPoint(170, 1));
    QCOMPARE(row.maxLabel()->text(), QStringLiteral("Max"));

    QCOMPARE(row.valueField()->text(), QString());
    QCOMPARE(row.minField()->text(), QString());
    QCOMPARE(row.maxField()->text(), QString());
    // The last value and both limits start at 0 while the fields are empty. The table below
    // depends on this: a first value has to be below 0 to set a minimum or above 0 to set a
    // maximum.
    QCOMPARE(row.lastValue(), 0);
    QCOMPARE(row.range().minValue, 0);
    QCOMPARE(row.range().maxValue, 0);
}

// Checks that the fields refuse both typing and focus, and that deleting a row takes its six
// controls with it.
void TestLiveView::rowTakesNoInputAndOwnsItsControls()
{
    auto *row = new ValueRow(nullptr);
    for (QLineEdit *edit : {row->valueField(), row->minField(), row->maxField()}) {
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    }
    // QPointer turns null when its object is destroyed, which lets the test look at the controls
    // after the row is gone without touching freed memory.
    const QList<QPointer<QWidget>> controls = {row->nameLabel(), row->valueField(), row->minLabel(),
                                               row->minField(),  row->maxLabel(),   row->maxField()};
    for (const QPointer<QWidget> &control : controls)
        QCOMPARE(control->parentWidget(), row);
    delete row;
    for (const QPointer<QWidget> &control : controls)
        QVERIFY(control.isNull());
}

// Checks what buildSheet creates and where it puts it. The panel exists from construction, but the
// rows are null until the build; afterwards the controls are direct children of the panel and the
// panel is a child of the sheet.
void TestLiveView::buildCreatesTheControls()
{
    // The sheet is declared before the view, so the view is destroyed first and the sheet then
    // deletes the panel it has become the parent of.
    QWidget sheet;
    LiveView view;
    QVERIFY(view.panel());
    QVERIFY(!view.grossRow());
    view.buildSheet(&sheet);

    QCOMPARE(view.panel()->parentWidget(), &sheet);
    const QList<QWidget *> controls = {view.grossRow(),  view.netRow(),      view.qualifierRow(), view.moduleSelector(),
                                       view.scanCheck(), view.counterEdit(), view.clearButton()};
    for (QWidget *control : controls) {
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), view.panel().data());
    }

    QCOMPARE(view.grossRow()->nameLabel()->text(), QStringLiteral("Gross Weight"));
    QCOMPARE(view.grossRow()->minLabel()->text(), QStringLiteral("Min"));
    QCOMPARE(view.grossRow()->maxLabel()->text(), QStringLiteral("Max"));
    QCOMPARE(view.netRow()->nameLabel()->text(), QStringLiteral("Net Weight"));
    QCOMPARE(view.netRow()->minLabel()->text(), QString());
    QCOMPARE(view.netRow()->maxLabel()->text(), QString());
    QCOMPARE(view.qualifierRow()->nameLabel()->text(), QStringLiteral("Qualifier"));
    QCOMPARE(view.qualifierRow()->minLabel()->text(), QString());
    // isHidden tells whether a widget was hidden explicitly, so it works here although the sheet
    // is not on screen. isVisible would be false for the net fields as well and could not tell the
    // two rows apart.
    QVERIFY(view.qualifierRow()->minField()->isHidden());
    QVERIFY(view.qualifierRow()->maxField()->isHidden());
    QVERIFY(!view.netRow()->minField()->isHidden());

    QCOMPARE(view.counterEdit()->size(), QSize(65, 21));
    QCOMPARE(view.counterEdit()->text(), QString());
    QCOMPARE(view.responseCount(), qint64(0));
    QCOMPARE(view.clearButton()->text(), QStringLiteral("Clear"));
    QCOMPARE(view.clearButton()->size(), QSize(75, 25));
    // The caption comes with the first layout.
    QCOMPARE(view.scanCheck()->text(), QString());
}

// Builds the same view on two sheets in turn. The second build has to reuse the panel with its
// controls; creating them again would lose the chosen module and leave duplicate rows behind.
void TestLiveView::buildTwiceOnlyMovesThePanel()
{
    QWidget first;
    QWidget second;
    LiveView view;
    view.buildSheet(&first);
    const QPointer<ValueRow> gross = view.grossRow();
    const QPointer<QComboBox> selector = view.moduleSelector();
    view.moduleSelector()->setCurrentIndex(5);
    // findChildren searches the whole tree below the panel, so a control created twice at any
    // depth would change this number.
    const int childCount = view.panel()->findChildren<QWidget *>().size();

    view.buildSheet(&second);
    QCOMPARE(view.panel()->parentWidget(), &second);
    QVERIFY(first.findChildren<QWidget *>().isEmpty());
    QCOMPARE(view.grossRow().data(), gross.data());
    QCOMPARE(view.moduleSelector().data(), selector.data());
    QCOMPARE(view.panel()->findChildren<QWidget *>().size(), childCount);
    QCOMPARE(view.panel()->findChildren<ValueRow *>().size(), 3);
    QCOMPARE(view.selectedModule(), 5);
}

// Covers both orders of building and showing: a sheet shown after the build, and a panel moved to
// a sheet that is already visible.
void TestLiveView::panelShowsWithTheSheet()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    sheet.show();
    QVERIFY(view.panel()->isVisible());
    QVERIFY(view.grossRow()->isVisible());
    QVERIFY(view.clearButton()->isVisible());
    QVERIFY(!view.qualifierRow()->maxField()->isVisible());

    // Moving the panel to a sheet already on screen must not leave it hidden.
    QWidget other;
    // Shown before the build on purpose. Qt hides a widget when setParent gives it a new parent,
    // and a parent that is already visible does not show it again by itself.
    other.show();
    view.buildSheet(&other);
    QVERIFY(view.panel()->isVisible());
    QVERIFY(view.grossRow()->isVisible());
}

// Checks who deletes the panel. Until buildSheet has run it goes with the view; after that it
// belongs to the sheet and outlives the view.
void TestLiveView::panelBelongsToItsHolderUntilPlaced()
{
    auto *unplaced = new LiveView;
    const QPointer<QWidget> lonePanel = unplaced->panel();
    delete unplaced;
    QVERIFY(lonePanel.isNull());

    QWidget sheet;
    // Created on the heap so that the view can be deleted while the sheet still stands and the
    // panel can be examined in between.
    auto *placed = new LiveView;
    placed->buildSheet(&sheet);
    const QPointer<QWidget> panel = placed->panel();
    delete placed;
    QVERIFY(!panel.isNull());
    QCOMPARE(panel->parentWidget(), &sheet);
}

// Checks the list of 64 modules, where the index in the list is the module number, 0 to 63. Before
// the build there is no list and the selected module reads as 0.
void TestLiveView::selector()
{
    QWidget sheet;
    LiveView view;
    QCOMPARE(view.selectedModule(), 0);
    view.buildSheet(&sheet);

    QComboBox *selector = view.moduleSelector();
    QVERIFY(!selector->isEditable());
    QCOMPARE(selector->count(), 64);
    for (int i = 0; i < selector->count(); ++i)
        QCOMPARE(selector->itemText(i), QStringLiteral("Velk%1").arg(i));
    QCOMPARE(selector->currentIndex(), 0);
    QCOMPARE(view.selectedModule(), 0);

    selector->setCurrentIndex(63);
    QCOMPARE(view.selectedModule(), 63);

    // A new choice keeps what the view has gathered so far.
    view.showLiveData(liveFrame("000003E8 00000000 0000"));
    selector->setCurrentIndex(3);
    QCOMPARE(view.selectedModule(), 3);
    QCOMPARE(view.counterEdit()->text(), QStringLiteral("1"));
    QCOMPARE(view.grossRow()->maxField()->text(), QStringLiteral("1000"));
}

// Scanning counts as off while no check box exists, on once the sheet is built, and then follows
// the box with each click.
void TestLiveView::scanEnabledFollowsTheCheckBox()
{
    QWidget sheet;
    LiveView view;
    QVERIFY(!view.scanEnabled());
    view.buildSheet(&sheet);
    QVERIFY(view.scanCheck()->isChecked());
    QVERIFY(view.scanEnabled());
    view.scanCheck()->click();
    QVERIFY(!view.scanEnabled());
    view.scanCheck()->click();
    QVERIFY(view.scanEnabled());
}

// Pins the positions arrangeControls gives. The rows are 39 high and start 40 apart, and the check
// box begins at 32 + 96 + 4 = 132, four pixels after the selector.
void TestLiveView::arrangeControls()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    view.arrangeControls();

    QCOMPARE(view.grossRow()->geometry(), QRect(32, 40, 251, 39));
    QCOMPARE(view.netRow()->geometry(), QRect(32, 80, 251, 39));
    QCOMPARE(view.qualifierRow()->geometry(), QRect(32, 120, 251, 39));
    QCOMPARE(view.moduleSelector()->geometry(), QRect(32, 16, 96, 21));
    QCOMPARE(view.scanCheck()->pos(), QPoint(132, 16));
    QCOMPARE(view.scanCheck()->text(), QStringLiteral("Scan Modules"));
    QVERIFY(view.scanCheck()->width() >= 97);
    // Level with the gross and the net value field, just right of the rows.
    QCOMPARE(view.counterEdit()->geometry(), QRect(287, 53, 65, 21));
    // The layout makes the button 65 x 21, the size of the counter edit, where the build alone
    // left it at 75 x 25.
    QCOMPARE(view.clearButton()->geometry(), QRect(287, 93, 65, 21));
}

// arrangeControls has to tolerate a view that has not been built: it must neither create controls
// nor move the panel.
void TestLiveView::arrangeBeforeBuildChangesNothing()
{
    LiveView view;
    const QRect before = view.panel()->geometry();
    view.arrangeControls();
    QCOMPARE(view.panel()->geometry(), before);
    QVERIFY(view.panel()->children().isEmpty());
}

// The position and size setters of the view act on its panel, and height() reads the panel's
// height back.
void TestLiveView::setters()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    view.setLeft(4);
    view.setTop(6);
    view.setWidth(601);
    view.setHeight(222);
    QCOMPARE(view.panel()->geometry(), QRect(4, 6, 601, 222));
    QCOMPARE(view.height(), 222);
}

// A row holds a script and then the eight texts expected after it, in the order of the columns.
// The columns are value, minimum and maximum for gross and for net, then the qualifier and the
// counter.
void TestLiveView::liveView_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("grossMin");
    QTest::addColumn<QString>("grossMax");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("netMin");
    QTest::addColumn<QString>("netMax");
    QTest::addColumn<QString>("qualifier");
    QTest::addColumn<QString>("counter");

    const QString none;
    // FFFFFFFE read as a signed 32-bit number is -2. It lies below the starting 0 and sets the
    // minimum, but is not above it, so the maximum field stays empty. A net weight of 0 sets
    // neither.
    QTest::newRow("negative gross") << QStringList{QStringLiteral("FFFFFFFE 00000000 0000")} << "-2"
                                    << "-2" << none << "0" << none << none << "0000"
                                    << "1";
    QTest::newRow("first answer above zero")
        << QStringList{QStringLiteral("000003E8 00000064 000A")} << "1000" << none << "1000"
        << "100" << none << "100"
        << "000A"
        << "1";
    // The lowest signed 32-bit value has to survive the conversion and the comparison with the
    // minimum. The qualifier is shown as four hex digits, not as a number.
    QTest::newRow("most negative") << QStringList{QStringLiteral("80000000 FFFFFFFF 7FFF")} << "-2147483648"
                                   << "-2147483648" << none << "-1"
                                   << "-1" << none << "7FFF"
                                   << "1";
    QTest::newRow("largest") << QStringList{QStringLiteral("7FFFFFFF 7FFFFFFF FFFF")} << "2147483647" << none
                             << "2147483647"
                             << "2147483647" << none << "2147483647"
                             << "FFFF"
                             << "1";
    // The gross weights are 100, -5 and 50, the net weights -10, 20 and 0. The value fields show
    // the last answer, the extremes the lowest and highest of the three, and the counter one more
    // for each answer.
    QTest::newRow("extremes kept, count grows")
        << QStringList{QStringLiteral("00000064 FFFFFFF6 0001"), QStringLiteral("FFFFFFFB 00000014 0002"),
                       QStringLiteral("00000032 00000000 0003")}
        << "50"
        << "-5"
        << "100"
        << "0"
        << "-10"
        << "20"
        << "0003"
        << "3";
    // Clear sets both extremes to the last value, which is 0 before an answer has come, and writes
    // them out. The value and counter fields stay empty.
    QTest::newRow("clear before any answer") << QStringList{QStringLiteral("clear")} << none << "0"
                                             << "0" << none << "0"
                                             << "0" << none << none;
    // Clear makes 250 both minimum and maximum. The 240 that follows lowers the minimum and leaves
    // the maximum at 250, and the counter reads 1 since counting began anew.
    QTest::newRow("clear after 250, then 240")
        << QStringList{QStringLiteral("000000FA 00000000 0000"), QStringLiteral("clear"),
                       QStringLiteral("000000F0 00000000 0000")}
        << "240"
        << "240"
        << "250"
        << "0"
        << "0"
        << "0"
        << "0000"
        << "1";
    // Clear leaves the old "2" standing in the counter field. That the count itself has been reset
    // shows when the next answer writes its number, as in the row after this one.
    QTest::newRow("clear keeps the counter text")
        << QStringList{QStringLiteral("00000001 00000001 0001"), QStringLiteral("00000002 00000002 0002"),
                       QStringLiteral("clear")}
        << "2"
        << "2"
        << "2"
        << "2"
        << "2"
        << "2"
        << "0002"
        << "2";
    // After Clear the extremes are both 2, so the answer of 3 raises the maximum alone, and it is
    // counted as the first.
    QTest::newRow("clear restarts the count")
        << QStringList{QStringLiteral("00000001 00000001 0001"), QStringLiteral("00000002 00000002 0002"),
                       QStringLiteral("clear"), QStringLiteral("00000003 00000003 0003")}
        << "3"
        << "2"
        << "3"
        << "3"
        << "2"
        << "3"
        << "0003"
        << "1";

    // Short answers: only the weights say "NAN"; count, extremes and
    // qualifier stay what the answer before left.
    const QStringList before = {QStringLiteral("000000FA FFFFFFFB 0012")};
    // A whole frame has 19 bytes. The sizes cover nothing at all, a single byte, the header
    // without a block, and one byte too few; with 18 both weights are complete and still must not
    // be shown.
    for (int size : {0, 1, 9, 18}) {
        QTest::addRow("%d bytes after an answer", size)
            << (QStringList(before) << QStringLiteral("cut:%1").arg(size)) << "NAN" << none << "250"
            << "NAN"
            << "-5" << none << "0012"
            << "1";
    }
    // A short answer is not counted, so with no whole answer before it the counter field stays
    // empty.
    QTest::newRow("short answer first") << QStringList{QStringLiteral("cut:9")} << "NAN" << none << none << "NAN"
                                        << none << none << none << none;
    // "NAN" is a text in the field and does not replace the last value, so Clear falls back on the
    // 250 and -5 of the whole answer before it.
    QTest::newRow("clear after a short answer uses the last value")
        << QStringList{QStringLiteral("000000FA FFFFFFFB 0012"), QStringLiteral("cut:9"), QStringLiteral("clear")}
        << "NAN"
        << "250"
        << "250"
        << "NAN"
        << "-5"
        << "-5"
        << "0012"
        << "1";
    // The short answer leaves no trace once a whole one arrives: the 7 and 8 are compared with the
    // starting 0, and the counter shows 1.
    QTest::newRow("an answer after a short one")
        << QStringList{QStringLiteral("cut:9"), QStringLiteral("00000007 00000008 0009")} << "7" << none << "7"
        << "8" << none << "8"
        << "0009"
        << "1";
}

// Each table row gets a sheet and a view of its own, so extremes and counts do not carry over from
// one row to the next. QTEST compares a text with the column named beside it.
void TestLiveView::liveView()
{
    QFETCH(QStringList, script);

    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    runScript(view, script);

    QTEST(view.grossRow()->valueField()->text(), "gross");
    QTEST(view.grossRow()->minField()->text(), "grossMin");
    QTEST(view.grossRow()->maxField()->text(), "grossMax");
    QTEST(view.netRow()->valueField()->text(), "net");
    QTEST(view.netRow()->minField()->text(), "netMin");
    QTEST(view.netRow()->maxField()->text(), "netMax");
    QTEST(view.qualifierRow()->valueField()->text(), "qualifier");
    QTEST(view.counterEdit()->text(), "counter");
    // The qualifier has no extremes, whatever arrives.
    QCOMPARE(view.qualifierRow()->minField()->text(), QString());
    QCOMPARE(view.qualifierRow()->maxField()->text(), QString());
}

// Frames and Clear must be harmless before the build. onClearClicked is called directly, since
// there is no button yet to press.
void TestLiveView::notBuiltIgnoresFrames()
{
    LiveView view;
    view.showLiveData(liveFrame("000003E8 00000064 000A"));
    view.onClearClicked();
    QCOMPARE(view.responseCount(), qint64(0));
    QVERIFY(view.panel()->children().isEmpty());
}

// Follows the values from fresh to stale and back. The view does the ageing by itself, so the test
// waits with the event loop running instead of calling a check.
void TestLiveView::silenceMarksTheValuesStale()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    const QList<ValueField *> fields{view.grossRow()->valueField(), view.netRow()->valueField(),
                                     view.qualifierRow()->valueField()};
    // The normal text colour is taken before the first answer and serves as the reference both for
    // the greyed state and for the return to fresh.
    const QColor fresh = fields.first()->palette().color(QPalette::Text);
    view.showLiveData(liveFrame("000003E8 00000064 000A"));
    for (ValueField *field : fields)
        QVERIFY(!field->isStale());

    // No answer for a second: the numbers stay, greyed, and say since when.
    QTRY_VERIFY_WITH_TIMEOUT(fields.first()->isStale(), 5000);
    for (ValueField *field : fields) {
        QVERIFY(field->isStale());
        QVERIFY2(field->toolTip().startsWith(QStringLiteral("No answer since ")), qPrintable(field->toolTip()));
        QVERIFY(field->palette().color(QPalette::Text) != fresh);
    }
    QCOMPARE(view.grossRow()->valueField()->text(), QStringLiteral("1000"));
    // The extremes are history, not a reading.
    QVERIFY(!view.grossRow()->minField()->isStale());

    // The next answer, even one without weights, is fresh again.
    view.showLiveData(liveFrame("000003E9 00000064 000A"));
    for (ValueField *field : fields) {
        QVERIFY(!field->isStale());
        QCOMPARE(field->toolTip(), QString());
        QCOMPARE(field->palette().color(QPalette::Text), fresh);
    }
}

// Checks what a change of module empties and what it keeps, and that an answer belonging to
// another module than the chosen one is dropped.
void TestLiveView::moduleChangeEmptiesTheValues()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    view.showLiveData(liveFrame("00000000 00000000 7FFF"));
    view.showLiveData(liveFrame("000003E8 00000064 000A"));
    QCOMPARE(view.qualifierRow()->valueField()->text(), QStringLiteral("000A"));

    // Another module: nothing of the one before stands in for it.
    view.moduleSelector()->setCurrentIndex(5);
    QCOMPARE(view.grossRow()->valueField()->text(), QString());
    QCOMPARE(view.netRow()->valueField()->text(), QString());
    QCOMPARE(view.qualifierRow()->valueField()->text(), QString());
    // The extremes and the count keep their rule: only Clear restarts them.
    QCOMPARE(view.grossRow()->maxField()->text(), QStringLiteral("1000"));
    QCOMPARE(view.responseCount(), qint64(2));
    // Empty is not stale, however long the new module keeps silent.
    view.checkStale();
    QVERIFY(!view.grossRow()->valueField()->isStale());

    // The answer to a poll of the module before, late: not Velk5's, so not
    // shown, counted, nor handed to the trend.
    QList<int> samples;
    connect(&view, &LiveView::sampleDecoded, this, [&samples](const TrendSample &s) { samples.append(s.module); });
    // The second argument is the module the answer belongs to, here 0 while module 5 is chosen.
    // The weight of 0FA0 is 4000, which would raise the maximum of 1000 if the frame were let
    // through.
    view.showLiveData(liveFrame("00000FA0 00000FA0 0001"), 0);
    QCOMPARE(view.grossRow()->valueField()->text(), QString());
    QCOMPARE(view.grossRow()->maxField()->text(), QStringLiteral("1000"));
    QCOMPARE(view.responseCount(), qint64(2));
    QVERIFY(samples.isEmpty());

    // The same call with the chosen module's number is accepted: 1770 is 6000 and the qualifier
    // follows. The sample list then holds the 5 alone, which also confirms that the late frame
    // emitted nothing.
    view.showLiveData(liveFrame("00001770 00001388 0005"), 5);
    QCOMPARE(view.grossRow()->valueField()->text(), QStringLiteral("6000"));
    QCOMPARE(view.qualifierRow()->valueField()->text(), QStringLiteral("0005"));
    QCOMPARE(samples, QList<int>{5});
}

// Provides a main function with a QApplication, which widgets need. The moc file is included after
// it because a class with Q_OBJECT in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
