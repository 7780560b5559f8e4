/*
 * Checks a LivePage from construction through buildSheet() and arrangeControls() to the clicks and
 * data it passes on. A page starts with an unparented group of 100 buttons and a live view.
 * buildSheet() puts both on a sheet and fills the buttons from the configuration's
 * [FunctionButtons] lines, and arrangeControls() then sizes them to that sheet. The tests share
 * one Configuration, made afresh before every test function or data row, so a test may swap its
 * lines, provided it does so before buildSheet(). Expected values for the shared lines stand in
 * fill_data() and kNamedButtons, and have to change together with kButtonLines.
 */
#include "core/config/configuration.h"
#include "gui/live/functionbutton.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/live/valuerow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {

// A button as nothing in the configuration has touched it.
void verifyInitial(const FunctionButton *button)
{
    // A failing QVERIFY or QCOMPARE returns from this helper alone and the calling test runs on. A
    // caller that wants to stop at the first bad button has to ask QTest::currentTestFailed()
    // after the call.
    QVERIFY(!button->inUse());
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), QString());
    QCOMPARE(button->definition().title, QString());
    QCOMPARE(button->definition().description, QString());
    QCOMPARE(button->toolTip(), QString());
    QCOMPARE(button->statusTip(), QString());
    QCOMPARE(button->definition().registerWord, 0);
    QCOMPARE(button->definition().dialogKind, quint8(0));
    QCOMPARE(button->definition().dataKind, quint8(0));
}

// Lines before [FunctionButtons] and after the next section header must leave the buttons alone.
// In between, a line gives number, caption, title and description, then register word, dialog kind
// and data kind parted by commas. The lines break off or go wrong at different places on purpose,
// and fill_data() has a row for what is left of each. The doubled backslash is one backslash in
// the text and marks a line break in the description.
const QStringList kButtonLines = {
    QStringLiteral("Sheet Standard"),
    QStringLiteral("item 'First value'"),
    QStringLiteral(""),
    QStringLiteral("[FunctionButtons]"),
    QStringLiteral("fbutton 0 'Go' 'Go' 'Help text of button 0.',00010300,DIRECT,NULL"),
    QStringLiteral("fbutton 7 'Limit' 'Limit value' 'First line.\\Second line.',0200,DIALOG_1,INTEGER32"),
    QStringLiteral("fbutton 8 'Spare' 'Spare' 'Not in use yet'"),
    QStringLiteral("fbutton 9 'Odd' 'T' 'D',ffff0001,UNKNOWN,"),
    QStringLiteral("fbutton 10 'Data' 'T' 'D',0200,DIALOG_1,INTEGR16"),
    QStringLiteral("fbutton 12 'Half' 'Half title' 'Half text',2100,DIALOG_3"),
    QStringLiteral("fbutton 99 'Last' 'Last title' 'Last text',12,LOSSCONTROL,FLOAT32"),
    QStringLiteral("fbutton 40 'Never taken'"),
    QStringLiteral("[Other]"),
    QStringLiteral("fbutton 41 'After' 'After' 'After',1,DIRECT,NULL"),
};

// The numbers the [FunctionButtons] section of kButtonLines names, whatever became of the rest of
// their lines: 40 counts although nothing but its number is taken. 41 is left out because its line
// stands under [Other], so fillLeavesUnnamedButtons() also proves that the section ends there.
const QList<int> kNamedButtons = {0, 7, 8, 9, 10, 12, 40, 99};

} // namespace

// Qt Test runs the private slots as tests, apart from init() and cleanup(), which it calls around
// them, and the slots ending in _data, which supply the rows for the test of the same name. A new
// test therefore has to be declared among these slots to run at all.
class TestLivePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void creation();
    void holderDeletesWhatNeverGotAPlace();
    void buildPlacesThePage();
    void pageShowsWithTheSheet();
    void arrangeBeforeBuildChangesNothing();
    void layout_data();
    void layout();
    void fill_data();
    void fill();
    void fillLeavesUnnamedButtons();
    void hintDisplay_data();
    void hintDisplay();
    void hintLinesFromTheConfiguration();
    void fillReportsProblems();
    void fillWithoutConfiguration();
    void clickHandsTheButtonOn();
    void scanClickRerunsThePageChange();
    void scanClickNeedsToBeAPage();
    void liveViewPassThrough();

private:
    // Owned by the test: init() creates it and cleanup() deletes it. The pages get the bare
    // pointer and must not delete it. They are gone before cleanup() runs, being locals or deleted
    // within the test.
    Configuration *m_conf = nullptr;
};

// Runs before every data row too, so a test that replaces the lines cannot disturb the next one.
void TestLivePage::init()
{
    m_conf = new Configuration;
    m_conf->setLines(kButtonLines);
}

void TestLivePage::cleanup()
{
    delete m_conf;
    m_conf = nullptr;
}

void TestLivePage::creation()
{
    LivePage velk(m_conf);
    QVERIFY(!velk.sheet());
    QVERIFY(velk.liveView());
    QCOMPARE(velk.liveView()->parent(), &velk);
    // The rows of the live view come into being with buildSheet(). Before that grossRow() is null,
    // and code using it has to wait for the build.
    QVERIFY(!velk.liveView()->grossRow());
    QVERIFY(velk.buttonGroup());
    // Without a parent the group belongs to the page holder, which must delete it if it never gets
    // a sheet; see holderDeletesWhatNeverGotAPlace().
    QVERIFY(!velk.buttonGroup()->parent());
    QCOMPARE(velk.buttonGroup()->findChildren<FunctionButton *>().size(), 100);
    for (int i = 0; i < 100; ++i) {
        const FunctionButton *button = velk.buttons()[std::size_t(i)];
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), velk.buttonGroup().data());
        QCOMPARE(button->number(), i);
        // The size before any layout. arrangeControls() replaces it once there is a sheet.
        QCOMPARE(button->size(), QSize(75, 25));
        verifyInitial(button);
        if (QTest::currentTestFailed())
            return;
    }
}

// Ownership moves with the build. Until buildSheet() the holder has to delete the group, its
// buttons and the panel itself; afterwards the sheet is their parent and deletes them, so the
// holder must leave them alone or they would vanish from a sheet still in use. The QPointers turn
// null when their object is deleted, which makes both cases visible.
void TestLivePage::holderDeletesWhatNeverGotAPlace()
{
    auto *unplaced = new LivePage(m_conf);
    const QPointer<QGroupBox> loneGroup = unplaced->buttonGroup();
    const QPointer<FunctionButton> loneButton = unplaced->buttons()[99];
    const QPointer<QWidget> lonePanel = unplaced->liveView()->panel();
    delete unplaced;
    QVERIFY(loneGroup.isNull());
    QVERIFY(loneButton.isNull());
    QVERIFY(lonePanel.isNull());

    QWidget sheet;
    auto *placed = new LivePage(m_conf);
    placed->buildSheet(&sheet);
    const QPointer<QGroupBox> group = placed->buttonGroup();
    const QPointer<FunctionButton> button = placed->buttons()[0];
    // Deleted while the sheet still lives, the reverse of a sheet closing first. The group must
    // stay on the sheet.
    delete placed;
    QVERIFY(!group.isNull());
    QVERIFY(!button.isNull());
    QCOMPARE(group->parentWidget(), &sheet);
    // A click after its page's holder is gone must go nowhere.
    button->click();
}

void TestLivePage::buildPlacesThePage()
{
    QWidget sheet;
    LivePage velk(m_conf);
    velk.buildSheet(&sheet);

    QCOMPARE(velk.sheet().data(), &sheet);
    QCOMPARE(velk.liveView()->panel()->parentWidget(), &sheet);
    QVERIFY(velk.liveView()->grossRow());
    QCOMPARE(velk.buttonGroup()->parentWidget(), &sheet);
    QCOMPARE(velk.buttonGroup()->title(), QStringLiteral("Velk Functions"));
    QCOMPARE(velk.buttons()[37]->parentWidget(), velk.buttonGroup().data());
    // Scanning is on from the start, so the first click on the box turns it off.
    // scanClickRerunsThePageChange() counts on this.
    QVERIFY(velk.liveView()->scanEnabled());
}

void TestLivePage::pageShowsWithTheSheet()
{
    QWidget sheet;
    LivePage velk(m_conf);
    velk.buildSheet(&sheet);
    // The sheet is shown after the build, with no show() for its parts. A child hidden explicitly
    // before or during the build would stay hidden here and fail the checks.
    sheet.show();
    QVERIFY(velk.buttonGroup()->isVisible());
    QVERIFY(velk.buttons()[0]->isVisible());
    QVERIFY(velk.buttons()[99]->isVisible());
    QVERIFY(velk.liveView()->panel()->isVisible());
}

// Without a sheet there is no size to lay out against, so the call has to return without touching
// a widget and without creating the rows that buildSheet() makes.
void TestLivePage::arrangeBeforeBuildChangesNothing()
{
    LivePage velk(m_conf);
    const QRect group = velk.buttonGroup()->geometry();
    const QRect panel = velk.liveView()->panel()->geometry();
    const QRect button = velk.buttons()[37]->geometry();
    velk.arrangeControls();
    QCOMPARE(velk.buttonGroup()->geometry(), group);
    QCOMPARE(velk.liveView()->panel()->geometry(), panel);
    QCOMPARE(velk.buttons()[37]->geometry(), button);
    QVERIFY(!velk.liveView()->grossRow());
}

void TestLivePage::layout_data()
{
    QTest::addColumn<QSize>("sheet");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QRect>("group");
    QTest::addColumn<QRect>("button0");
    QTest::addColumn<QRect>("button37");
    QTest::addColumn<QRect>("button99");

    // The panel keeps 4 pixels to the left, top and right, the group starts 4 below it and ends 8
    // above the sheet's bottom: 4 + 222 + 4 = 230 and 230 + 319 = 549 of 557. Buttons stand in
    // rows of ten, starting at (2, 16) in the group. Button 37 is in column 7 of row 3, so x = 2 +
    // 7 * 60 = 422 and y = 16 + 3 * 30 = 106. At 800 x 600 the same sums run with 79 x 32.
    QTest::newRow("609 x 557") << QSize(609, 557) << QRect(4, 4, 601, 222) << QRect(0, 230, 609, 319)
                               << QRect(2, 16, 60, 30) << QRect(422, 106, 60, 30) << QRect(542, 286, 60, 30);
    QTest::newRow("800 x 600") << QSize(800, 600) << QRect(4, 4, 792, 240) << QRect(0, 248, 800, 344)
                               << QRect(2, 16, 79, 32) << QRect(555, 112, 79, 32) << QRect(713, 304, 79, 32);
}

void TestLivePage::layout()
{
    QFETCH(QSize, sheet);

    QWidget page;
    page.resize(500, 400);
    LivePage velk(m_conf);
    velk.buildSheet(&page);
    velk.arrangeControls();
    // The layout follows every resize, not only the first one.
    page.resize(sheet);
    velk.arrangeControls();

    QTEST(velk.liveView()->panel()->geometry(), "panel");
    // Button positions below are relative to this group, not to the sheet.
    QTEST(velk.buttonGroup()->geometry(), "group");
    QTEST(velk.buttons()[0]->geometry(), "button0");
    QTEST(velk.buttons()[37]->geometry(), "button37");
    QTEST(velk.buttons()[99]->geometry(), "button99");
    // The live view is laid out inside its panel as well.
    QCOMPARE(velk.liveView()->grossRow()->pos(), QPoint(32, 40));
    QCOMPARE(velk.liveView()->scanCheck()->text(), QStringLiteral("Scan Modules"));
}

// A button is enabled when its dialog kind is known and a data kind follows, even one nobody
// knows: 10 is enabled, 9 and 12 are not. The register word is read as hexadecimal, so 12 becomes
// 0x12 and ffff0001 a negative qint32. Unknown words give kind 0.
void TestLivePage::fill_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<qint32>("registerWord");
    QTest::addColumn<int>("dialogKind");
    QTest::addColumn<int>("dataKind");

    QTest::newRow("complete, direct") << 0 << true << true << "Go"
                                      << "Go"
                                      << "Help text of button 0."
                                      << "Go - Help text of button 0." << 0x00010300 << 1 << 1;
    QTest::newRow("complete, dialog") << 7 << true << true << "Limit"
                                      << "Limit value"
                                      << "First line.\rSecond line."
                                      << "Limit value - First line.\rSecond line." << 0x0200 << 2 << 3;
    // A quoted text that ends the line is not taken. Here that is the description, and without it
    // no hint is put together although there is a title. For button 40 it is the caption, so just
    // the number counts and the button is in use with nothing on it.
    QTest::newRow("ends after the title") << 8 << true << false << "Spare"
                                          << "Spare"
                                          << ""
                                          << "" << 0 << 0 << 0;
    // Nothing could act on its click: shown, but not enabled.
    QTest::newRow("unknown button kind") << 9 << true << false << "Odd"
                                         << "T"
                                         << "D"
                                         << "T - D" << qint32(0xFFFF0001u) << 0 << 0;
    QTest::newRow("unknown data kind still enables") << 10 << true << true << "Data"
                                                     << "T"
                                                     << "D"
                                                     << "T - D" << 0x0200 << 2 << 0;
    QTest::newRow("ends with the dialog kind") << 12 << true << false << "Half"
                                               << "Half title"
                                               << "Half text"
                                               << "Half title - Half text" << 0x2100 << 4 << 0;
    QTest::newRow("last button") << 99 << true << true << "Last"
                                 << "Last title"
                                 << "Last text"
                                 << "Last title - Last text" << 0x12 << 5 << 4;
    QTest::newRow("number only") << 40 << true << false << ""
                                 << ""
                                 << ""
                                 << "" << 0 << 0 << 0;
    QTest::newRow("after the section") << 41 << false << false << ""
                                       << ""
                                       << ""
                                       << "" << 0 << 0 << 0;
}

void TestLivePage::fill()
{
    QFETCH(int, number);

    QWidget sheet;
    LivePage velk(m_conf);
    QList<ConfigProblem> problems;
    velk.buildSheet(&sheet, &problems);
    // Short lines and unknown kind words are no problems to report. They show in the state of the
    // button instead.
    QCOMPARE(problems.size(), 0);

    const FunctionButton *button = velk.buttons()[std::size_t(number)];
    QTEST(button->inUse(), "inUse");
    QTEST(button->isEnabled(), "enabled");
    QTEST(button->text(), "caption");
    QTEST(button->definition().title, "title");
    QTEST(button->definition().description, "description");
    QTEST(button->hint(), "hint");
    QTEST(button->definition().registerWord, "registerWord");
    // The kinds are stored as quint8 but their columns are declared int. QTEST fetches the column
    // by the type of the value it is given, so the cast is needed.
    QTEST(int(button->definition().dialogKind), "dialogKind");
    QTEST(int(button->definition().dataKind), "dataKind");
    QCOMPARE(button->number(), number);
}

// hint() keeps the text as given, with its CRs. The tool tip turns a break into a newline and the
// status tip, being a single line, into a blank. The markup row needs its own form because Qt
// shows a tool tip that looks like markup as rich text: the characters are escaped, and breaks
// become <br>.
void TestLivePage::hintDisplay_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("statusTip");
    QTest::newRow("one line") << "Go - Help."
                              << "Go - Help."
                              << "Go - Help.";
    QTest::newRow("CR breaks") << "T - First line.\rSecond\rThird"
                               << "T - First line.\nSecond\nThird"
                               << "T - First line. Second Third";
    QTest::newRow("CR LF is one break") << "A\r\nB"
                                        << "A\nB"
                                        << "A B";
    QTest::newRow("break at the end") << "A\r"
                                      << "A\n"
                                      << "A ";
    // Markup from the file is shown as written, line breaks kept.
    QTest::newRow("looks like markup") << "<b>Bold</b>\rnext"
                                       << "<p style='white-space:pre'>&lt;b&gt;Bold&lt;/b&gt;<br>next</p>"
                                       << "<b>Bold</b> next";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestLivePage::hintDisplay()
{
    QFETCH(QString, hint);
    // A button works without a page or a configuration, so the display rules can be tried on it
    // alone.
    FunctionButton button(0);
    ButtonDefinition definition;
    definition.hint = hint;
    button.setDefinition(definition);
    QCOMPARE(button.hint(), hint);
    QTEST(button.toolTip(), "toolTip");
    QTEST(button.statusTip(), "statusTip");
}

// Length is counted in the description alone, without the leading "Set zero - ". The blank after
// "the" is its 38th character and comes too early; the one after "new" is the 42nd, and the break
// goes in behind it. That blank stays, so the status tip shows two blanks before "zero", one kept
// and one standing for the break, but a single one where the backslash was.
void TestLivePage::hintLinesFromTheConfiguration()
{
    m_conf->setLines(QStringList{
        QStringLiteral("[FunctionButtons]"),
        QStringLiteral("fbutton 5 'Zero' 'Set zero' 'Takes the present gross weight as the new zero point.\\Only when "
                       "still.',0300,DIRECT,NULL"),
    });
    QWidget sheet;
    LivePage velk(m_conf);
    velk.buildSheet(&sheet);
    const FunctionButton *button = velk.buttons()[5];
    // Wrapped after the first blank past 38 characters, and at the "\\".
    QCOMPARE(button->toolTip(),
             QStringLiteral("Set zero - Takes the present gross weight as the new \nzero point.\nOnly when still."));
    QCOMPARE(button->statusTip(),
             QStringLiteral("Set zero - Takes the present gross weight as the new  zero point. Only when still."));
}

void TestLivePage::fillLeavesUnnamedButtons()
{
    QWidget sheet;
    LivePage velk(m_conf);
    velk.buildSheet(&sheet);
    for (int i = 0; i < 100; ++i) {
        if (kNamedButtons.contains(i))
            continue;
        verifyInitial(velk.buttons()[std::size_t(i)]);
        if (QTest::currentTestFailed()) {
            // The failed check does not say which button it looked at, so the number is given
            // here.
            qWarning("button %d was changed", i);
            return;
        }
    }
}

void TestLivePage::fillReportsProblems()
{
    m_conf->setLines(QStringList{
        QStringLiteral("[FunctionButtons]"),
        QStringLiteral("fbutton 3 'Three' 'T3' 'D3',0300,DIRECT,NULL"),
        QStringLiteral("fbutton 4 'Four' 'T4' 'D4',$0400,DIRECT,NULL"),
        QStringLiteral("fbutton 5 'Five' 'T5' 'D5',0500,DIRECT,NULL"),
    });
    QWidget sheet;
    LivePage velk(m_conf);
    QList<ConfigProblem> problems;
    velk.buildSheet(&sheet, &problems);

    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().lineNumber, 3);
    // Lines before the faulty one count; the faulty line keeps what was
    // taken before its bad piece; the scan ends there.
    QVERIFY(velk.buttons()[3]->isEnabled());
    QCOMPARE(velk.buttons()[3]->definition().registerWord, 0x0300);
    QVERIFY(velk.buttons()[4]->inUse());
    // In use but disabled: caption, title and description were taken before the register word
    // failed, and the kinds after it were never reached.
    QVERIFY(!velk.buttons()[4]->isEnabled());
    QCOMPARE(velk.buttons()[4]->text(), QStringLiteral("Four"));
    QCOMPARE(velk.buttons()[4]->toolTip(), QStringLiteral("T4 - D4"));
    verifyInitial(velk.buttons()[5]);

    // Without a list to report to, the same lines give the same buttons.
    QWidget otherSheet;
    LivePage quiet(m_conf);
    quiet.buildSheet(&otherSheet);
    QVERIFY(quiet.buttons()[3]->isEnabled());
    QCOMPARE(quiet.buttons()[4]->text(), QStringLiteral("Four"));
    verifyInitial(quiet.buttons()[5]);
}

void TestLivePage::fillWithoutConfiguration()
{
    QWidget sheet;
    // A null configuration is allowed. The page is still built and placed, the buttons stay
    // untouched, and there is nothing to report.
    LivePage velk(nullptr);
    QList<ConfigProblem> problems;
    velk.buildSheet(&sheet, &problems);
    QVERIFY(problems.isEmpty());
    QCOMPARE(velk.buttonGroup()->parentWidget(), &sheet);
    for (int i = 0; i < 100; ++i)
        verifyInitial(velk.buttons()[std::size_t(i)]);
}

void TestLivePage::clickHandsTheButtonOn()
{
    QWidget sheet;
    sheet.resize(609, 557);
    LivePage velk(m_conf);
    // The signal carries the button number first and a ButtonDefinition second, which the spy
    // hands back as variants.
    QSignalSpy clicked(&velk, &LivePage::buttonClicked);
    velk.buildSheet(&sheet);
    velk.arrangeControls();
    sheet.show();

    QTest::mouseClick(velk.buttons()[7], Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().at(0).toInt(), 7);
    // What it holds goes with it: the dialog needs nothing of the widget.
    const auto definition = clicked.first().at(1).value<ButtonDefinition>();
    QCOMPARE(definition.caption, velk.buttons()[7]->text());
    QCOMPARE(definition.registerWord, velk.buttons()[7]->definition().registerWord);
    QCOMPARE(definition.dialogKind, velk.buttons()[7]->definition().dialogKind);

    // Disabled buttons cannot be clicked, whether in use or not, and with
    // a button kind nothing knows.
    QTest::mouseClick(velk.buttons()[8], Qt::LeftButton);
    QTest::mouseClick(velk.buttons()[50], Qt::LeftButton);
    QTest::mouseClick(velk.buttons()[9], Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);

    // Only a button in use is handed on.
    velk.onFunctionButtonClicked(velk.buttons()[50]);
    velk.onFunctionButtonClicked(&sheet);
    velk.onFunctionButtonClicked(nullptr);
    QCOMPARE(clicked.size(), 1);
    // Button 12 is disabled, yet a direct call hands it on, for the handler asks whether a button
    // is in use, not whether it is enabled. Keeping disabled buttons quiet is left to the widget,
    // which takes no mouse clicks. The handler must also cope with a widget that is no function
    // button and with null.
    velk.onFunctionButtonClicked(velk.buttons()[12]);
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked.last().at(0).toInt(), 12);
}

// Clicking the scan box makes the tab widget emit currentChanged once more although the page stays
// the same, so whatever reacts to a page change runs again with the new scan state.
void TestLivePage::scanClickRerunsThePageChange()
{
    QTabWidget pages;
    pages.addTab(new QWidget, QStringLiteral("Communication"));
    pages.addTab(new QWidget, QStringLiteral("Modbus Data"));
    auto *velkSheet = new QWidget;
    pages.addTab(velkSheet, QStringLiteral("Velk Data"));
    pages.setCurrentIndex(2);

    LivePage velk(m_conf);
    velk.buildSheet(velkSheet);
    // QTabWidget keeps its pages in an inner stack, so a page's direct parent is not the tab
    // widget. Looking one level up would never find it.
    QVERIFY(velkSheet->parentWidget() != &pages);

    // The handler must already see the new state of the box.
    QList<int> indexes;
    QList<bool> scanning;
    connect(&pages, &QTabWidget::currentChanged, this, [&](int index) {
        indexes.append(index);
        scanning.append(velk.liveView()->scanEnabled());
    });

    velk.liveView()->scanCheck()->click();
    QCOMPARE(indexes, QList<int>{2});
    QCOMPARE(scanning, QList<bool>{false});

    pages.setCurrentIndex(0);
    // setCurrentIndex() has itself emitted the signal. Clearing the lists leaves just what the
    // click causes.
    indexes.clear();
    scanning.clear();
    velk.liveView()->scanCheck()->click();
    // The index sent is that of the current page, 0 here, not 2, where the live page itself sits.
    QCOMPARE(indexes, QList<int>{0});
    QCOMPARE(scanning, QList<bool>{true});
}

// A tab widget somewhere above is not enough: the sheet itself has to be one of its pages. The box
// still switches scanning off, but no page change is sent.
void TestLivePage::scanClickNeedsToBeAPage()
{
    QTabWidget pages;
    auto *page = new QWidget;
    pages.addTab(page, QStringLiteral("Outer"));
    auto *nested = new QWidget(page);

    LivePage velk(m_conf);
    velk.buildSheet(nested);
    QSignalSpy spy(&pages, &QTabWidget::currentChanged);
    velk.liveView()->scanCheck()->click();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!velk.liveView()->scanEnabled());
}

void TestLivePage::liveViewPassThrough()
{
    QWidget sheet;
    LivePage velk(m_conf);
    // Before the build there is no choice to ask for, and module 0 is the answer.
    QCOMPARE(velk.selectedModule(), 0);
    velk.buildSheet(&sheet);
    velk.liveView()->moduleSelector()->setCurrentIndex(63);
    QCOMPARE(velk.selectedModule(), 63);

    // The rows exist since buildSheet(), so data can be shown. The last ten bytes hold the values,
    // high byte first: FFFFFFFE as a signed 32-bit number is -2 for gross, 000003E8 is 1000 for
    // net, and 7FFF appears as hex digits in the qualifier row. fromHex() skips the blanks, which
    // are there for reading.
    velk.showLiveData(QByteArray::fromHex("0001 0000 000D FF 04 0A FFFFFFFE 000003E8 7FFF"));
    QCOMPARE(velk.liveView()->grossRow()->valueField()->text(), QStringLiteral("-2"));
    QCOMPARE(velk.liveView()->netRow()->valueField()->text(), QStringLiteral("1000"));
    QCOMPARE(velk.liveView()->qualifierRow()->valueField()->text(), QStringLiteral("7FFF"));
    QCOMPARE(velk.liveView()->counterEdit()->text(), QStringLiteral("1"));
}

// The class with Q_OBJECT lives in this source file, so its moc output has to be included here,
// after the class, for the slots to be found.
QTEST_MAIN(TestLivePage)
#include "tst_livepage.moc"
