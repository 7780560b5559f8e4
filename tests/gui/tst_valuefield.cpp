#include "gui/live/liveview.h"
#include "gui/live/valuefield.h"
#include "gui/live/valuerow.h"
#include "support/screenpixels.h"

#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A plain read-only line edit, as the fields are meant to look.
QLineEdit *plainEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

// What the widget shows on screen less its corners: a field fills them with
// its own background where a line edit leaves the page beneath its rounded
// frame, a shade apart. Everything else, text and frame, is the same.
QImage withoutCorners(const QWidget *widget)
{
    QImage image = onScreen(widget);
    QPainter painter(&image);
    const QSize corner(3, 3);
    for (const QPoint &at : {QPoint(0, 0), QPoint(image.width() - 3, 0), QPoint(0, image.height() - 3),
                             QPoint(image.width() - 3, image.height() - 3)})
        painter.fillRect(QRect(at, corner), Qt::magenta);
    return image;
}

// A window like the program's: the fields sit on a page of a tab widget.
struct Page
{
    Page()
    {
        pages.resize(400, 300);
        page = new QWidget;
        pages.addTab(page, QStringLiteral("Velk Data"));
        field = new ValueField(page);
        field->setGeometry(10, 40, 81, 21);
        reference = plainEdit(page);
        reference->setGeometry(110, 40, 81, 21);
    }

    QTabWidget pages;
    QWidget *page = nullptr;
    ValueField *field = nullptr;
    QLineEdit *reference = nullptr;
};

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QObject *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

QByteArray liveFrame(const QByteArray &blockHex)
{
    return QByteArray::fromHex("0001 0000 000D FF 04 0A") + QByteArray::fromHex(blockHex);
}

} // namespace

class TestValueField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takesNoInput();
    void showsEveryText_data();
    void showsEveryText();
    void newTextRepaintsNothingBehind();
    void aSteadyValueStaysSelected();
    void liveViewShowsEveryAnswer();
};

void TestValueField::takesNoInput()
{
    QWidget owner;
    ValueField field(&owner);
    QVERIFY(field.isReadOnly());
    QCOMPARE(field.focusPolicy(), Qt::NoFocus);
    QCOMPARE(field.size(), QSize(121, 21));
    field.showText(QStringLiteral("250"));
    QTest::keyClicks(&field, QStringLiteral("17"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QStringLiteral("250"));
}

void TestValueField::showsEveryText_data()
{
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("a value, then another") << QStringList{u"100"_s, u"101"_s, u"-5"_s};
    QTest::newRow("the same value twice") << QStringList{u"250"_s, u"250"_s, u"251"_s, u"251"_s};
    QTest::newRow("not a number and back") << QStringList{u"250"_s, u"NAN"_s, u"NAN"_s, u"250"_s};
    QTest::newRow("too wide for the field") << QStringList{u"1"_s, u"-2147483648"_s, u"2147483647"_s, u"7"_s};
    QTest::newRow("emptied") << QStringList{u"7FFF"_s, u""_s, u"0012"_s};
}

void TestValueField::showsEveryText()
{
    QFETCH(QStringList, texts);

    Page window;
    window.pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.pages));
    paintWhatIsDue();
    PaintCounter fieldPaints(window.field);

    for (const QString &text : std::as_const(texts)) {
        const QString before = window.field->text();
        const int paintsBefore = fieldPaints.count;
        window.field->showText(text);
        window.reference->setText(text);
        QCOMPARE(window.field->text(), text);
        paintWhatIsDue();
        // A new text is painted at once; the same text is left alone.
        QCOMPARE(fieldPaints.count > paintsBefore, text != before);
        QCOMPARE(withoutCorners(window.field), withoutCorners(window.reference));
    }
}

void TestValueField::newTextRepaintsNothingBehind()
{
    Page window;
    window.pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.pages));
    paintWhatIsDue();
    PaintCounter pagePaints(window.page);
    PaintCounter fieldPaints(window.field);

    for (const QString &text : {QStringLiteral("1"), QStringLiteral("22"), QStringLiteral("NAN")}) {
        window.field->showText(text);
        paintWhatIsDue();
    }
    QCOMPARE(fieldPaints.count, 3);
    QCOMPARE(pagePaints.count, 0);

    // A line edit that is not opaque repaints the page it sits on.
    window.reference->setText(QStringLiteral("1"));
    paintWhatIsDue();
    QVERIFY(pagePaints.count > 0);
}

void TestValueField::aSteadyValueStaysSelected()
{
    Page window;
    window.pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.pages));
    window.field->showText(u"1250"_s);
    // The operator selects a value to copy it from the context menu while
    // the same value keeps arriving twenty times a second.
    QTest::mouseDClick(window.field, Qt::LeftButton, {}, QPoint(10, window.field->height() / 2));
    QCOMPARE(window.field->selectedText(), u"1250"_s);
    window.field->showText(u"1250"_s);
    QCOMPARE(window.field->selectedText(), u"1250"_s);
    // A new value is a new text, unselected.
    window.field->showText(u"1251"_s);
    QCOMPARE(window.field->text(), u"1251"_s);
    QVERIFY(!window.field->hasSelectedText());
}

void TestValueField::liveViewShowsEveryAnswer()
{
    QTabWidget pages;
    pages.resize(600, 300);
    auto *sheet = new QWidget;
    pages.addTab(sheet, QStringLiteral("Velk Data"));
    LiveView view;
    view.buildSheet(sheet);
    view.setWidth(400);
    view.setHeight(200);
    view.arrangeControls();
    QLineEdit *reference = plainEdit(sheet);
    reference->move(420, 200);
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));
    paintWhatIsDue();

    const QList<ValueField *> fields = {view.grossRow()->valueField(),     view.grossRow()->minField(),
                                        view.grossRow()->maxField(),       view.netRow()->valueField(),
                                        view.netRow()->minField(),         view.netRow()->maxField(),
                                        view.qualifierRow()->valueField(), view.counterEdit()};
    // Answers: a value, the same value again, a value below zero, an answer
    // too short to hold one ("NAN"), and a value after it.
    const QList<QByteArray> answers = {liveFrame("000000FA 00000064 0001"), liveFrame("000000FA 00000064 0001"),
                                       liveFrame("FFFFFFFB 00000064 0002"), liveFrame("00000001").left(12),
                                       liveFrame("000000FA 00000065 0003")};
    const QStringList grossShown = {u"250"_s, u"250"_s, u"-5"_s, u"NAN"_s, u"250"_s};
    for (int i = 0; i < answers.size(); ++i) {
        view.showLiveData(answers.at(i));
        paintWhatIsDue();
        QCOMPARE(view.grossRow()->valueField()->text(), grossShown.at(i));
        for (ValueField *field : fields) {
            reference->resize(field->size());
            reference->setText(field->text());
            paintWhatIsDue();
            QCOMPARE(withoutCorners(field), withoutCorners(reference));
        }
    }
    QCOMPARE(view.counterEdit()->text(), QStringLiteral("4"));
}

QTEST_MAIN(TestValueField)
#include "tst_valuefield.moc"
