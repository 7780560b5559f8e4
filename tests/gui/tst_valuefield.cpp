#include "gui/live/liveview.h"
#include "gui/live/valuefield.h"
#include "gui/live/valuerow.h"
#include "support/screenpixels.h"

#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QtTest>

namespace {

// A page whose colour follows its width, the way a background may change
// with the window without a word to the widgets on it.
class TintedPage : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromHsv(width() % 360, 80, 220));
    }
};

// A window like the program's: the fields sit on a page of a tab widget.
// The page is not the colour of the window behind it, so a field that
// paints the wrong thing beneath its round corners shows it.
struct Page
{
    Page()
    {
        pages.resize(400, 300);
        page = new TintedPage;
        pages.addTab(page, QStringLiteral("Velk Data"));
        field = new ValueField(page);
        field->setGeometry(10, 40, 81, 21);
        // What a plain read-only line edit shows for the same text.
        reference = new QLineEdit(page);
        reference->setReadOnly(true);
        reference->setFocusPolicy(Qt::NoFocus);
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
    void readOnlyAndNoFocus();
    void showsEveryText_data();
    void showsEveryText();
    void ownTextRepaintsNothingBehind();
    void liveViewShowsEveryAnswer();
};

void TestValueField::readOnlyAndNoFocus()
{
    QWidget owner;
    ValueField field(&owner);
    QVERIFY(field.isReadOnly());
    QCOMPARE(field.focusPolicy(), Qt::NoFocus);
    QCOMPARE(field.size(), QSize(121, 21));
}

void TestValueField::showsEveryText_data()
{
    QTest::addColumn<QStringList>("steps");

    // A step shows a text, or changes the window or the field: "palette",
    // "grow", "move", "hide". Parts joined by ":" happen in one pass of the
    // event loop, in their order, before anything is repainted.
    QTest::newRow("a value, then another") << QStringList{"100", "101", "-5"};
    QTest::newRow("the same value twice") << QStringList{"250", "250", "251", "251"};
    QTest::newRow("not a number and back") << QStringList{"250", "NAN", "NAN", "250"};
    QTest::newRow("too wide for the field") << QStringList{"1", "-2147483648", "2147483647", "7"};
    QTest::newRow("emptied") << QStringList{"7FFF", "", "0012"};
    QTest::newRow("after a palette change") << QStringList{"1", "palette", "2", "3"};
    QTest::newRow("palette, then a text") << QStringList{"1", "palette:2", "3"};
    QTest::newRow("a text, then palette") << QStringList{"1", "2:palette", "3"};
    QTest::newRow("after the window grew") << QStringList{"1", "grow", "2", "3"};
    QTest::newRow("window grows, then a text") << QStringList{"1", "grow:2", "3"};
    QTest::newRow("a text, then the window grows") << QStringList{"1", "2:grow", "3"};
    QTest::newRow("after the field moved") << QStringList{"1", "move", "2", "3"};
    QTest::newRow("field moves, then a text") << QStringList{"1", "move:2", "3"};
    QTest::newRow("a text, then the field moves") << QStringList{"1", "2:move", "3"};
    QTest::newRow("after it was hidden") << QStringList{"1", "hide", "2", "3"};
}

void TestValueField::showsEveryText()
{
    QFETCH(QStringList, steps);

    Page window;
    window.pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.pages));
    paintWhatIsDue();
    PaintCounter fieldPaints(window.field);

    for (const QString &step : std::as_const(steps)) {
        const QStringList parts = step.split(QLatin1Char(':'));
        for (const QString &part : parts) {
            if (part == QLatin1String("palette")) {
                QPalette palette = window.pages.palette();
                palette.setColor(QPalette::Window, QColor(0x40, 0x90, 0x60));
                palette.setColor(QPalette::Base, QColor(0xff, 0xf0, 0xc0));
                window.pages.setPalette(palette);
            } else if (part == QLatin1String("grow")) {
                window.pages.resize(window.pages.width() + 40, window.pages.height() + 30);
            } else if (part == QLatin1String("move")) {
                window.field->move(window.field->x(), window.field->y() + 30);
                window.reference->move(window.reference->x(), window.reference->y() + 30);
            } else if (part == QLatin1String("hide")) {
                window.page->hide();
                paintWhatIsDue();
                window.page->show();
            } else {
                const QString before = window.field->text();
                const int paintsBefore = fieldPaints.count;
                window.field->showText(part);
                window.reference->setText(part);
                QCOMPARE(window.field->text(), part);
                if (parts.size() == 1) {
                    paintWhatIsDue();
                    // A new text is painted at once; the same text is left alone.
                    QCOMPARE(fieldPaints.count > paintsBefore, part != before);
                }
            }
        }
        paintWhatIsDue();
        QCOMPARE(onScreen(window.field), onScreen(window.reference));
    }
}

void TestValueField::ownTextRepaintsNothingBehind()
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

    // A plain line edit beside it repaints the page it sits on.
    window.reference->setText(QStringLiteral("1"));
    paintWhatIsDue();
    QVERIFY(pagePaints.count > 0);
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
    auto *reference = new QLineEdit(sheet);
    reference->setReadOnly(true);
    reference->setFocusPolicy(Qt::NoFocus);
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
    const QStringList grossShown = {"250", "250", "-5", "NAN", "250"};
    for (int i = 0; i < answers.size(); ++i) {
        view.showLiveData(answers.at(i));
        paintWhatIsDue();
        QCOMPARE(view.grossRow()->valueField()->text(), grossShown.at(i));
        for (ValueField *field : fields) {
            reference->resize(field->size());
            reference->setText(field->text());
            paintWhatIsDue();
            QCOMPARE(onScreen(field), onScreen(reference));
        }
    }
    QCOMPARE(view.counterEdit()->text(), QStringLiteral("4"));
}

QTEST_MAIN(TestValueField)
#include "tst_valuefield.moc"
