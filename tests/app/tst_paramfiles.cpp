#include "support/programsession.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <iterator>
#include <memory>

namespace {
// Generous: a busy machine may take seconds for what takes milliseconds here.
constexpr int kWait = 30000;

// Four rows on each of the four sheets.
const QByteArray kConfig = "Sheet Standard\nitem 'Capacity'\nitem 'Resolution'\nitem 'Filter depth'\n"
                           "item 'Zero range'\n\n"
                           "Sheet Trigger\nitem 'Trigger level'\nitem 'Trigger delay'\nitem 'Hysteresis'\n"
                           "item 'Trigger mode'\n\n"
                           "Sheet Filling\nitem 'Target weight'\nitem 'Coarse cut-off'\nitem 'Fine cut-off'\n"
                           "item 'Tolerance'\n\n"
                           "Sheet Mass Flow\nitem 'Flow unit'\nitem 'Flow window'\nitem 'Flow limit'\n"
                           "item 'Flow alarm'\n";
constexpr int kRowsPerSheet = 4;
const QStringList kCaptions = {QStringLiteral("Capacity"),      QStringLiteral("Resolution"),
                               QStringLiteral("Filter depth"),  QStringLiteral("Zero range"),
                               QStringLiteral("Trigger level"), QStringLiteral("Trigger delay"),
                               QStringLiteral("Hysteresis"),    QStringLiteral("Trigger mode"),
                               QStringLiteral("Target weight"), QStringLiteral("Coarse cut-off"),
                               QStringLiteral("Fine cut-off"),  QStringLiteral("Tolerance"),
                               QStringLiteral("Flow unit"),     QStringLiteral("Flow window"),
                               QStringLiteral("Flow limit"),    QStringLiteral("Flow alarm")};

// In page order: the file's section, the sheet's object name, its first register.
struct Sheet
{
    const char *section;
    const char *objectName;
    quint16 base;
};
constexpr Sheet kSheets[] = {
    {"Standard", "ttStdParam", 0x2100},
    {"Trigger", "ttTrigParam", 0x2400},
    {"Filling", "ttFillParams", 0x2300},
    {"Mass Flow", "ttMassFlow", 0x2500},
};
constexpr int kSheetCount = int(std::size(kSheets));
constexpr int kRows = kSheetCount * kRowsPerSheet;

// A parameter: its sheet in page order and its row, counted from 1.
struct Row
{
    int sheet = 0;
    int n = 1;
};

struct Change
{
    Row row;
    qint32 value = 0;
};

// Module 2's own values before a save, and the operator's changes after it:
// three rows on three sheets, one of them a row the file holds a value of its own for.
const QVector<Change> kOwnBeforeSave = {{{0, 2}, -2}, {{2, 4}, 123456789}};
const QVector<Change> kChangesAfterSave = {{{0, 2}, 5}, {{1, 3}, -70000}, {{3, 4}, 42}};

quint16 addressOf(Row row)
{
    return quint16(kSheets[row.sheet].base + 2 * (row.n - 1));
}

QString hex4(quint32 value)
{
    return QString::number(value & 0xFFFF, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Values by register.
using Values = QMap<quint16, qint32>;

// What the simulator holds before anything is written (korvane-sim --help):
// sheet s (1..4 in page order), row n reads s*1000000 + n, on every unit.
Values startValues()
{
    Values values;
    for (int sheet = 0; sheet < kSheetCount; ++sheet) {
        for (int n = 1; n <= kRowsPerSheet; ++n)
            values.insert(addressOf({sheet, n}), (sheet + 1) * 1000000 + n);
    }
    return values;
}

Values with(Values values, const QVector<Change> &changes)
{
    for (const Change &change : changes)
        values.insert(addressOf(change.row), change.value);
    return values;
}

// As the simulator's --verbose prints a write of a 32-bit pair, high word first.
QString writeLine(int unit, quint16 address, qint32 value)
{
    return QStringLiteral("unit=%1 fn=16 addr=0x%2 count=2 values=0x%3,0x%4")
        .arg(unit)
        .arg(hex4(address), hex4(quint32(value) >> 16), hex4(quint32(value)));
}

QString readLine(int unit, quint16 address)
{
    return QStringLiteral("unit=%1 fn=4 addr=0x%2 count=2").arg(unit).arg(hex4(address));
}

// Requests to the parameter registers; polls (0x33xx) and dialogs (0x02xx) do not match.
const QString kParamRead = QStringLiteral(" fn=4 addr=0x2");
const QString kWrite = QStringLiteral(" fn=16 ");
// The live view's poll of whichever module it shows, which goes on between transfers.
const QString kPoll = QStringLiteral(" unit=255 fn=4 addr=0x33");

// The simulator's request lines from index mark on that contain filter.
QStringList requestsFrom(SimProcess &sim, qsizetype mark, const QString &filter)
{
    QStringList out;
    const QStringList lines = sim.requests().mid(mark);
    for (const QString &line : lines)
        if (line.contains(filter))
            out.append(line);
    return out;
}

// The line of an answer undone: "\\n" back to a line break.
QString unescaped(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out += next == QLatin1Char('n')   ? QStringLiteral("\n")
                   : next == QLatin1Char('r') ? QStringLiteral("\r")
                                              : next;
        } else {
            out += value.at(i);
        }
    }
    return out;
}

// A saved file read by its documented layout, independently of the
// program's own reader: "module = N", "[Section]", "0xAAAA = value ; caption".
struct SavedRow
{
    QString section;
    QString value;
    QString caption;
};

struct SavedFile
{
    int module = -1;
    QMap<quint16, SavedRow> rows;
    QString problem;
};

SavedFile readSavedFile(const QString &path)
{
    SavedFile saved;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        saved.problem = QStringLiteral("cannot open ") + path;
        return saved;
    }
    const QRegularExpression rowPattern(QStringLiteral("^0x([0-9A-Fa-f]{1,4})\\s*=\\s*([^;]*?)\\s*(?:;\\s*(.*))?$"));
    const QRegularExpression modulePattern(QStringLiteral("^module\\s*=\\s*(\\d+)$"));
    QString section;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const auto module = modulePattern.match(line);
        if (section.isEmpty() && module.hasMatch()) {
            saved.module = module.captured(1).toInt();
            continue;
        }
        const auto row = rowPattern.match(line);
        if (section.isEmpty() || !row.hasMatch())
            continue; // "saved = ..." and whatever else the header holds
        const quint16 address = quint16(row.captured(1).toUInt(nullptr, 16));
        if (saved.rows.contains(address))
            saved.problem += QStringLiteral("0x%1 twice; ").arg(hex4(address));
        saved.rows.insert(address, SavedRow{section, row.captured(2), row.captured(3).trimmed()});
    }
    return saved;
}

// One line per module of the copy's summary, its numbers taken apart.
struct ModuleLine
{
    int written = -1;
    int verified = -1;
    int failed = -1;
    int noAnswer = -1;
    int unconfirmed = -1;
};

bool moduleLineOf(const QString &summary, int module, ModuleLine *out)
{
    const QRegularExpression pattern(
        QStringLiteral("^Velk%1: (\\d+) written, (\\d+) verified, (\\d+) failed, (\\d+) no answer, (\\d+) unconfirmed")
            .arg(module),
        QRegularExpression::MultilineOption);
    const auto match = pattern.match(summary);
    if (!match.hasMatch())
        return false;
    *out = ModuleLine{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                      match.captured(4).toInt(), match.captured(5).toInt()};
    return true;
}
} // namespace

// File > Save and File > Open of the korvane executable, as a process of its
// own against korvane-sim with every real pause, driven through the
// automation socket as an operator would drive the menus and windows, and
// judged by the simulator's log and what the windows say.
class TestParamFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void saveKeepsWhatTheModuleHolds();
    void openShowsDifferencesAndWritesThemBack_data();
    void openShowsDifferencesAndWritesThemBack();
    void copyWritesTheFileToEachModule_data();
    void copyWritesTheFileToEachModule();
    void malformedFileIsRefusedBeforeAnyTraffic_data();
    void malformedFileIsRefusedBeforeAnyTraffic();

private:
    bool start(const QStringList &simOptions = {});
    QString answer(const QString &line) { return m_client->command(line); }
    // The text a widget shows, line breaks restored; a null string when it cannot be read.
    QString textOf(const QString &name);
    bool isVisible(const QString &name) { return answer(QStringLiteral("visible ") + name) == QLatin1String("ok 1"); }
    bool waitVisible(const QString &name);
    bool waitGone(const QString &name);
    bool command(const QString &line) { return sendCommand(*m_client, line); }
    bool selectModule(int module);
    bool setRow(int unit, const Change &change);
    bool chooseFile(const QString &dialog, const QString &path);
    bool saveTo(const QString &path);
    bool openFrom(const QString &path);
    bool answerYes(const QString &questionSays);
    QString comparisonSummary() { return textOf(QStringLiteral("ComparisonWindow/comparisonSummary")); }
    QString path(const QString &name) const { return m_program->directory() + QLatin1Char('/') + name; }

    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ProgramProcess> m_program;
    std::unique_ptr<AutomationClient> m_client;
};

void TestParamFiles::cleanup()
{
    // The program goes before the simulator it talks to.
    m_client.reset();
    m_program.reset();
    m_sim.reset();
}

bool TestParamFiles::start(const QStringList &simOptions)
{
    cleanup();
    m_sim = std::make_unique<SimProcess>();
    m_program = std::make_unique<ProgramProcess>();
    m_client = std::make_unique<AutomationClient>(m_program->automationSocket());
    return startProgramAndSimulator(*m_sim, *m_program, *m_client, kConfig, simOptions);
}

QString TestParamFiles::textOf(const QString &name)
{
    const QString reply = answer(QStringLiteral("text ") + name);
    if (reply == QLatin1String("ok"))
        return QStringLiteral("");
    if (!reply.startsWith(QLatin1String("ok ")))
        return QString();
    return unescaped(reply.mid(3));
}

bool TestParamFiles::waitVisible(const QString &name)
{
    if (QTest::qWaitFor([&] { return isVisible(name); }, kWait))
        return true;
    qWarning("%s did not appear: %s", qPrintable(name), qPrintable(answer(QStringLiteral("visible ") + name)));
    return false;
}

bool TestParamFiles::waitGone(const QString &name)
{
    if (QTest::qWaitFor([&] { return !isVisible(name); }, kWait))
        return true;
    qWarning("%s stayed open", qPrintable(name));
    return false;
}

bool TestParamFiles::selectModule(int module)
{
    return command(QStringLiteral("select cbModule %1").arg(module))
           && QTest::qWaitFor(
               [&] { return textOf(QStringLiteral("cbModule")) == QStringLiteral("Velk%1").arg(module); }, kWait);
}

// As an operator does: the sheet's page, the row's value typed, its "Set"
// pressed; done when the write has reached the simulator.
bool TestParamFiles::setRow(int unit, const Change &change)
{
    const QString row =
        QStringLiteral("%1/row%2/").arg(QLatin1String(kSheets[change.row.sheet].objectName)).arg(change.row.n);
    const QString edit = row + QStringLiteral("edbxValue");
    const QString write = writeLine(unit, addressOf(change.row), change.value);
    const qsizetype before = m_sim->requests(write).size();
    return command(QStringLiteral("tab PageControl1 %1").arg(change.row.sheet)) && waitVisible(edit)
           && command(QStringLiteral("clear ") + edit)
           && command(QStringLiteral("type %1 %2").arg(edit).arg(change.value))
           && QTest::qWaitFor([&] { return textOf(edit) == QString::number(change.value); }, kWait)
           && command(QStringLiteral("click ") + row + QStringLiteral("btnSet"))
           && QTest::qWaitFor([&] { return m_sim->requests(write).size() > before; }, kWait);
}

// Qt's own file dialog: the path typed into its name field, then Return.
bool TestParamFiles::chooseFile(const QString &dialog, const QString &path)
{
    const QString field = dialog + QStringLiteral("/fileNameEdit");
    return waitVisible(dialog) && command(QStringLiteral("clear ") + field)
           && command(QStringLiteral("type %1 %2").arg(field, path))
           && QTest::qWaitFor([&] { return textOf(field) == path; }, kWait)
           && command(QStringLiteral("key %1 Return").arg(field)) && waitGone(dialog);
}

bool TestParamFiles::saveTo(const QString &path)
{
    return command(QStringLiteral("trigger FileSaveItem")) && chooseFile(QStringLiteral("SaveDialog"), path);
}

bool TestParamFiles::openFrom(const QString &path)
{
    return command(QStringLiteral("trigger FileOpenItem")) && chooseFile(QStringLiteral("OpenDialog"), path);
}

bool TestParamFiles::answerYes(const QString &questionSays)
{
    if (!waitVisible(QStringLiteral("QuestionBox")))
        return false;
    const QString question = textOf(QStringLiteral("QuestionBox/qt_msgbox_label"));
    if (!question.contains(questionSays)) {
        qWarning("the question was \"%s\"", qPrintable(question));
        return false;
    }
    return command(QStringLiteral("click QuestionBox/yesButton")) && waitGone(QStringLiteral("QuestionBox"));
}

void TestParamFiles::saveKeepsWhatTheModuleHolds()
{
    QVERIFY(start());
    QVERIFY(selectModule(2));
    // Values only module 2 holds, so that a file of another module's cannot pass.
    const QVector<Change> own = {{{0, 2}, -2}, {{2, 4}, 123456789}, {{3, 1}, 70000}};
    for (const Change &change : own)
        QVERIFY(setRow(2, change));
    const Values expected = with(startValues(), own);

    const qsizetype mark = m_sim->requests().size();
    const QString file = path(QStringLiteral("velk2.kvp"));
    QVERIFY(command(QStringLiteral("trigger FileSaveItem")));
    QVERIFY(waitVisible(QStringLiteral("SaveDialog")));
    // The menu is out of reach while the file is chosen, as it is for the operator.
    const QString refused = answer(QStringLiteral("trigger FileOpenItem"));
    QVERIFY2(refused.startsWith(QStringLiteral("error ")) && refused.contains(QStringLiteral("behind the open window")),
             qPrintable(refused));
    QVERIFY(chooseFile(QStringLiteral("SaveDialog"), file));
    // Written elsewhere and renamed into place: once there, it is whole.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), kWait);

    const SavedFile saved = readSavedFile(file);
    QVERIFY2(saved.problem.isEmpty(), qPrintable(saved.problem));
    QCOMPARE(saved.module, 2);
    QCOMPARE(saved.rows.size(), kRows);
    for (int sheet = 0; sheet < kSheetCount; ++sheet) {
        for (int n = 1; n <= kRowsPerSheet; ++n) {
            const quint16 address = addressOf({sheet, n});
            QVERIFY2(saved.rows.contains(address), qPrintable(hex4(address)));
            const SavedRow &row = saved.rows.value(address);
            QCOMPARE(row.section, QLatin1String(kSheets[sheet].section));
            QCOMPARE(row.value, QString::number(expected.value(address)));
            QCOMPARE(row.caption, kCaptions.at(sheet * kRowsPerSheet + n - 1));
        }
    }

    // Every row was read from module 2, and from no other. The simulator's
    // log may still be on its way when the file is already there.
    QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(*m_sim, mark, kParamRead).size() >= kRows, kWait);
    const QStringList reads = requestsFrom(*m_sim, mark, kParamRead);
    for (const QString &read : reads)
        QVERIFY2(read.contains(QStringLiteral(" unit=2 ")), qPrintable(read));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(!requestsFrom(*m_sim, mark, readLine(2, it.key())).isEmpty(), qPrintable(hex4(it.key())));
    // Nothing was written for a save.
    QCOMPARE(requestsFrom(*m_sim, mark, kWrite), QStringList());

    // The sheets on screen show what was read, as a "Read" of each would.
    for (int sheet = 0; sheet < kSheetCount; ++sheet) {
        for (int n = 1; n <= kRowsPerSheet; ++n) {
            const QString edit =
                QStringLiteral("%1/row%2/edbxValue").arg(QLatin1String(kSheets[sheet].objectName)).arg(n);
            QTRY_COMPARE_WITH_TIMEOUT(textOf(edit), QString::number(expected.value(addressOf({sheet, n}))), kWait);
        }
    }
    QVERIFY2(m_program->running(), qPrintable(m_program->output()));
}

void TestParamFiles::openShowsDifferencesAndWritesThemBack_data()
{
    // Which of the restoring writes the simulator swallows, closing the
    // connection instead of answering: -1 for none.
    QTest::addColumn<int>("lost");
    QTest::newRow("every write arrives") << -1;
    QTest::newRow("the second write is lost") << 1;
}

void TestParamFiles::openShowsDifferencesAndWritesThemBack()
{
    QFETCH(int, lost);
    const QVector<Change> &changes = kChangesAfterSave;
    // --drop-write counts every write of the run, the operator's "Set"s too.
    const int writesBefore = int(kOwnBeforeSave.size() + changes.size());
    QVERIFY(start(lost < 0 ? QStringList()
                           : QStringList{QStringLiteral("--drop-write"), QString::number(writesBefore + lost + 1)}));
    QVERIFY(selectModule(2));
    for (const Change &change : kOwnBeforeSave)
        QVERIFY(setRow(2, change));
    const Values inFile = with(startValues(), kOwnBeforeSave);
    const QString file = path(QStringLiteral("velk2.kvp"));
    QVERIFY(saveTo(file));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), kWait);
    for (const Change &change : changes)
        QVERIFY(setRow(2, change));

    QVERIFY(openFrom(file));
    QVERIFY(waitVisible(QStringLiteral("ComparisonWindow")));
    const int differing = int(changes.size());
    QTRY_VERIFY_WITH_TIMEOUT(
        comparisonSummary().startsWith(
            QStringLiteral("%1 differ, %2 same, 0 no answer").arg(differing).arg(kRows - differing)),
        kWait);

    const qsizetype mark = m_sim->requests().size();
    QVERIFY(command(QStringLiteral("click ComparisonWindow/writeDifferencesButton")));
    QVERIFY(answerYes(QStringLiteral("Write %1 value(s)").arg(differing)));
    const int verified = lost < 0 ? differing : differing - 1;
    if (lost < 0) {
        QTRY_COMPARE_WITH_TIMEOUT(comparisonSummary(), QStringLiteral("%1 written and verified").arg(verified), kWait);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(comparisonSummary(),
                                  QStringLiteral("%1 written, %1 verified, 1 NOT verified").arg(verified), kWait);
        QVERIFY2(m_sim->errors().contains(QStringLiteral("drop-write")), qPrintable(m_sim->errors()));
        // The operator is told which row, and what the module holds instead.
        QVERIFY(waitVisible(QStringLiteral("MessageBox")));
        const QString message = textOf(QStringLiteral("MessageBox/qt_msgbox_label"));
        const Change &missed = changes.at(lost);
        QVERIFY2(message.contains(QStringLiteral("0x") + hex4(addressOf(missed.row)))
                     && message.contains(QStringLiteral("holds %1").arg(missed.value)),
                 qPrintable(message));
        QVERIFY(command(QStringLiteral("click MessageBox/okButton")));
        QVERIFY(waitGone(QStringLiteral("MessageBox")));
    }

    // The rows that differ, each once, with the file's value, to module 2,
    // and nothing else; the lost write reached the simulator all the same.
    // The simulator's last lines may still be on their way to us.
    QTRY_VERIFY2_WITH_TIMEOUT(requestsFrom(*m_sim, mark, kWrite).size() == differing,
                              qPrintable(requestsFrom(*m_sim, mark, kWrite).join(QLatin1Char('\n'))), kWait);
    const QStringList writes = requestsFrom(*m_sim, mark, kWrite);
    for (const Change &change : changes) {
        const quint16 address = addressOf(change.row);
        QCOMPARE(requestsFrom(*m_sim, mark, writeLine(2, address, inFile.value(address))).size(), 1);
    }

    // What is left to write back: nothing once every row is verified, else
    // the row that is not; and "No" to the question writes nothing.
    const QString again = answer(QStringLiteral("click ComparisonWindow/writeDifferencesButton"));
    if (lost < 0) {
        QVERIFY2(again.startsWith(QStringLiteral("error ")) && again.contains(QStringLiteral("is disabled")),
                 qPrintable(again));
    } else {
        QCOMPARE(again, QStringLiteral("ok"));
        QVERIFY(waitVisible(QStringLiteral("QuestionBox")));
        const QString question = textOf(QStringLiteral("QuestionBox/qt_msgbox_label"));
        QVERIFY2(question.contains(QStringLiteral("Write %1 value(s)").arg(differing - verified)),
                 qPrintable(question));
        const qsizetype declined = m_sim->requests().size();
        QVERIFY(command(QStringLiteral("click QuestionBox/noButton")));
        QVERIFY(waitGone(QStringLiteral("QuestionBox")));
        const qsizetype polls = requestsFrom(*m_sim, declined, kPoll).size();
        QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(*m_sim, declined, kPoll).size() >= polls + 20, kWait);
        QCOMPARE(requestsFrom(*m_sim, declined, kWrite), QStringList());
    }

    // Compared again, the module holds the file but for what was not verified.
    QVERIFY(openFrom(file));
    QTRY_VERIFY_WITH_TIMEOUT(
        comparisonSummary().startsWith(
            QStringLiteral("%1 differ, %2 same").arg(differing - verified).arg(kRows - (differing - verified))),
        kWait);
    QVERIFY(!isVisible(QStringLiteral("MessageBox")));
    QVERIFY2(m_program->running(), qPrintable(m_program->output()));
}

void TestParamFiles::copyWritesTheFileToEachModule_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QString>("moduleList");
    QTest::addColumn<QList<int>>("answering");
    QTest::addColumn<QList<int>>("absent");

    QTest::newRow("three modules that answer") << QStringList() << "3-5" << QList<int>{3, 4, 5} << QList<int>{};
    QTest::newRow("one of two is not there")
        << QStringList{QStringLiteral("--absent"), QStringLiteral("7")} << "6-7" << QList<int>{6} << QList<int>{7};
}

void TestParamFiles::copyWritesTheFileToEachModule()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QString, moduleList);
    QFETCH(QList<int>, answering);
    QFETCH(QList<int>, absent);

    QVERIFY(start(simOptions));
    QVERIFY(selectModule(2));
    // Module 2's own settings, which the others do not hold yet: a copy is
    // verified only where its writes landed.
    const QVector<Change> own = {{{0, 1}, -123456}, {{1, 4}, 65536}, {{3, 2}, 7}};
    for (const Change &change : own)
        QVERIFY(setRow(2, change));
    const Values inFile = with(startValues(), own);
    const QString file = path(QStringLiteral("velk2.kvp"));
    QVERIFY(saveTo(file));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), kWait);
    QVERIFY(openFrom(file));
    QVERIFY(waitVisible(QStringLiteral("ComparisonWindow")));
    QTRY_VERIFY_WITH_TIMEOUT(comparisonSummary().startsWith(QStringLiteral("0 differ, %1 same").arg(kRows)), kWait);

    const qsizetype mark = m_sim->requests().size();
    QVERIFY(command(QStringLiteral("click ComparisonWindow/copyToModulesButton")));
    QVERIFY(waitVisible(QStringLiteral("ModuleListDialog")));
    QVERIFY(command(QStringLiteral("type ModuleListDialog/modulesEdit ") + moduleList));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("ModuleListDialog/modulesEdit")), moduleList, kWait);
    QVERIFY(command(QStringLiteral("click ModuleListDialog/okButton")));
    const int modules = int(answering.size() + absent.size());
    QVERIFY(answerYes(QStringLiteral("to %1 module(s)").arg(modules)));

    QVERIFY(waitVisible(QStringLiteral("TransferSummary")));
    QTRY_VERIFY_WITH_TIMEOUT(
        textOf(QStringLiteral("TransferSummary/summaryHeading"))
            .contains(QStringLiteral("%1 of %2 module(s) hold every value.").arg(answering.size()).arg(modules)),
        kWait);
    const QString summary = textOf(QStringLiteral("TransferSummary/summaryText"));

    for (int unit : std::as_const(answering)) {
        ModuleLine line;
        QVERIFY2(moduleLineOf(summary, unit, &line), qPrintable(summary));
        QCOMPARE(line.written, kRows);
        QCOMPARE(line.verified, kRows);
        QCOMPARE(line.failed + line.noAnswer + line.unconfirmed, 0);
        // Every row of the file reached the module, once, with the file's value.
        for (auto it = inFile.cbegin(); it != inFile.cend(); ++it)
            QCOMPARE(requestsFrom(*m_sim, mark, writeLine(unit, it.key(), it.value())).size(), 1);
        QCOMPARE(requestsFrom(*m_sim, mark, QStringLiteral(" unit=%1 fn=16 ").arg(unit)).size(), kRows);
    }
    for (int unit : std::as_const(absent)) {
        ModuleLine line;
        QVERIFY2(moduleLineOf(summary, unit, &line), qPrintable(summary));
        QCOMPARE(line.written, 0);
        QCOMPARE(line.verified, 0);
        QCOMPARE(line.noAnswer, kRows);
        // Given up on once it stayed silent, rather than sent every row.
        const qsizetype tried = requestsFrom(*m_sim, mark, QStringLiteral(" unit=%1 fn=16 ").arg(unit)).size();
        QVERIFY2(tried >= 1 && tried < kRows, qPrintable(QString::number(tried)));
    }
    // No module outside the list was written to.
    const QStringList writes = requestsFrom(*m_sim, mark, kWrite);
    for (const QString &write : writes) {
        const QRegularExpression unitPattern(QStringLiteral(" unit=(\\d+) "));
        const int unit = unitPattern.match(write).captured(1).toInt();
        QVERIFY2(answering.contains(unit) || absent.contains(unit), qPrintable(write));
    }
    QVERIFY2(m_program->running(), qPrintable(m_program->output()));
}

void TestParamFiles::malformedFileIsRefusedBeforeAnyTraffic_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("badLine");

    QTest::newRow("unknown section") << QByteArray("# Korvane module parameters\nmodule = 2\n\n[Standard]\n"
                                                   "0x2100 = 1000001 ; Capacity\n[Calibration]\n0x2102 = 5\n")
                                     << 6;
    QTest::newRow("value beyond 32 bits") << QByteArray("[Standard]\n0x2100 = 1000001 ; Capacity\n"
                                                        "0x2102 = 2147483648 ; Resolution\n")
                                          << 3;
    QTest::newRow("row given twice") << QByteArray("[Trigger]\n0x2400 = 5 ; Trigger level\n\n"
                                                   "0x2402 = 6\n0x2400 = 7\n")
                                     << 5;
}

void TestParamFiles::malformedFileIsRefusedBeforeAnyTraffic()
{
    QFETCH(QByteArray, text);
    QFETCH(int, badLine);

    QVERIFY(start());
    const QString file = path(QStringLiteral("broken.kvp"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(text), text.size());
    }
    const qsizetype mark = m_sim->requests().size();
    QVERIFY(openFrom(file));
    QVERIFY(waitVisible(QStringLiteral("MessageBox")));
    const QString message = textOf(QStringLiteral("MessageBox/qt_msgbox_label"));
    QVERIFY2(message.contains(QStringLiteral("line %1:").arg(badLine)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("broken.kvp")), qPrintable(message));
    QVERIFY(command(QStringLiteral("click MessageBox/okButton")));
    QVERIFY(waitGone(QStringLiteral("MessageBox")));

    // Polls carry on after the box; a read or write set off by the file
    // would have held them back, or shown among them.
    const qsizetype polls = requestsFrom(*m_sim, mark, kPoll).size();
    QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(*m_sim, mark, kPoll).size() >= polls + 20, kWait);
    QCOMPARE(requestsFrom(*m_sim, mark, kParamRead), QStringList());
    QCOMPARE(requestsFrom(*m_sim, mark, kWrite), QStringList());
    QVERIFY(!isVisible(QStringLiteral("ComparisonWindow")));
    QVERIFY2(m_program->running(), qPrintable(m_program->output()));
}

QTEST_GUILESS_MAIN(TestParamFiles)
#include "tst_paramfiles.moc"
