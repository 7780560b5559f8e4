#include "gui/live/liveview.h"
#include "gui/live/valuerow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QByteArray liveFrame(const QByteArray &blockHex)
{
    return QByteArray::fromHex("0001 0000 000D FF 04 0A") + QByteArray::fromHex(blockHex);
}

// Steps of a script: "clear" presses Clear, "cut:N" delivers the first N
// bytes of an answer, anything else is the hex of one module block.
void runScript(LiveView &view, const QStringList &script)
{
    for (const QString &step : script) {
        if (step == QLatin1String("clear")) {
            view.ClearButton->click();
        } else if (step.startsWith(QLatin1String("cut:"))) {
            const int size = step.mid(4).toInt();
            view.showLiveData(liveFrame("00000001 00000002 0003").left(size));
        } else {
            view.showLiveData(liveFrame(step.toLatin1()));
        }
    }
}

} // namespace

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

void TestLiveView::rowControls()
{
    QWidget owner;
    ValueRow row(&owner);
    row.setCaptions(QStringLiteral("Gross Weight"), QStringLiteral("Min"), QStringLiteral("Max"));

    QCOMPARE(row.size(), QSize(251, 39));
    QCOMPARE(row.lbName->pos(), QPoint(0, 1));
    QCOMPARE(row.lbName->height(), 13);
    QCOMPARE(row.lbName->text(), QStringLiteral("Gross Weight"));
    QVERIFY(row.lbName->width() > 0);
    QCOMPARE(row.edbxValue->geometry(), QRect(0, 13, 81, 21));
    QCOMPARE(row.edbxMin->geometry(), QRect(85, 13, 81, 21));
    QCOMPARE(row.lbMin->pos(), QPoint(85, 1));
    QCOMPARE(row.lbMin->text(), QStringLiteral("Min"));
    QCOMPARE(row.edbxMax->geometry(), QRect(170, 13, 81, 21));
    QCOMPARE(row.lbMax->pos(), QPoint(170, 1));
    QCOMPARE(row.lbMax->text(), QStringLiteral("Max"));

    QCOMPARE(row.edbxValue->text(), QString());
    QCOMPARE(row.edbxMin->text(), QString());
    QCOMPARE(row.edbxMax->text(), QString());
    QCOMPARE(row.lastValue, 0);
    QCOMPARE(row.range.MinValue, 0);
    QCOMPARE(row.range.MaxValue, 0);
}

void TestLiveView::rowTakesNoInputAndOwnsItsControls()
{
    auto *row = new ValueRow(nullptr);
    for (QLineEdit *edit : {row->edbxValue, row->edbxMin, row->edbxMax}) {
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    }
    const QList<QPointer<QWidget>> controls = {row->lbName,  row->edbxValue, row->lbMin,
                                               row->edbxMin, row->lbMax,     row->edbxMax};
    for (const QPointer<QWidget> &control : controls)
        QCOMPARE(control->parentWidget(), row);
    delete row;
    for (const QPointer<QWidget> &control : controls)
        QVERIFY(control.isNull());
}

void TestLiveView::buildCreatesTheControls()
{
    QWidget sheet;
    LiveView view;
    QVERIFY(view.Panel);
    QVERIFY(!view.GrossRow);
    view.buildSheet(&sheet);

    QCOMPARE(view.Panel->parentWidget(), &sheet);
    const QList<QWidget *> controls = {view.GrossRow,  view.NetRow,      view.QualifierRow, view.ModuleSelector,
                                       view.ScanCheck, view.CounterEdit, view.ClearButton};
    for (QWidget *control : controls) {
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), view.Panel.data());
    }

    QCOMPARE(view.GrossRow->lbName->text(), QStringLiteral("Gross Weight"));
    QCOMPARE(view.GrossRow->lbMin->text(), QStringLiteral("Min"));
    QCOMPARE(view.GrossRow->lbMax->text(), QStringLiteral("Max"));
    QCOMPARE(view.NetRow->lbName->text(), QStringLiteral("Net Weight"));
    QCOMPARE(view.NetRow->lbMin->text(), QString());
    QCOMPARE(view.NetRow->lbMax->text(), QString());
    QCOMPARE(view.QualifierRow->lbName->text(), QStringLiteral("Qualifier"));
    QCOMPARE(view.QualifierRow->lbMin->text(), QString());
    QVERIFY(view.QualifierRow->edbxMin->isHidden());
    QVERIFY(view.QualifierRow->edbxMax->isHidden());
    QVERIFY(!view.NetRow->edbxMin->isHidden());

    QCOMPARE(view.CounterEdit->size(), QSize(65, 21));
    QCOMPARE(view.CounterEdit->text(), QString());
    QCOMPARE(view.responseCount, qint64(0));
    QCOMPARE(view.ClearButton->text(), QStringLiteral("Clear"));
    QCOMPARE(view.ClearButton->size(), QSize(75, 25));
    // The caption comes with the first layout.
    QCOMPARE(view.ScanCheck->text(), QString());
}

void TestLiveView::buildTwiceOnlyMovesThePanel()
{
    QWidget first;
    QWidget second;
    LiveView view;
    view.buildSheet(&first);
    const QPointer<ValueRow> gross = view.GrossRow;
    const QPointer<QComboBox> selector = view.ModuleSelector;
    view.ModuleSelector->setCurrentIndex(5);
    const int childCount = view.Panel->findChildren<QWidget *>().size();

    view.buildSheet(&second);
    QCOMPARE(view.Panel->parentWidget(), &second);
    QVERIFY(first.findChildren<QWidget *>().isEmpty());
    QCOMPARE(view.GrossRow.data(), gross.data());
    QCOMPARE(view.ModuleSelector.data(), selector.data());
    QCOMPARE(view.Panel->findChildren<QWidget *>().size(), childCount);
    QCOMPARE(view.Panel->findChildren<ValueRow *>().size(), 3);
    QCOMPARE(view.selectedModule(), 5);
}

void TestLiveView::panelShowsWithTheSheet()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    sheet.show();
    QVERIFY(view.Panel->isVisible());
    QVERIFY(view.GrossRow->isVisible());
    QVERIFY(view.ClearButton->isVisible());
    QVERIFY(!view.QualifierRow->edbxMax->isVisible());

    // Moving the panel to a sheet already on screen must not leave it hidden.
    QWidget other;
    other.show();
    view.buildSheet(&other);
    QVERIFY(view.Panel->isVisible());
    QVERIFY(view.GrossRow->isVisible());
}

void TestLiveView::panelBelongsToItsHolderUntilPlaced()
{
    auto *unplaced = new LiveView;
    const QPointer<QWidget> lonePanel = unplaced->Panel;
    delete unplaced;
    QVERIFY(lonePanel.isNull());

    QWidget sheet;
    auto *placed = new LiveView;
    placed->buildSheet(&sheet);
    const QPointer<QWidget> panel = placed->Panel;
    delete placed;
    QVERIFY(!panel.isNull());
    QCOMPARE(panel->parentWidget(), &sheet);
}

void TestLiveView::selector()
{
    QWidget sheet;
    LiveView view;
    QCOMPARE(view.selectedModule(), 0);
    view.buildSheet(&sheet);

    QComboBox *selector = view.ModuleSelector;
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
    QCOMPARE(view.CounterEdit->text(), QStringLiteral("1"));
    QCOMPARE(view.GrossRow->edbxMax->text(), QStringLiteral("1000"));
}

void TestLiveView::scanEnabledFollowsTheCheckBox()
{
    QWidget sheet;
    LiveView view;
    QVERIFY(!view.scanEnabled());
    view.buildSheet(&sheet);
    QVERIFY(view.ScanCheck->isChecked());
    QVERIFY(view.scanEnabled());
    view.ScanCheck->click();
    QVERIFY(!view.scanEnabled());
    view.ScanCheck->click();
    QVERIFY(view.scanEnabled());
}

void TestLiveView::arrangeControls()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    view.arrangeControls();

    QCOMPARE(view.GrossRow->geometry(), QRect(32, 40, 251, 39));
    QCOMPARE(view.NetRow->geometry(), QRect(32, 80, 251, 39));
    QCOMPARE(view.QualifierRow->geometry(), QRect(32, 120, 251, 39));
    QCOMPARE(view.ModuleSelector->geometry(), QRect(32, 16, 96, 21));
    QCOMPARE(view.ScanCheck->pos(), QPoint(132, 16));
    QCOMPARE(view.ScanCheck->text(), QStringLiteral("Scan Modules"));
    QVERIFY(view.ScanCheck->width() >= 97);
    // Level with the gross and the net value field, just right of the rows.
    QCOMPARE(view.CounterEdit->geometry(), QRect(287, 53, 65, 21));
    QCOMPARE(view.ClearButton->geometry(), QRect(287, 93, 65, 21));
}

void TestLiveView::arrangeBeforeBuildChangesNothing()
{
    LiveView view;
    const QRect before = view.Panel->geometry();
    view.arrangeControls();
    QCOMPARE(view.Panel->geometry(), before);
    QVERIFY(view.Panel->children().isEmpty());
}

void TestLiveView::setters()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    view.setLeft(4);
    view.setTop(6);
    view.setWidth(601);
    view.setHeight(222);
    QCOMPARE(view.Panel->geometry(), QRect(4, 6, 601, 222));
    QCOMPARE(view.height(), 222);
}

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
    QTest::newRow("negative gross") << QStringList{"FFFFFFFE 00000000 0000"} << "-2"
                                    << "-2" << none << "0" << none << none << "0000"
                                    << "1";
    QTest::newRow("first answer above zero") << QStringList{"000003E8 00000064 000A"} << "1000" << none << "1000"
                                             << "100" << none << "100"
                                             << "000A"
                                             << "1";
    QTest::newRow("most negative") << QStringList{"80000000 FFFFFFFF 7FFF"} << "-2147483648"
                                   << "-2147483648" << none << "-1"
                                   << "-1" << none << "7FFF"
                                   << "1";
    QTest::newRow("largest") << QStringList{"7FFFFFFF 7FFFFFFF FFFF"} << "2147483647" << none << "2147483647"
                             << "2147483647" << none << "2147483647"
                             << "FFFF"
                             << "1";
    QTest::newRow("extremes kept, count grows")
        << QStringList{"00000064 FFFFFFF6 0001", "FFFFFFFB 00000014 0002", "00000032 00000000 0003"} << "50"
        << "-5"
        << "100"
        << "0"
        << "-10"
        << "20"
        << "0003"
        << "3";
    QTest::newRow("clear before any answer") << QStringList{"clear"} << none << "0"
                                             << "0" << none << "0"
                                             << "0" << none << none;
    QTest::newRow("clear after 250, then 240")
        << QStringList{"000000FA 00000000 0000", "clear", "000000F0 00000000 0000"} << "240"
        << "240"
        << "250"
        << "0"
        << "0"
        << "0"
        << "0000"
        << "1";
    QTest::newRow("clear keeps the counter text")
        << QStringList{"00000001 00000001 0001", "00000002 00000002 0002", "clear"} << "2"
        << "2"
        << "2"
        << "2"
        << "2"
        << "2"
        << "0002"
        << "2";
    QTest::newRow("clear restarts the count")
        << QStringList{"00000001 00000001 0001", "00000002 00000002 0002", "clear", "00000003 00000003 0003"} << "3"
        << "2"
        << "3"
        << "3"
        << "2"
        << "3"
        << "0003"
        << "1";

    // Short answers: only the weights say "NAN"; count, extremes and
    // qualifier stay what the answer before left.
    const QStringList before = {"000000FA FFFFFFFB 0012"};
    for (int size : {0, 1, 9, 18}) {
        QTest::addRow("%d bytes after an answer", size)
            << (QStringList(before) << QStringLiteral("cut:%1").arg(size)) << "NAN" << none << "250"
            << "NAN"
            << "-5" << none << "0012"
            << "1";
    }
    QTest::newRow("short answer first") << QStringList{"cut:9"} << "NAN" << none << none << "NAN" << none << none
                                        << none << none;
    QTest::newRow("clear after a short answer uses the last value")
        << QStringList{"000000FA FFFFFFFB 0012", "cut:9", "clear"} << "NAN"
        << "250"
        << "250"
        << "NAN"
        << "-5"
        << "-5"
        << "0012"
        << "1";
    QTest::newRow("an answer after a short one") << QStringList{"cut:9", "00000007 00000008 0009"} << "7" << none << "7"
                                                 << "8" << none << "8"
                                                 << "0009"
                                                 << "1";
}

void TestLiveView::liveView()
{
    QFETCH(QStringList, script);

    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    runScript(view, script);

    QTEST(view.GrossRow->edbxValue->text(), "gross");
    QTEST(view.GrossRow->edbxMin->text(), "grossMin");
    QTEST(view.GrossRow->edbxMax->text(), "grossMax");
    QTEST(view.NetRow->edbxValue->text(), "net");
    QTEST(view.NetRow->edbxMin->text(), "netMin");
    QTEST(view.NetRow->edbxMax->text(), "netMax");
    QTEST(view.QualifierRow->edbxValue->text(), "qualifier");
    QTEST(view.CounterEdit->text(), "counter");
    // The qualifier has no extremes, whatever arrives.
    QCOMPARE(view.QualifierRow->edbxMin->text(), QString());
    QCOMPARE(view.QualifierRow->edbxMax->text(), QString());
}

void TestLiveView::notBuiltIgnoresFrames()
{
    LiveView view;
    view.showLiveData(liveFrame("000003E8 00000064 000A"));
    view.onClearClicked();
    QCOMPARE(view.responseCount, qint64(0));
    QVERIFY(view.Panel->children().isEmpty());
}

void TestLiveView::silenceMarksTheValuesStale()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    const QList<ValueField *> fields{view.GrossRow->edbxValue, view.NetRow->edbxValue, view.QualifierRow->edbxValue};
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
    QCOMPARE(view.GrossRow->edbxValue->text(), QStringLiteral("1000"));
    // The extremes are history, not a reading.
    QVERIFY(!view.GrossRow->edbxMin->isStale());

    // The next answer, even one without weights, is fresh again.
    view.showLiveData(liveFrame("000003E9 00000064 000A"));
    for (ValueField *field : fields) {
        QVERIFY(!field->isStale());
        QCOMPARE(field->toolTip(), QString());
        QCOMPARE(field->palette().color(QPalette::Text), fresh);
    }
}

void TestLiveView::moduleChangeEmptiesTheValues()
{
    QWidget sheet;
    LiveView view;
    view.buildSheet(&sheet);
    view.showLiveData(liveFrame("00000000 00000000 7FFF"));
    view.showLiveData(liveFrame("000003E8 00000064 000A"));
    QCOMPARE(view.QualifierRow->edbxValue->text(), QStringLiteral("000A"));

    // Another module: nothing of the one before stands in for it.
    view.ModuleSelector->setCurrentIndex(5);
    QCOMPARE(view.GrossRow->edbxValue->text(), QString());
    QCOMPARE(view.NetRow->edbxValue->text(), QString());
    QCOMPARE(view.QualifierRow->edbxValue->text(), QString());
    // The extremes and the count keep their rule: only Clear restarts them.
    QCOMPARE(view.GrossRow->edbxMax->text(), QStringLiteral("1000"));
    QCOMPARE(view.responseCount, qint64(2));
    // Empty is not stale, however long the new module keeps silent.
    view.checkStale();
    QVERIFY(!view.GrossRow->edbxValue->isStale());

    view.showLiveData(liveFrame("00001770 00001388 0005"));
    QCOMPARE(view.GrossRow->edbxValue->text(), QStringLiteral("6000"));
    QCOMPARE(view.QualifierRow->edbxValue->text(), QStringLiteral("0005"));
}

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
