#include "core/config/confgrammar.h"
#include "gui/dialogs/valuedialogs.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QtTest>

namespace {

// Takes every request and answers none.
class SilentChannel final : public RequestChannel
{
public:
    RequestId queueRequest(quint8, quint8, const QByteArray &) override { return ++m_last; }
    int selectedModule() const override { return 0; }
    bool isPending(RequestId) const override { return false; }

private:
    RequestId m_last = 0;
};

// A button as the configuration reader makes it from a description written
// in the file: "\" breaks a line there, and the reader breaks long lines.
ButtonDefinition buttonDescribedAs(const QString &written)
{
    ButtonDefinition button;
    button.inUse = true;
    button.caption = QStringLiteral("Point");
    button.title = QStringLiteral("Calibration point");
    button.description = wrapDescription(written);
    button.registerWord = 0x0230;
    button.dialogKind = DialogKindCode::Dialog1;
    button.dataKind = DataKindCode::Integer32;
    return button;
}

// How many lines the text takes in the label's width, breaking where it must,
// at a blank or else anywhere: a label that shows the text whole shows that
// many lines.
int linesInWidth(const QLabel *label)
{
    int lines = 0;
    const QStringList paragraphs = label->text().split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, label->font(), label);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->contentsRect().width());
            ++lines;
        }
        layout.endLayout();
    }
    return lines;
}

// The margin the drawn dialog leaves left of the description.
constexpr int kMargin = 16;

} // namespace

class TestValueDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void descriptionKeepsItsLines_data();
    void descriptionKeepsItsLines();
    void lineTooWideForTheScreen();
    void shortAgainAfterLong();
};

void TestValueDialog::init()
{
    QCursor::setPos(200, 400);
}

void TestValueDialog::descriptionKeepsItsLines_data()
{
    QTest::addColumn<QString>("written");

    QTest::newRow("short") << "Status of the module.";
    QTest::newRow("empty") << "";
    QTest::newRow("broken by the author") << "Starts a filling cycle.\\Stops at the target weight.";
    QTest::newRow("broken by the reader") << "Weight of calibration point 1 to 4. Pick the point first.";
    QTest::newRow("broken by both")
        << "Weight of calibration point 1 to 4 of the scale in use. Pick the point first.\\Then read it.";
    QTest::newRow("three short lines") << "One.\\Two.\\Three.";
    QTest::newRow("more lines than the drawn dialog has room for")
        << "First line.\\Second line.\\Third line.\\Fourth line.\\Fifth line.\\Sixth line.\\Seventh line.";
    QTest::newRow("a long word") << "Calibration: Gewichtskalibrierungspunktauswahlregister";
}

void TestValueDialog::descriptionKeepsItsLines()
{
    QFETCH(QString, written);

    QWidget owner;
    SilentChannel channel;
    PlainValueDialog dialog(channel, &owner);
    const ButtonDefinition button = buttonDescribedAs(written);
    dialog.bindTo(button, 13);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QLabel *label = dialog.infoLabel();
    const int lines = int(button.description.count(QLatin1Char('\r'))) + 1;
    QCOMPARE(label->text().count(QLatin1Char('\n')) + 1, lines);
    // Each line of the configuration is one line on the screen: none broken
    // again, none cut off at the right.
    QCOMPARE(linesInWidth(label), lines);
    QVERIFY(!label->wordWrap());
    const QFontMetrics metrics(label->font());
    QVERIFY(label->height() >= metrics.boundingRect(QRect(0, 0, 10000, 10000), 0, label->text()).height());
    QVERIFY(label->height() >= lines * metrics.height());

    // The dialog holds the description within its margins, above the value,
    // and is the drawn size unless the text needs more.
    QCOMPARE(label->pos(), QPoint(kMargin, kMargin));
    QVERIFY(label->geometry().right() < dialog.width() - kMargin);
    QVERIFY(label->geometry().bottom() < dialog.valueEdit()->y());
    QCOMPARE(dialog.width(), qMax(ValueDialog::FormWidth - ValueDialog::FrameWidth, label->width() + 2 * kMargin));
    QVERIFY(dialog.height() >= ValueDialog::FormHeight - ValueDialog::FrameHeight);
    // Buttons and edit stay centred as drawn (on the outer width), and inside.
    const QRect set = dialog.setButton()->geometry();
    const QRect cancel = dialog.cancelButton()->geometry();
    QVERIFY(qAbs(set.left() + cancel.right() + 1 - dialog.outerSize().width()) <= 1);
    QVERIFY(cancel.bottom() < dialog.height());
    QCOMPARE(dialog.valueEdit()->geometry().left(), set.left());
}

void TestValueDialog::lineTooWideForTheScreen()
{
    QWidget owner;
    SilentChannel channel;
    PlainValueDialog dialog(channel, &owner);
    // A blank early in the line, which the reader does not break at, and a
    // word far wider than any screen.
    const ButtonDefinition button = buttonDescribedAs(QStringLiteral("See ") + QString(400, u'W'));
    dialog.bindTo(button, 13);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QRect screen = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    // As wide as the screen allows and no wider, on the screen, and the label
    // breaks this line again where it has a blank.
    QCOMPARE(dialog.outerSize().width(), screen.width());
    QVERIFY(dialog.x() >= screen.left());
    QVERIFY(dialog.x() + dialog.outerSize().width() <= screen.right() + 1);
    const QLabel *label = dialog.infoLabel();
    QVERIFY(label->wordWrap());
    QCOMPARE(label->width(), dialog.width() - 2 * kMargin);
    QCOMPARE(label->heightForWidth(label->width()), label->height());
    const QFontMetrics metrics(label->font());
    QVERIFY(label->height() >= 2 * metrics.height());
    QVERIFY(label->geometry().bottom() < dialog.valueEdit()->y());
}

void TestValueDialog::shortAgainAfterLong()
{
    QWidget owner;
    SilentChannel channel;
    PlainValueDialog dialog(channel, &owner);
    dialog.bindTo(buttonDescribedAs(QStringLiteral("See ") + QString(400, u'W')), 13);
    dialog.bindTo(buttonDescribedAs(QStringLiteral("One.\\Two.\\Three.\\Four.\\Five.\\Six.\\Seven.")), 13);
    dialog.bindTo(buttonDescribedAs(QStringLiteral("Status of the module.")), 13);
    // Back to the drawn dialog, laid out as it was drawn.
    QCOMPARE(dialog.outerSize(), QSize(ValueDialog::FormWidth, ValueDialog::FormHeight));
    QVERIFY(!dialog.infoLabel()->wordWrap());
    QCOMPARE(dialog.setButton()->geometry(), QRect(49, 122, 75, 25));
    QCOMPARE(dialog.cancelButton()->geometry(), QRect(124, 122, 75, 25));
    QCOMPARE(dialog.valueEdit()->geometry(), QRect(49, 80, 150, 21));
}

QTEST_MAIN(TestValueDialog)
#include "tst_valuedialog.moc"
