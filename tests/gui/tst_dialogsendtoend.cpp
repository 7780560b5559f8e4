/*
 * Drives the real window by mouse and keyboard and judges each outcome from two sides: the
 * requests the gateway simulator recorded and the text the dialogs show. Each test that moves data
 * builds its own simulator process and application, and startWithSimulator must succeed before a
 * button is clicked. A click leads to a request, the simulator's answer comes back through the
 * link, and a dialog, if one is open, shows it. Answers arrive while the event loop runs, so
 * results are awaited with a time limit, whereas the opening and hiding of dialogs is checked
 * straight after the click.
 */
#include "core/bus/buscore.h"
#include "core/link/gatewaylink.h"
#include "gui/dialogs/dialogmanager.h"
#include "gui/dialogs/valuedialog.h"
#include "gui/dialogs/valuedialogs.h"
#include "gui/live/functionbutton.h"
#include "gui/live/livepage.h"
#include "gui/live/liveview.h"
#include "gui/mainwindow.h"
#include "gui/trafficlog.h"
#include "support/appfixture.h"
#include "support/simfixture.h"
#include "support/simprocess.h"
#include "support/testpaths.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Upper limit in milliseconds for one wait, not a delay: the waiting macros return as soon as
// their condition holds.
constexpr int kWait = 15000;

QByteArray sampleConfiguration()
{
    QFile file(TestPaths::sampleConfig());
    // A file that cannot be opened gives empty bytes rather than a failure here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString withSeparator(QString text)
{
    // The text is a copy, so replacing in place leaves the caller's string alone. Expected and
    // typed floats both pass through here, because the dialogs follow the system's decimal
    // separator.
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

} // namespace

// The program in this process, with the sample configuration's buttons,
// against the gateway simulator as a process of its own.
class TestDialogsEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void directButtonsWrite();
    void valueDialogsReadAndWrite_data();
    void valueDialogsReadAndWrite();
    void selectorChangesWhatIsRead();
    void liveDialogFollowsUntilClosed();
    void liveDialogBesideAWriteShowsOnlyValues();

private:
    static FunctionButton *button(const AppFixture &app, int number)
    {
        // The number is a zero-based index into the page's buttons and is used without a range
        // check.
        return app.livePage()->buttons()[std::size_t(number)];
    }
    // The kind is itself the slot index. The slot is empty until a dialog of that kind has been
    // opened, so callers check the result for null before using it.
    static ValueDialog *dialog(const AppFixture &app, quint8 kind) { return app.dialogs()->dialogSlots()[kind]; }
};

void TestDialogsEndToEnd::initTestCase()
{
    // The comma run must really be one, or its float rows prove nothing.
    const QString separator = QLocale::system().decimalPoint();
    // With the variable unset, the default is the separator itself and the comparison holds. With
    // it set to a comma on a system that uses a point, the whole run stops here.
    QCOMPARE(qEnvironmentVariable("KORVANE_TEST_DECIMAL", separator), separator);
}

void TestDialogsEndToEnd::directButtonsWrite()
{
    SimProcess sim;
    AppFixture app(sampleConfiguration());
    QVERIFY(startWithSimulator(sim, app));
    // The selector's index becomes the unit of the requests: index 2 here gives the unit=2 awaited
    // below.
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(2);

    QVERIFY(button(app, 1)->isEnabled());
    QTest::mouseClick(button(app, 1), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sim.requests(QStringLiteral("unit=2 fn=6 addr=0x0300")).size(), 1, kWait);
    QVERIFY(sim.requests(QStringLiteral("fn=6 addr=0x0300")).first().endsWith(QStringLiteral("value=0x0002")));

    QTest::mouseClick(button(app, 3), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sim.requests(QStringLiteral("unit=2 fn=16 addr=0x0310 count=2")).size(), 1, kWait);
    // The answers are logged and reach no dialog.
    QTRY_COMPARE_WITH_TIMEOUT(app.form->trafficLog()->toPlainText().count(QStringLiteral("R<-  ")), 2, kWait);
    // An empty slot for each kind shows that neither a direct write nor its answer created a
    // dialog.
    for (const auto &slot : app.dialogs()->dialogSlots())
        QVERIFY(slot.isNull());
}

void TestDialogsEndToEnd::valueDialogsReadAndWrite_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("shownAfter");
    // The simulator's dialog registers start at their own address.
    QTest::newRow("DIALOG_1 INTEGER16") << 10 << "512"
                                        << "1234" << true << "fn=6 addr=0x0200 count=1 value=0x04D2"
                                        << "1234";
    // Two registers make one value, high word first: 0x0210 holds 0x0210 and 0x0211 holds 0x0211,
    // which gives 0x02100211, or 34603537.
    QTest::newRow("DIALOG_1 INTEGER32") << 11 << QString::number(0x02100211) << "-100000" << false
                                        << "fn=16 addr=0x0210 count=2"
                                        << "-100000";
    // A register reading its own address is a tiny float, shown with every
    // digit it needs; what is written comes back as typed.
    QTest::newRow("DIALOG_1 FLOAT32") << 12 << withSeparator(QStringLiteral("1.1755554E-37"))
                                      << withSeparator(QStringLiteral("2.5")) << true
                                      << "fn=16 addr=0x0220 count=2 values=0x4020,0x0000"
                                      << withSeparator(QStringLiteral("2.5"));
    // A 32-bit float cannot hold -1234.5678 exactly. The nearest one is about -1234.56775, and its
    // shortest text that still identifies it is -1234.5677, so the value read back differs from
    // the one typed.
    QTest::newRow("LOSSCONTROL FLOAT32") << 22 << withSeparator(QStringLiteral("1.7633116E-37"))
                                         << withSeparator(QStringLiteral("-1234.5678")) << false
                                         << "fn=16 addr=0x0270 count=2" << withSeparator(QStringLiteral("-1234.5677"));
}

void TestDialogsEndToEnd::valueDialogsReadAndWrite()
{
    QFETCH(int, number);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QString, request);
    QFETCH(QString, shownAfter);
    SimProcess sim;
    AppFixture app(sampleConfiguration());
    QVERIFY(startWithSimulator(sim, app));
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(4);

    FunctionButton *b = button(app, number);
    QTest::mouseClick(b, Qt::LeftButton);
    // The button's own definition names the slot, so one test body serves rows that use different
    // dialogs.
    ValueDialog *d = dialog(app, b->definition().dialogKind);
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(d->valueEdit()->text(), shown, kWait);

    // The value just read is still in the field; unless it is selected, the typed keys would be
    // added to it.
    d->valueEdit()->selectAll();
    QTest::keyClicks(d->valueEdit(), typed);
    if (byEnter)
        QTest::keyClick(d->valueEdit(), Qt::Key_Return);
    else
        QTest::mouseClick(d->setButton(), Qt::LeftButton);
    // The dialog hides as soon as the value is set, without waiting for the simulator to receive
    // the write.
    QVERIFY(!d->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(sim.requests(QStringLiteral("unit=4 ") + request).size(), 1, kWait);

    QTest::mouseClick(b, Qt::LeftButton);
    // The second click must bring back the same object, so d stays valid after the dialog was
    // hidden.
    QCOMPARE(dialog(app, b->definition().dialogKind), d);
    // In the -1234.5678 row the typed text left in the field cannot satisfy this.
    QTRY_COMPARE_WITH_TIMEOUT(d->valueEdit()->text(), shownAfter, kWait);
}

void TestDialogsEndToEnd::selectorChangesWhatIsRead()
{
    SimProcess sim;
    AppFixture app(sampleConfiguration());
    QVERIFY(startWithSimulator(sim, app));

    QTest::mouseClick(button(app, 13), Qt::LeftButton);
    auto *d = qobject_cast<BankedValueDialog *>(dialog(app, DialogKindCode::Dialog2));
    QVERIFY(d);
    QTRY_COMPARE_WITH_TIMEOUT(d->valueEdit()->text(), QString::number(0x02300231), kWait);
    // The bank is chosen by writing the selector's index to 0x2067. Opening the dialog selects
    // bank 0, and the value shown is then that of registers 0x0230 and 0x0231.
    QVERIFY(sim.requests(QStringLiteral("fn=6 addr=0x2067 count=1 value=0x0000")).size() == 1);

    // The operator picks "3": the third bank.
    d->selectorCombo()->setCurrentIndex(2);
    // Changing the index from code does not emit activated, which Qt keeps for a choice made by
    // the user, so the test emits it itself.
    Q_EMIT d->selectorCombo()->activated(2);
    QTRY_COMPARE_WITH_TIMEOUT(d->valueEdit()->text(), QString::number(0x22302231), kWait);
    QCOMPARE(sim.requests(QStringLiteral("fn=6 addr=0x2067 count=1 value=0x0002")).size(), 1);

    // A value written in that bank stays there.
    d->valueEdit()->setText(QStringLiteral("77"));
    d->setButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(sim.requests(QStringLiteral("fn=16 addr=0x0230 count=2")).size(), 1, kWait);
    // Reopening starts from the first bank again, although the third was in use last. Its
    // unchanged value also shows that the 77 did not land there.
    QTest::mouseClick(button(app, 13), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(d->valueEdit()->text(), QString::number(0x02300231), kWait);
    d->selectorCombo()->setCurrentIndex(2);
    Q_EMIT d->selectorCombo()->activated(2);
    QTRY_COMPARE_WITH_TIMEOUT(d->valueEdit()->text(), QStringLiteral("77"), kWait);
}

void TestDialogsEndToEnd::liveDialogFollowsUntilClosed()
{
    SimProcess sim;
    AppFixture app(sampleConfiguration());
    QVERIFY(startWithSimulator(sim, app));

    QTest::mouseClick(button(app, 20), Qt::LeftButton);
    // The guarded pointer turns null when the dialog is destroyed, which is how the test later
    // sees that closing deletes it and does not merely hide it.
    QPointer<ValueDialog> live = dialog(app, DialogKindCode::Dialog3);
    QVERIFY(live);
    QList<qint64> seen;
    connect(live->valueEdit(), &QLineEdit::textChanged, this, [&seen](const QString &text) {
        // Empty texts are skipped. A text that is no number converts to 0 and so fails either the
        // growth check or the lower limit below.
        if (!text.isEmpty())
            seen.append(text.toLongLong());
    });
    // The simulator steps the value on every read, so each refresh shows more.
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 4, kWait);
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY2(seen.at(i) > seen.at(i - 1),
                 qPrintable(QStringLiteral("%1 after %2").arg(seen.at(i)).arg(seen.at(i - 1))));
    QVERIFY(seen.first() >= 100000);

    // The close box: whatever was queued drains, then no read leaves again.
    QVERIFY(live->close());
    QTRY_VERIFY_WITH_TIMEOUT(live.isNull(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(app.link()->sendQueue().isEmpty(), kWait);
    // Ten more received answers give a read that had already left the queue time to finish before
    // the requests are counted.
    int polls = app.core()->state().rxCount;
    QTRY_VERIFY_WITH_TIMEOUT(app.core()->state().rxCount > polls + 10, kWait);
    const int reads = int(sim.requests(QStringLiteral("addr=0x0250")).size());
    polls = app.core()->state().rxCount;
    // Forty polls take two seconds at least: six refresh periods.
    QTRY_VERIFY_WITH_TIMEOUT(app.core()->state().rxCount > polls + 40, kWait);
    QCOMPARE(sim.requests(QStringLiteral("addr=0x0250")).size(), reads);

    // The next click brings a new dialog that reads at once.
    QTest::mouseClick(button(app, 20), Qt::LeftButton);
    ValueDialog *fresh = dialog(app, DialogKindCode::Dialog3);
    QVERIFY(fresh);
    // The old dialog is gone, so seen no longer grows. An empty field converts to 0 and keeps the
    // wait going until a newer value arrives.
    QTRY_VERIFY_WITH_TIMEOUT(fresh->valueEdit()->text().toLongLong() > seen.last(), kWait);
}

void TestDialogsEndToEnd::liveDialogBesideAWriteShowsOnlyValues()
{
    SimProcess sim;
    AppFixture app(sampleConfiguration());
    QVERIFY(startWithSimulator(sim, app));

    QTest::mouseClick(button(app, 20), Qt::LeftButton); // live, INTEGER32
    QTest::mouseClick(button(app, 11), Qt::LeftButton); // DIALOG_1, INTEGER32
    ValueDialog *live = dialog(app, DialogKindCode::Dialog3);
    ValueDialog *limit = dialog(app, DialogKindCode::Dialog1);
    QVERIFY(live && limit);
    QStringList shown;
    connect(live->valueEdit(), &QLineEdit::textChanged, this, [&shown](const QString &t) { shown.append(t); });
    // The first read has to be back before 42 is entered, or its answer could still arrive and
    // replace the text.
    QTRY_COMPARE_WITH_TIMEOUT(limit->valueEdit()->text(), QString::number(0x02100211), kWait);

    limit->valueEdit()->setText(QStringLiteral("42"));
    limit->setButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(sim.requests(QStringLiteral("fn=16 addr=0x0210 count=2")).size(), 1, kWait);
    // Let the echo and a few more live reads come back.
    const int reads = int(sim.requests(QStringLiteral("addr=0x0250")).size());
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests(QStringLiteral("addr=0x0250")).size() > reads + 3, kWait);
    const int count = int(shown.size());
    // At least one more change of text after those reads shows that the live dialog still follows
    // its value once the write is done.
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() > count, kWait);
    for (const QString &text : std::as_const(shown)) {
        bool number = false;
        // Here an empty text fails as well: once the dialog is being watched, each change must be
        // a whole number.
        text.toLongLong(&number);
        QVERIFY2(number, qPrintable(text));
    }
    QVERIFY(!shown.contains(QStringLiteral("Not Implemented(0)")));
}

QTEST_MAIN(TestDialogsEndToEnd)
#include "tst_dialogsendtoend.moc"
