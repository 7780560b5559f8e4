/*
 * Runs saving, opening, restoring and copying of parameter files through the whole program and
 * checks both what the windows show and what reached the simulator. Apart from the module list
 * dialog, each test starts a simulator, connects the program to it and works on a file in the
 * current directory. Transfers go on in the event loop after the call that began them, so idle()
 * has to be waited for before results are read. Questions are answered by a handler that is set
 * just before the question and taken away after it. The simulator's list of requests shows what
 * was really sent.
 */
#include "core/params/parametertransfer.h"
#include "core/params/paramfile.h"
#include "gui/live/liveview.h"
#include "gui/parameters/parameterpages.h"
#include "gui/parameters/parameterrow.h"
#include "gui/paramfiles/comparisonwindow.h"
#include "gui/paramfiles/modulelistdialog.h"
#include "gui/paramfiles/parameterfiles.h"
#include "gui/paramfiles/transfersummary.h"
#include "support/simfixture.h"
#include "support/testpaths.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray sampleConfig()
{
    QFile file(TestPaths::sampleConfig());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop, which the transfer needs to make progress, until it is over, and gives
// false after 60 seconds. With nothing running it returns at once, so it can also follow a step
// that may not have started a transfer.
bool idle(ParameterFiles *files)
{
    return QTest::qWaitFor([files] { return !files->isBusy(); }, 60000);
}

// Goes by the start of the text, so a state followed by details still counts. Each row must have
// an item in the state column, because a missing one would be a null pointer.
int rowsMarked(QTableWidget *table, const QString &state)
{
    int n = 0;
    for (int row = 0; row < table->rowCount(); ++row)
        n += table->item(row, ComparisonWindow::StateColumn)->text().startsWith(state) ? 1 : 0;
    return n;
}
} // namespace

// File > Save and File > Open in the whole program against the simulator:
// what the windows show and what the operator is told, above all when not
// everything went as asked.
class TestParameterFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void moduleListDialogSaysWhy_data();
    void moduleListDialogSaysWhy();
    void saveShowsTheValuesAndWritesTheFile();
    void malformedFileIsNamedAndNothingIsRead();
    void restoreAsksThenMarksEachRow_data();
    void restoreAsksThenMarksEachRow();
    void copySummaryNamesTheModuleThatDidNotAnswer();
    void copySummarySaysTheGatewayWent();
};

void TestParameterFiles::moduleListDialogSaysWhy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown");

    QTest::newRow("range and one") << "4-6, 12" << true << "4 module(s): 4-6, 12";
    // An empty shown is contained in any text, so for this row it is the extra check for a
    // non-empty problem that counts.
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("out of range") << "3, 64" << false << "64";
    QTest::newRow("backwards") << "9-4" << false << "9-4";
}

void TestParameterFiles::moduleListDialogSaysWhy()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, shown);
    ModuleListDialog dialog;
    dialog.edit()->setText(text);
    QCOMPARE(dialog.okButton()->isEnabled(), ok);
    QVERIFY2(dialog.problem()->text().contains(shown), qPrintable(dialog.problem()->text()));
    if (!ok)
        QVERIFY(!dialog.problem()->text().isEmpty());
    // A list with one mistake yields no modules at all: "3, 64" does not give 3.
    QCOMPARE(dialog.modules().isEmpty(), !ok);
}

void TestParameterFiles::saveShowsTheValuesAndWritesTheFile()
{
    // Declared before app and so destroyed after it: the gateway is still there while the program
    // shuts down.
    SimProcess sim;
    AppFixture app(sampleConfig());
    QVERIFY(startWithSimulator(sim, app));
    // The index is the module number, and the save takes its module from this selection, as the
    // checks on the file and on unit=2 confirm.
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(2);
    ParameterFiles *files = app.form->parameterFiles();
    const QString path = QDir::current().filePath(QStringLiteral("velk2.kvp"));
    files->saveTo(path);
    // saveTo() has only begun the transfer when it returns, so the busy state and the dialog can
    // be seen before the event loop runs.
    QVERIFY(files->isBusy());
    QVERIFY(files->progressDialog()->isVisible());
    QVERIFY(idle(files));
    QVERIFY(!files->progressDialog()->isVisible());
    QVERIFY2(app.boxes.isEmpty(), qPrintable(app.boxes.value(0).text));

    ParamFileError error;
    const std::optional<ParamFile> file = readParamFile(path, &error);
    QVERIFY2(file, qPrintable(error.text()));
    QCOMPARE(file->module, 2);
    QCOMPARE(file->rows.size(), files->transfer()->parameters().size());
    // The sheets on screen show what was read, as a Read would.
    ParameterPages *pages = app.form->parameterPages();
    for (const ParamFileRow &row : file->rows) {
        // Addresses within a sheet go up in steps of two, one step for each parameter: 0x2102
        // gives 2 / 2 = 1, the second entry of its sheet.
        const int entry = (row.address & 0xFF) / 2;
        QVERIFY(row.value);
        QCOMPARE(pages->rowAt(row.sheetIndex, entry)->valueEdit()->text(), QString::number(*row.value));
    }
    // Every read went to module 2.
    // The simulator may print the last read after it has answered it.
    QTRY_VERIFY(sim.requests(QStringLiteral("fn=4 addr=0x2")).size() >= file->rows.size());
    // The space after the number matters: without it unit=20 would match as well.
    for (const QString &read : sim.requests(QStringLiteral("fn=4 addr=0x2")))
        QVERIFY2(read.contains(QLatin1String("unit=2 ")), qPrintable(read));
}

void TestParameterFiles::malformedFileIsNamedAndNothingIsRead()
{
    SimProcess sim;
    AppFixture app(sampleConfig());
    QVERIFY(startWithSimulator(sim, app));
    const QString path = QDir::current().filePath(QStringLiteral("bad.kvp"));
    QFile bad(path);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("module = 2\n\n[Standard]\n0x2100 = 1\n0x2102 = twelve ; Resolution\n");
    // Writes out what QFile still holds in its buffer; without it openFrom() could find an
    // incomplete file.
    bad.close();
    const int readsBefore = int(sim.requests(QStringLiteral("addr=0x2")).size());
    app.form->parameterFiles()->openFrom(path);
    QCOMPARE(app.boxes.size(), 1);
    QVERIFY2(app.boxes.constFirst().text.contains(QLatin1String("line 5")), qPrintable(app.boxes.constFirst().text));
    QVERIFY(!app.form->parameterFiles()->isBusy());
    QVERIFY(!app.form->parameterFiles()->comparisonWindow());
    QCOMPARE(int(sim.requests(QStringLiteral("addr=0x2")).size()), readsBefore);
}

void TestParameterFiles::restoreAsksThenMarksEachRow_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<bool>("answerYes");
    // Counted as the simulator received them, so a write that it drops without an answer is
    // included: the last row has two writes but only one verified.
    QTest::addColumn<int>("writes");   // fn=16 on the wire
    QTest::addColumn<int>("verified"); // rows marked so
    QTest::addColumn<int>("warnings"); // boxes after the writes

    QTest::newRow("yes") << QStringList() << true << 2 << 2 << 0;
    QTest::newRow("no") << QStringList() << false << 0 << 0 << 0;
    // The gateway hangs up instead of answering the second write, which
    // never lands: marked failed, and said in a box.
    QTest::newRow("one dropped") << QStringList{QStringLiteral("--drop-write"), QStringLiteral("2")} << true << 2 << 1
                                 << 1;
}

void TestParameterFiles::restoreAsksThenMarksEachRow()
{
    QFETCH(QStringList, simOptions);
    QFETCH(bool, answerYes);
    QFETCH(int, writes);
    QFETCH(int, verified);
    QFETCH(int, warnings);
    SimProcess sim;
    AppFixture app(sampleConfig());
    QVERIFY(startWithSimulator(sim, app, simOptions));
    // The file names module 2, but the comparison and the writes go to the module chosen here.
    app.livePage()->liveView()->moduleSelector()->setCurrentIndex(1);
    // A file that differs from module 1 in two rows.
    const QString path = QDir::current().filePath(QStringLiteral("two.kvp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Three values, of which two are expected to differ; the third must be neither written nor
    // counted in the question.
    file.write("module = 2\nsaved = 2026-12-17T09:30:00.125+01:00\n"
               "[Standard]\n0x2100 = 1000001 ; Capacity\n0x2102 = 42 ; Resolution\n"
               "[Filling]\n0x2302 = -9 ; Coarse cut-off\n");
    file.close();
    ParameterFiles *files = app.form->parameterFiles();
    files->openFrom(path);
    QVERIFY(idle(files));
    ComparisonWindow *window = files->comparisonWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(rowsMarked(window->table(), QStringLiteral("differs")), 2);
    QVERIFY2(window->summary()->text().startsWith(QLatin1String("2 differ")), qPrintable(window->summary()->text()));
    // The moment as the file names it, offset and all, wherever it is read.
    QCOMPARE(window->heading()->text(),
             QStringLiteral("two.kvp against Velk1 (the file was saved from Velk2 at 2026-12-17T09:30:00.125+01:00)"));
    QVERIFY(window->writeDifferencesButton()->isEnabled());

    QStringList questions;
    setQuestionHandler([&](const MessageBoxRequest &request) {
        questions.append(request.text);
        return answerYes;
    });
    const int boxesBefore = int(app.boxes.size());
    QTest::mouseClick(window->writeDifferencesButton(), Qt::LeftButton);
    // Taken away before the checks: a failed check returns from the function at once and would
    // leave a handler that refers to locals already gone.
    setQuestionHandler(nullptr);
    // The click has asked by the time it returns, and it asks once for both values together, not
    // once for each.
    QCOMPARE(questions.size(), 1);
    // The question names the module and how many values.
    QVERIFY2(questions.constFirst().contains(QLatin1String("2 value(s)")), qPrintable(questions.constFirst()));
    QVERIFY2(questions.constFirst().contains(QLatin1String("Velk1")), qPrintable(questions.constFirst()));
    QVERIFY(idle(files));
    QCOMPARE(int(sim.requests(QStringLiteral("fn=16")).size()), writes);
    for (const QString &write : sim.requests(QStringLiteral("fn=16")))
        QVERIFY2(write.contains(QLatin1String("unit=1 ")), qPrintable(write));
    QCOMPARE(rowsMarked(window->table(), QStringLiteral("verified")), verified);
    QCOMPARE(int(app.boxes.size()) - boxesBefore, warnings);
    if (warnings > 0) {
        QVERIFY2(app.boxes.constLast().text.contains(QLatin1String("not confirmed")),
                 qPrintable(app.boxes.constLast().text));
        QVERIFY2(window->summary()->text().contains(QLatin1String("NOT verified")),
                 qPrintable(window->summary()->text()));
    }
}

void TestParameterFiles::copySummaryNamesTheModuleThatDidNotAnswer()
{
    SimProcess sim;
    AppFixture app(sampleConfig());
    // Module 9 gives no answer while the gateway itself stays up, so the copy can go on and only
    // one module fails.
    QVERIFY(startWithSimulator(sim, app, {QStringLiteral("--absent"), QStringLiteral("9")}));
    const QString path = QDir::current().filePath(QStringLiteral("copy.kvp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Trigger]\n0x2400 = 5 ; Trigger level\n0x2402 = 6 ; Trigger delay\n");
    file.close();
    ParameterFiles *files = app.form->parameterFiles();
    files->openFrom(path);
    QVERIFY(idle(files));
    setQuestionHandler([](const MessageBoxRequest &) { return true; });
    // The question comes within this call, so the handler can be cleared straight after it; the
    // writes follow in the event loop.
    files->copyTo({8, 9});
    setQuestionHandler(nullptr);
    // Over the comparison window the copy was started from, where it is seen.
    QVERIFY(files->progressDialog()->isVisible());
    QCOMPARE(files->progressDialog()->parentWidget(), files->comparisonWindow());
    QVERIFY(idle(files));
    TransferSummary *summary = files->summary();
    QVERIFY(summary);
    QVERIFY(summary->isVisible());
    QTableWidget *table = summary->table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, TransferSummary::ModuleColumn)->text(), QStringLiteral("Velk8"));
    QCOMPARE(table->item(0, TransferSummary::VerifiedColumn)->text(), QStringLiteral("2"));
    QCOMPARE(table->item(1, TransferSummary::ModuleColumn)->text(), QStringLiteral("Velk9"));
    QCOMPARE(table->item(1, TransferSummary::VerifiedColumn)->text(), QStringLiteral("0"));
    QCOMPARE(table->item(1, TransferSummary::NoAnswerColumn)->text(), QStringLiteral("2"));
    QVERIFY2(summary->heading()->text().contains(QLatin1String("1 of 2 module(s)")),
             qPrintable(summary->heading()->text()));
    QVERIFY(summary->details()->toPlainText().contains(QLatin1String("Velk9: 0 written")));
}

void TestParameterFiles::copySummarySaysTheGatewayWent()
{
    SimProcess sim;
    AppFixture app(sampleConfig());
    // Answers held back, so that the gateway goes amid the second module.
    QVERIFY(startWithSimulator(sim, app, {QStringLiteral("--delay"), QStringLiteral("100")}));
    const QString path = QDir::current().filePath(QStringLiteral("gone.kvp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Five values for each of four modules, with every answer delayed, make the transfer long
    // enough to be stopped in the middle.
    file.write("[Standard]\n0x2100 = 11 ; Capacity\n0x2102 = 12 ; Resolution\n0x2104 = 13 ; Filter depth\n"
               "0x2106 = 14 ; Zero range\n0x2108 = 15 ; Motion window\n");
    file.close();
    ParameterFiles *files = app.form->parameterFiles();
    files->openFrom(path);
    QVERIFY(idle(files));
    setQuestionHandler([](const MessageBoxRequest &) { return true; });
    files->copyTo({2, 3, 4, 5});
    setQuestionHandler(nullptr);
    // The first write to module 3 shows that module 2 is finished, because the modules are written
    // one after the other. The limit is well above the five seconds that QTRY_VERIFY allows, as
    // the delayed answers add up.
    QTRY_VERIFY_WITH_TIMEOUT(!sim.requests(QStringLiteral("unit=3 fn=16")).isEmpty(), 30000);
    sim.stop();
    // With the gateway gone the transfer has to end by itself and not wait for the remaining
    // answers.
    QVERIFY(idle(files));
    TransferSummary *summary = files->summary();
    QVERIFY(summary);
    QVERIFY(summary->isVisible());
    QTableWidget *table = summary->table();
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->item(0, TransferSummary::VerifiedColumn)->text(), QStringLiteral("5"));
    // Only the name is checked for module 3: how many of its values got through depends on when
    // the stop took effect.
    QCOMPARE(table->item(1, TransferSummary::ModuleColumn)->text(), QStringLiteral("Velk3"));
    // Modules 4 and 5 had not been started, and the table must say so in words, not with a number.
    for (int row = 2; row < 4; ++row)
        QCOMPARE(table->item(row, TransferSummary::WrittenColumn)->text(), QStringLiteral("not written"));
    QVERIFY2(summary->heading()->text().contains(QLatin1String("The gateway stopped taking requests")),
             qPrintable(summary->heading()->text()));
    const QString details = summary->details()->toPlainText();
    QVERIFY2(details.contains(QLatin1String("Velk4: not written (no connection to the gateway)"))
                 && details.contains(QLatin1String("Velk5: not written (no connection to the gateway)"))
                 && details.contains(QLatin1String("the write was not sent")),
             qPrintable(details));
}

QTEST_MAIN(TestParameterFiles)
#include "tst_parameterfiles.moc"
