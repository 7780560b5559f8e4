#include "support/programsession.h"
#include "support/testpaths.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cstring>

namespace {
constexpr int kWait = 20000;
constexpr quint16 kSelector = 0x2067;

QByteArray sampleConfiguration()
{
    QFile file(TestPaths::sampleConfig());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- what --per-module and --fixed make each module hold ------------------

quint16 startWord(int unit, int bank, int reg)
{
    return quint16((reg + 0x1000 * bank + 0x100 * unit) & 0xFFFF);
}

qint32 startPair(int unit, int bank, int reg)
{
    return qint32(quint32(startWord(unit, bank, reg)) << 16 | startWord(unit, bank, reg + 1));
}

// The four sheets in the order of their pages, with the rows the sample
// configuration gives them.
struct SheetPage
{
    const char *name;
    quint16 base;
    int rows;
};
constexpr SheetPage kSheetPages[] = {{"ttStdParam", 0x2100, 5},
                                     {"ttTrigParam", 0x2400, 4},
                                     {"ttFillParams", 0x2300, 4},
                                     {"ttMassFlow", 0x2500, 3}};
constexpr int kSheetRegisters = 2 * 127;

qint32 startParameter(int sheetIndex, int unit, int n)
{
    return (sheetIndex + 1) * 1000000 + 1000 * unit + n;
}

QString fixedGross(int module)
{
    return QString::number(1000 * (module + 1));
}

QString fixedNet(int module)
{
    return QString::number(900 * module + 1000);
}

// The request line of the live view's poll of module.
QString livePoll(int module)
{
    return QStringLiteral("addr=0x%1 count=5").arg(QString::number(0x3300 + 5 * module, 16).toUpper());
}

const QString kGridPoll = QStringLiteral("addr=0x3300 count=40");

// ---- the simulator's log ---------------------------------------------------

// One request line of --verbose, taken apart.
struct Logged
{
    int unit = -1;
    int function = 0;
    int address = 0;
    int count = 0;
    QList<quint16> values; // what a write carries
    QString line;

    bool isWrite() const { return function == 6 || function == 16; }
    bool touches(int reg) const { return reg >= address && reg < address + count; }
};

QList<Logged> loggedRequests(SimProcess &sim)
{
    static const QRegularExpression pattern(
        QStringLiteral("unit=(\\d+) fn=(\\d+) addr=0x([0-9A-F]{4}) count=(\\d+)(?: values?=([0-9A-Fx,]+))?$"));
    QList<Logged> out;
    for (const QString &line : sim.requests()) {
        const QRegularExpressionMatch m = pattern.match(line);
        if (!m.hasMatch())
            continue;
        Logged r;
        r.unit = m.captured(1).toInt();
        r.function = m.captured(2).toInt();
        r.address = m.captured(3).toInt(nullptr, 16);
        r.count = m.captured(4).toInt();
        const QStringList values = m.captured(5).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &value : values)
            r.values.append(quint16(value.mid(2).toUInt(nullptr, 16)));
        r.line = line;
        out.append(r);
    }
    return out;
}

QList<Logged> writesTo(SimProcess &sim, int reg)
{
    QList<Logged> out;
    for (const Logged &r : loggedRequests(sim))
        if (r.isWrite() && r.touches(reg))
            out.append(r);
    return out;
}

QString lines(const QList<Logged> &requests)
{
    QStringList out;
    for (const Logged &r : requests)
        out.append(r.line);
    return out.join(QLatin1Char('\n'));
}

// ---- the window ------------------------------------------------------------

// What a query answered without its "ok", empty for a bare "ok", null when
// the program refused.
QString shown(AutomationClient &client, const QString &name)
{
    const QString answer = client.command(QStringLiteral("text ") + name);
    if (answer == QLatin1String("ok"))
        return QStringLiteral("");
    return answer.startsWith(QLatin1String("ok ")) ? answer.mid(3) : QString();
}

// The module a window's caption names ("Module address - Velk5"), -1 for none.
int namedModule(const QString &caption)
{
    static const QRegularExpression velk(QStringLiteral("Velk(\\d+)$"));
    const QRegularExpressionMatch m = velk.match(caption);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool selectModule(AutomationClient &client, int module)
{
    return sendCommand(client, QStringLiteral("select cbModule %1").arg(module))
           && QTest::qWaitFor(
               [&] { return shown(client, QStringLiteral("cbModule")) == QStringLiteral("Velk%1").arg(module); },
               kWait);
}

// A new request matching filter reached the simulator; the time it did.
QTime nextArrival(SimProcess &sim, const QString &filter)
{
    const qsizetype before = sim.requests(filter).size();
    if (!QTest::qWaitFor([&] { return sim.requests(filter).size() > before; }, kWait))
        return QTime();
    return SimProcess::requestTime(sim.requests(filter).constLast());
}

// ---- the randomized operator ----------------------------------------------

enum class Kind { Null, Integer16, Integer32, Float32 };

struct DialogButton
{
    int number;
    const char *form;
    const char *title;
    quint16 reg;
    Kind kind;
};

// The value dialogs of the sample configuration.
constexpr DialogButton kDialogButtons[] = {
    {10, "DialogForm1", "Module address", 0x0200, Kind::Integer16},
    {11, "DialogForm1", "Limit value", 0x0210, Kind::Integer32},
    {12, "DialogForm1", "Gain factor", 0x0220, Kind::Float32},
    {23, "DialogForm1", "Status word", 0x0280, Kind::Null},
    {13, "DialogForm2", "Calibration point", 0x0230, Kind::Integer32},
    {14, "DialogForm2", "Point factor", 0x0240, Kind::Float32},
    {20, "DialogForm3", "Raw converter value", 0x0250, Kind::Integer32},
    {21, "DialogForm3", "Temperature", 0x0260, Kind::Integer16},
    {22, "DialogFormLossCtrl", "Loss control", 0x0270, Kind::Float32},
};
constexpr const char *kForms[] = {"DialogForm1", "DialogForm2", "DialogForm3", "DialogFormLossCtrl"};

// What the direct buttons of the sample configuration write, register by register.
const QHash<int, QSet<quint16>> kDirectValues = {{0x0300, {1, 2, 3}}, {0x0310, {0}}, {0x0311, {1}}};

quint32 unitRegister(int unit, int reg)
{
    return quint32(unit) << 16 | quint32(reg);
}

// The values a window put before the operator for a module, register by
// register: what was typed into a window naming the module, and the point a
// calibration dialog naming it showed.
using Told = QHash<quint32, QSet<quint16>>;

// The one rule of the randomized test, over the simulator's log in order:
// every register a write changes gets the value that module already held,
// a value a window naming that module was told, or a direct button's own
// value. The simulator's registers are followed along, selector and banks
// included, from the start values --per-module documents. Returns the
// writes that broke it.
QStringList foreignWrites(const QList<Logged> &log, const Told &told, int *checked)
{
    QHash<quint32, quint16> written; // unit << 18 | bank << 16 | reg
    QHash<int, int> selector;
    const auto held = [&](int unit, int bank, int reg) -> quint16 {
        const auto it = written.constFind(quint32(unit) << 18 | quint32(bank) << 16 | quint32(reg));
        if (it != written.constEnd())
            return *it;
        for (int s = 0; s < 4; ++s) {
            const int offset = reg - kSheetPages[s].base;
            if (offset >= 0 && offset < kSheetRegisters) {
                const quint32 value = quint32(startParameter(s, unit, offset / 2 + 1));
                return quint16(offset % 2 == 0 ? value >> 16 : value & 0xFFFF);
            }
        }
        return startWord(unit, bank, reg);
    };
    QStringList broken;
    for (const Logged &w : log) {
        if (!w.isWrite())
            continue;
        for (int i = 0; i < w.values.size(); ++i) {
            const int reg = w.address + i;
            const quint16 value = w.values.at(i);
            // Refused by the simulator: the module area and the live
            // registers are read-only, the selector takes 0 to 3.
            if ((reg >= 0x3300 && reg < 0x3440) || reg == 0x0250 || reg == 0x0251 || reg == 0x0260
                || (reg == kSelector && value > 3))
                continue;
            const int bank = reg >= 0x0230 && reg <= 0x024F ? selector.value(w.unit) : 0;
            ++*checked;
            const bool ok = value == (reg == kSelector ? selector.value(w.unit) : held(w.unit, bank, reg))
                            || told.value(unitRegister(w.unit, reg)).contains(value)
                            || kDirectValues.value(reg).contains(value);
            if (!ok)
                broken.append(QStringLiteral("%1  (register 0x%2 of Velk%3 held 0x%4)")
                                  .arg(w.line)
                                  .arg(reg, 4, 16, QLatin1Char('0'))
                                  .arg(w.unit)
                                  .arg(held(w.unit, bank, reg), 4, 16, QLatin1Char('0')));
            if (reg == kSelector)
                selector[w.unit] = value;
            else
                written[quint32(w.unit) << 18 | quint32(bank) << 16 | quint32(reg)] = value;
        }
    }
    return broken;
}

// Drives the window at random as an operator would, through the automation
// socket, and notes what each window was told for which module. Its pace
// follows the traffic: after each step it waits for up to two more requests
// to reach the simulator, so steps fall before, between and after answers.
class RandomOperator
{
public:
    RandomOperator(SimProcess &sim, AutomationClient &client, quint32 seed)
        : m_sim(sim)
        , m_client(client)
        , m_random(seed)
    {
    }

    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            step();
            pace();
        }
    }

    const Told &told() const { return m_told; }
    const QStringList &trail() const { return m_trail; }
    // What the window failed to show after a step it took, empty if nothing.
    const QString &lost() const { return m_lost; }

private:
    int pick(int count) { return int(m_random.bounded(count)); }

    QString act(const QString &line)
    {
        QString answer = m_client.command(line);
        m_trail.append(line + QStringLiteral(" -> ") + answer);
        // A message box stops every other window; the operator reads it and
        // goes on.
        if (answer.contains(QLatin1String("behind the open window")))
            m_trail.append(QStringLiteral("  click MessageBox/okButton -> ")
                           + m_client.command(QStringLiteral("click MessageBox/okButton")));
        return answer;
    }

    // Waits until the answer to query passes check; what it was last is
    // kept for the report when it never does.
    template <typename Check> void expect(const QString &query, Check check)
    {
        QString answer;
        if (QTest::qWaitFor(
                [&] {
                    answer = m_client.command(query);
                    return check(answer);
                },
                kWait)
            || !m_lost.isEmpty())
            return;
        m_lost = QStringLiteral("%1 -> %2").arg(query, answer);
        m_trail.append(QStringLiteral("  never as expected: ") + m_lost);
    }

    bool took(const QString &answer) { return answer.startsWith(QLatin1String("ok")); }

    void tell(int unit, int reg, quint16 value) { m_told[unitRegister(unit, reg)].insert(value); }

    void tellTyped(int unit, int reg, Kind kind, const QString &text)
    {
        switch (kind) {
        case Kind::Null: return;
        case Kind::Integer16: tell(unit, reg, quint16(text.toInt())); return;
        case Kind::Integer32: {
            const auto bits = quint32(text.toInt());
            tell(unit, reg, quint16(bits >> 16));
            tell(unit, reg + 1, quint16(bits & 0xFFFF));
            return;
        }
        case Kind::Float32: {
            const float value = text.toFloat();
            quint32 bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            tell(unit, reg, quint16(bits >> 16));
            tell(unit, reg + 1, quint16(bits & 0xFFFF));
            return;
        }
        }
    }

    // Types text into an edit, as the operator does once they have emptied
    // it. True when it shows just that: an answer that filled the edit in
    // between, or one that takes no typing while it reads, leaves something
    // else, which the operator empties again rather than confirm.
    bool typeInto(const QString &edit, const QString &text)
    {
        act(QStringLiteral("clear ") + edit);
        act(QStringLiteral("type %1 %2").arg(edit, text));
        if (QTest::qWaitFor([&] { return shown(m_client, edit) == text; }, 500))
            return true;
        m_trail.append(QStringLiteral("  %1 shows \"%2\"").arg(edit, shown(m_client, edit)));
        act(QStringLiteral("clear ") + edit);
        return false;
    }

    QString typedValue(Kind kind)
    {
        switch (kind) {
        case Kind::Integer16: return QString::number(m_random.bounded(30000));
        case Kind::Float32: return QString::number(m_random.bounded(1000));
        default: return QString::number(int(m_random.bounded(400000)) - 200000);
        }
    }

    bool visible(const QString &name)
    {
        return m_client.command(QStringLiteral("visible ") + name) == QLatin1String("ok 1");
    }

    // A value dialog on show, if any.
    QString anyOpenForm()
    {
        QStringList open;
        for (const char *form : kForms)
            if (visible(QLatin1String(form)))
                open.append(QLatin1String(form));
        return open.isEmpty() ? QString() : open.at(pick(int(open.size())));
    }

    void showVelkData()
    {
        if (m_page != 2 && took(act(QStringLiteral("tab PageControl2 2"))))
            m_page = 2;
    }

    // The calibration dialog names a module and shows a point: that point is
    // what it selects on that module.
    void notePoint()
    {
        if (!visible(QStringLiteral("DialogForm2")))
            return;
        const int unit = namedModule(shown(m_client, QStringLiteral("DialogForm2")));
        const int point = shown(m_client, QStringLiteral("DialogForm2/cbPoint")).toInt();
        if (unit >= 0 && point >= 1)
            tell(unit, kSelector, quint16(point - 1));
    }

    void step()
    {
        switch (pick(16)) {
        case 0:
        case 1: { // another module
            showVelkData();
            const int module = pick(8);
            if (!took(act(QStringLiteral("select cbModule %1").arg(module))))
                return;
            expect(QStringLiteral("text cbModule"),
                   [&](const QString &answer) { return answer == QStringLiteral("ok Velk%1").arg(module); });
            notePoint();
            return;
        }
        case 2:
        case 3:
        case 4: { // a value dialog
            showVelkData();
            const DialogButton &button = kDialogButtons[pick(int(std::size(kDialogButtons)))];
            const QString form = QLatin1String(button.form);
            if (!took(act(QStringLiteral("click fnButton%1").arg(button.number))))
                return;
            expect(QStringLiteral("text ") + form, [&](const QString &answer) {
                return answer.startsWith(QStringLiteral("ok ") + QLatin1String(button.title));
            });
            m_bound[form] = &button;
            // Bound anew, the calibration dialog shows point 1 of the
            // selected module, whatever it showed before.
            const int selected = namedModule(shown(m_client, QStringLiteral("cbModule")));
            if (form == QLatin1String("DialogForm2") && selected >= 0)
                tell(selected, kSelector, 0);
            notePoint();
            return;
        }
        case 5:
        case 6: { // typed into a dialog
            const QString form = anyOpenForm();
            const DialogButton *button = m_bound.value(form);
            if (!button)
                return;
            const int unit = namedModule(shown(m_client, form));
            const QString text = typedValue(button->kind);
            if (!typeInto(form + QStringLiteral("/edbxValue"), text))
                return;
            if (unit >= 0)
                tellTyped(unit, button->reg, button->kind, text);
            // Mostly confirmed soon after, now and then after a while.
            if (pick(3) != 0) {
                pace();
                act((pick(2) == 0 ? QStringLiteral("key %1/edbxValue Return") : QStringLiteral("click %1/btnSet"))
                        .arg(form));
            }
            return;
        }
        case 7:
        case 8:
        case 9: { // Enter or Set, Cancel now and then
            const QString form = anyOpenForm();
            if (form.isEmpty())
                return;
            const QString how[] = {QStringLiteral("key %1/edbxValue Return"), QStringLiteral("click %1/btnSet"),
                                   QStringLiteral("key %1/edbxValue Return"), QStringLiteral("click %1/btnSet"),
                                   QStringLiteral("click %1/btnSet"),         QStringLiteral("click %1/btnCancel")};
            act(how[pick(6)].arg(form));
            return;
        }
        case 10: { // another calibration point
            if (!visible(QStringLiteral("DialogForm2")))
                return;
            const int index = pick(4);
            if (!took(act(QStringLiteral("select DialogForm2/cbPoint %1").arg(index))))
                return;
            expect(QStringLiteral("text DialogForm2/cbPoint"),
                   [&](const QString &answer) { return answer == QStringLiteral("ok %1").arg(index + 1); });
            notePoint();
            return;
        }
        case 11:
        case 12: { // a sheet row typed, then Set or Enter, or the sheet read
            const SheetPage &sheet = kSheetPages[m_sheet];
            const int n = 1 + pick(sheet.rows);
            const QString row = QStringLiteral("%1/row%2").arg(QLatin1String(sheet.name)).arg(n);
            switch (pick(4)) {
            case 0: act(QStringLiteral("click %1/btnRead").arg(QLatin1String(sheet.name))); return;
            case 1: act(QStringLiteral("click %1/btnSet").arg(row)); return;
            case 2: act(QStringLiteral("key %1/edbxValue Return").arg(row)); return;
            default: break;
            }
            // The sheets act on the module the main window's selector names.
            const int unit = namedModule(shown(m_client, QStringLiteral("cbModule")));
            const QString text = typedValue(Kind::Integer32);
            if (!typeInto(row + QStringLiteral("/edbxValue"), text))
                return;
            if (unit >= 0)
                tellTyped(unit, sheet.base + 2 * (n - 1), Kind::Integer32, text);
            if (pick(3) != 0) {
                pace();
                act((pick(2) == 0 ? QStringLiteral("key %1/edbxValue Return") : QStringLiteral("click %1/btnSet"))
                        .arg(row));
            }
            return;
        }
        case 13: // a direct button
            showVelkData();
            act(QStringLiteral("click fnButton%1").arg(pick(4)));
            return;
        case 14: { // another data page
            const int page = pick(3);
            if (took(act(QStringLiteral("tab PageControl2 %1").arg(page))))
                m_page = page;
            return;
        }
        default: { // another sheet
            m_sheet = pick(4);
            if (!took(act(QStringLiteral("tab PageControl1 %1").arg(m_sheet))))
                return;
            expect(QStringLiteral("visible %1/row1/edbxValue").arg(QLatin1String(kSheetPages[m_sheet].name)),
                   [](const QString &answer) { return answer == QLatin1String("ok 1"); });
            return;
        }
        }
    }

    void pace()
    {
        const int more = pick(3);
        // The communication page sends only what is queued: nothing may come.
        if (more == 0 || m_page == 0)
            return;
        const qsizetype before = m_sim.requests().size();
        // The operator's pace, not a result: going on without them is fine.
        (void)QTest::qWaitFor([&] { return m_sim.requests().size() >= before + more; }, 2000);
    }

    SimProcess &m_sim;
    AutomationClient &m_client;
    QRandomGenerator m_random;
    int m_page = 2;
    int m_sheet = 0;
    QHash<QString, const DialogButton *> m_bound;
    Told m_told;
    QStringList m_trail;
    QString m_lost;
};

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}
} // namespace

// The value dialogs, the polls, the sheets and the address edit each act on
// one module of one gateway: shown end to end with the program and the
// simulator as processes of their own, every real pause in place, judged by
// what reaches the simulator, which gives every module values of its own.
class TestRequestOutcomes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dialogWritesTheModuleItShows_data();
    void dialogWritesTheModuleItShows();
    void refusedPointSelectionShowsNothing();
    void queuedWriteStaysWithItsGateway();
    void pollAnswerShownOnlyForItsPoll_data();
    void pollAnswerShownOnlyForItsPoll();
    void sheetReadStopsWhenAnotherModuleIsSelected();
    void randomUseWritesNothingForeign();
};

void TestRequestOutcomes::dialogWritesTheModuleItShows_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("shownA");
    QTest::addColumn<QString>("shownB");
    QTest::addColumn<QList<quint16>>("wordsB");
    // Velk2 is A, Velk5 is B.
    QTest::newRow("plain dialog, Address")
        << 10 << QStringLiteral("DialogForm1") << 0x0200 << QString::number(startWord(2, 0, 0x0200))
        << QString::number(startWord(5, 0, 0x0200)) << QList<quint16>{startWord(5, 0, 0x0200)};
    QTest::newRow("calibration dialog, Point 1")
        << 13 << QStringLiteral("DialogForm2") << 0x0230 << QString::number(startPair(2, 0, 0x0230))
        << QString::number(startPair(5, 0, 0x0230)) << QList<quint16>{startWord(5, 0, 0x0230), startWord(5, 0, 0x0231)};
}

void TestRequestOutcomes::dialogWritesTheModuleItShows()
{
    QFETCH(int, button);
    QFETCH(QString, form);
    QFETCH(int, reg);
    QFETCH(QString, shownA);
    QFETCH(QString, shownB);
    QFETCH(QList<quint16>, wordsB);
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    // Slow enough answers that the operator acts while B's value is still
    // on its way, even on a busy machine.
    QVERIFY(startProgramAndSimulator(sim, program, client, sampleConfiguration(),
                                     {QStringLiteral("--per-module"), QStringLiteral("--delay"), QStringLiteral("600")},
                                     1));
    QVERIFY(selectModule(client, 2));
    QVERIFY(sendCommand(client, QStringLiteral("click fnButton%1").arg(button)));
    QTRY_COMPARE_WITH_TIMEOUT(shown(client, form + QStringLiteral("/edbxValue")), shownA, kWait);

    QVERIFY(selectModule(client, 5));
    QTRY_COMPARE_WITH_TIMEOUT(namedModule(shown(client, form)), 5, kWait);
    // Until B's value is there, there is nothing to write: not A's value,
    // whether Set or Enter is pressed.
    QCOMPARE(client.command(QStringLiteral("text %1/edbxValue").arg(form)), QStringLiteral("ok"));
    const QString set = client.command(QStringLiteral("click %1/btnSet").arg(form));
    QVERIFY2(set.startsWith(QLatin1String("error")) && set.contains(QLatin1String("disabled")), qPrintable(set));
    QVERIFY(sendCommand(client, QStringLiteral("key %1/edbxValue Return").arg(form)));

    QTRY_COMPARE_WITH_TIMEOUT(shown(client, form + QStringLiteral("/edbxValue")), shownB, kWait);
    QVERIFY(sendCommand(client, QStringLiteral("click %1/btnSet").arg(form)));
    QTRY_VERIFY_WITH_TIMEOUT(!writesTo(sim, reg).isEmpty(), kWait);
    // Anything the Enter above had sent would have been queued before, and
    // arrived first: the one write is B's own value, to B.
    const QList<Logged> writes = writesTo(sim, reg);
    QVERIFY2(writes.size() == 1, qPrintable(lines(writes)));
    QCOMPARE(writes.constFirst().unit, 5);
    QCOMPARE(writes.constFirst().address, reg);
    QCOMPARE(writes.constFirst().values, wordsB);
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestRequestOutcomes::refusedPointSelectionShowsNothing()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, sampleConfiguration(),
                                     {QStringLiteral("--per-module"), QStringLiteral("--refuse-write"),
                                      QStringLiteral("0x2067:6")}));
    QVERIFY(selectModule(client, 3));
    QVERIFY(sendCommand(client, QStringLiteral("click fnButton13")));
    QTRY_COMPARE_WITH_TIMEOUT(shown(client, QStringLiteral("DialogForm2/lbMessage")),
                              QStringLiteral("Point 1 could not be selected: server device busy (exception 6)"), kWait);
    // Picked again, refused again, and said with the point picked.
    QVERIFY(sendCommand(client, QStringLiteral("select DialogForm2/cbPoint 2")));
    QTRY_COMPARE_WITH_TIMEOUT(shown(client, QStringLiteral("DialogForm2/lbMessage")),
                              QStringLiteral("Point 3 could not be selected: server device busy (exception 6)"), kWait);
    QCOMPARE(client.command(QStringLiteral("text DialogForm2/edbxValue")), QStringLiteral("ok"));
    const QString set = client.command(QStringLiteral("click DialogForm2/btnSet"));
    QVERIFY2(set.startsWith(QLatin1String("error")) && set.contains(QLatin1String("disabled")), qPrintable(set));
    QVERIFY(sendCommand(client, QStringLiteral("key DialogForm2/edbxValue Return")));

    // Polls only go once the queue is empty: after a few, whatever the
    // dialog asked for has reached the simulator.
    const QTime pressed = QTime::currentTime();
    QTRY_VERIFY_WITH_TIMEOUT(requestsSince(sim, livePoll(3), pressed).size() >= 3, kWait);
    QCOMPARE(sim.requests(QStringLiteral("unit=3 fn=6 addr=0x2067 count=1 value=0x0000")).size(), 1);
    QCOMPARE(sim.requests(QStringLiteral("unit=3 fn=6 addr=0x2067 count=1 value=0x0002")).size(), 1);
    // Which point's value a read would show is not known: none is read, and
    // nothing is written to the point's registers.
    QVERIFY2(sim.requests(QStringLiteral("addr=0x0230")).isEmpty(),
             qPrintable(sim.requests(QStringLiteral("addr=0x0230")).join(QLatin1Char('\n'))));
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestRequestOutcomes::queuedWriteStaysWithItsGateway()
{
    // The same port on two loopback addresses: the address edit is all the
    // operator changes.
    const quint16 port = SimProcess::freePort();
    QVERIFY(port != 0);
    SimProcess first;
    SimProcess second;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    program.writeConfig(sampleConfiguration());
    // Slow answers: a write clicked while a poll is on its way waits in the
    // queue for the whole pause, well within the watchdog's round.
    QVERIFY(first.start({QStringLiteral("--verbose"), QStringLiteral("--fixed"), QStringLiteral("--delay"),
                         QStringLiteral("1500")},
                        port));
    QVERIFY(second.start({QStringLiteral("--verbose"), QStringLiteral("--fixed"), QStringLiteral("--host"),
                          QStringLiteral("127.0.0.2")},
                         port));
    QVERIFY(program.start(port));
    QVERIFY(client.connectToProgram());
    QVERIFY(nextArrival(first, livePoll(0)).isValid());

    // Right after a poll arrived, its answer 1.5 s away: "Zero" and the
    // other gateway's address.
    const QTime polled = nextArrival(first, livePoll(0));
    QVERIFY(polled.isValid());
    QVERIFY(sendCommand(client, QStringLiteral("click fnButton0")));
    QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 0")));
    QVERIFY(sendCommand(client, QStringLiteral("clear edbxIpAddr")));
    QVERIFY(sendCommand(client, QStringLiteral("type edbxIpAddr 127.0.0.2")));
    QVERIFY(sendCommand(client, QStringLiteral("key edbxIpAddr Return")));
    QTRY_COMPARE_WITH_TIMEOUT(shown(client, QStringLiteral("edbxIpAddr")), QStringLiteral("127.0.0.2"), kWait);
    const QTime changed = QTime::currentTime();
    QVERIFY2(msBetween(polled, changed) < 1500,
             qPrintable(QStringLiteral("the address changed %1 ms after the poll").arg(msBetween(polled, changed))));
    QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 2")));

    // A queued write goes before the next poll: once the second gateway is
    // polled, it would have been there.
    QTRY_VERIFY_WITH_TIMEOUT(second.requests(livePoll(0)).size() >= 3, kWait);
    const QString zero = QStringLiteral("fn=6 addr=0x0300");
    QVERIFY2(second.requests(zero).isEmpty(), qPrintable(second.requests(zero).join(QLatin1Char('\n'))));
    // It was still queued when the address changed, and the log says what
    // became of it.
    QVERIFY2(first.requests(zero).isEmpty(), qPrintable(first.requests(zero).join(QLatin1Char('\n'))));
    QTRY_VERIFY_WITH_TIMEOUT(
        shown(client, QStringLiteral("Memo1")).contains(QLatin1String("Address changed: 1 queued request(s) dropped")),
        kWait);
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestRequestOutcomes::pollAnswerShownOnlyForItsPoll_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("latePoll");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("nextPoll");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("Velk Data, another module selected")
        << 3 << 2 << livePoll(3) << QStringLiteral("select cbModule 6") << QStringLiteral("text cbModule|ok Velk6")
        << livePoll(6) << QStringList{QStringLiteral("rowGross/edbxValue")} << QStringList{fixedGross(6)};
    QTest::newRow("Velk Data, after Modbus Data")
        << 6 << 1 << kGridPoll << QStringLiteral("tab PageControl2 2")
        << QStringLiteral("visible rowGross/edbxValue|ok 1") << livePoll(6)
        << QStringList{QStringLiteral("rowGross/edbxValue")} << QStringList{fixedGross(6)};
    QStringList cells;
    QStringList nets;
    for (int module = 0; module < 8; ++module) {
        cells.append(QStringLiteral("Velk%1/edbxWeight").arg(module));
        nets.append(fixedNet(module));
    }
    QTest::newRow("Modbus Data, after Velk Data")
        << 3 << 2 << livePoll(3) << QStringLiteral("tab PageControl2 1")
        << QStringLiteral("visible Velk0/edbxWeight|ok 1") << kGridPoll << cells << nets;
}

void TestRequestOutcomes::pollAnswerShownOnlyForItsPoll()
{
    QFETCH(int, module);
    QFETCH(int, page);
    QFETCH(QString, latePoll);
    QFETCH(QString, change);
    QFETCH(QString, changed);
    QFETCH(QString, nextPoll);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, values);
    constexpr int delayMs = 600;
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, sampleConfiguration(),
                                     {QStringLiteral("--delay"), QString::number(delayMs)}, 1));
    QVERIFY(selectModule(client, module));
    QTRY_COMPARE_WITH_TIMEOUT(shown(client, QStringLiteral("rowGross/edbxValue")), fixedGross(module), kWait);
    if (page != 2)
        QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 %1").arg(page)));

    // The view changes the moment a poll reached the simulator, whose answer
    // comes after the change.
    const QTime asked = nextArrival(sim, latePoll);
    QVERIFY(asked.isValid());
    const QTime switched = QTime::currentTime();
    QVERIFY(sendCommand(client, change));
    const QStringList sync = changed.split(QLatin1Char('|'));
    QTRY_COMPARE_WITH_TIMEOUT(client.command(sync.at(0)), sync.at(1), kWait);
    QVERIFY2(msBetween(asked, QTime::currentTime()) < delayMs,
             qPrintable(QStringLiteral("changed %1 ms after the poll").arg(msBetween(asked, QTime::currentTime()))));

    // Watched until the new view's poll went out twice, so the first was
    // answered and the late answer before it: every field shows nothing or
    // its own module's value throughout.
    QStringList wrong;
    const bool settled = QTest::qWaitFor(
        [&] {
            bool all = true;
            for (qsizetype i = 0; i < fields.size(); ++i) {
                const QString text = shown(client, fields.at(i));
                if (!text.isEmpty() && text != values.at(i) && !wrong.contains(fields.at(i) + QLatin1Char('=') + text))
                    wrong.append(fields.at(i) + QLatin1Char('=') + text);
                all = all && text == values.at(i);
            }
            return all && requestsSince(sim, nextPoll, switched).size() >= 2;
        },
        kWait);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String(", "))));
    QVERIFY(settled);
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestRequestOutcomes::sheetReadStopsWhenAnotherModuleIsSelected()
{
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(startProgramAndSimulator(sim, program, client, sampleConfiguration(),
                                     {QStringLiteral("--per-module"), QStringLiteral("--delay"), QStringLiteral("400")},
                                     1));
    QVERIFY(selectModule(client, 4));
    QVERIFY(sendCommand(client, QStringLiteral("click ttStdParam/btnRead")));
    // Two rows in, Velk5 is selected.
    QTRY_COMPARE_WITH_TIMEOUT(shown(client, QStringLiteral("ttStdParam/row2/edbxValue")),
                              QString::number(startParameter(0, 4, 2)), kWait);
    const QTime switched = QTime::currentTime();
    QVERIFY(selectModule(client, 5));
    // Row 3's read was on its way then: its answer comes under Velk5.
    const QString row3 = QStringLiteral("unit=4 fn=4 addr=0x2104 count=2");
    QTRY_VERIFY_WITH_TIMEOUT(!sim.requests(row3).isEmpty(), kWait);
    const int readBefore = msBetween(SimProcess::requestTime(sim.requests(row3).constFirst()), switched);
    QVERIFY2(readBefore < 400, qPrintable(QStringLiteral("row 3 was read %1 ms before the switch").arg(readBefore)));

    // The panel's brief words; the log has the whole sentence.
    const QString stopped = QStringLiteral("Read stopped: module changed");
    bool said = false;
    QStringList wrong;
    const bool settled = QTest::qWaitFor(
        [&] {
            for (int n = 1; n <= 5; ++n) {
                const QString text = shown(client, QStringLiteral("ttStdParam/row%1/edbxValue").arg(n));
                if (text == QString::number(startParameter(0, 4, n)))
                    wrong.append(QStringLiteral("row %1 shows Velk4's %2 under Velk5").arg(n).arg(text));
            }
            said = said || shown(client, QStringLiteral("StatusPanel0")) == stopped;
            // Two polls of Velk5: the late answer to Velk4's row came before.
            return said && requestsSince(sim, livePoll(5), switched).size() >= 2;
        },
        kWait);
    wrong.removeDuplicates();
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    QVERIFY2(settled, qPrintable(QStringLiteral("the status said: ") + shown(client, QStringLiteral("StatusPanel0"))));
    // Velk4's rows were read, and no row of Velk5 without being asked.
    QVERIFY(!sim.requests(QStringLiteral("unit=4 fn=4 addr=0x2102 count=2")).isEmpty());
    QVERIFY2(sim.requests(QStringLiteral("unit=5 fn=4 addr=0x21")).isEmpty(),
             qPrintable(sim.requests(QStringLiteral("unit=5 fn=4 addr=0x21")).join(QLatin1Char('\n'))));
    QVERIFY2(program.running(), qPrintable(program.output()));
}

void TestRequestOutcomes::randomUseWritesNothingForeign()
{
    // Three short rounds keep the suite quick. For a longer hunt by hand, run
    // the executable with KORVANE_PATH, KORVANE_SIM_PATH and
    // KORVANE_SAMPLE_CONF set as ctest sets them, and
    //   KORVANE_RANDOM_ROUNDS=50 KORVANE_RANDOM_STEPS=200
    //   QTEST_FUNCTION_TIMEOUT=3600000 tst_requestoutcomes randomUseWritesNothingForeign
    // (ctest stops a test after 300 s). KORVANE_RANDOM_SEED=N with
    // KORVANE_RANDOM_ROUNDS=1 repeats round N alone; KORVANE_RANDOM_TRAIL=1
    // prints what the operator did in every round.
    const int rounds = environmentNumber("KORVANE_RANDOM_ROUNDS", 3);
    const int steps = environmentNumber("KORVANE_RANDOM_STEPS", 60);
    const int firstSeed = environmentNumber("KORVANE_RANDOM_SEED", 1);
    int checked = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto seed = quint32(firstSeed + round);
        SimProcess sim;
        ProgramProcess program;
        AutomationClient client(program.automationSocket());
        // Answers after 20, 60 or 100 ms, by the seed: the steps meet them
        // at other points of their way.
        const int delayMs = 20 + 40 * int(seed % 3);
        QVERIFY(startProgramAndSimulator(sim, program, client, sampleConfiguration(),
                                         {QStringLiteral("--per-module"), QStringLiteral("--delay"),
                                          QString::number(delayMs)},
                                         1));
        RandomOperator user(sim, client, seed);
        user.run(steps);
        QVERIFY2(user.lost().isEmpty(), qPrintable(QStringLiteral("seed %1: %2 after\n%3")
                                                       .arg(seed)
                                                       .arg(user.lost(), user.trail().join(QLatin1Char('\n')))));

        // Back on "Velk Data", polls go only once the queue is empty: after
        // a few, every write the round caused has reached the simulator.
        QString answer;
        const bool shownAgain = QTest::qWaitFor(
            [&] {
                answer = client.command(QStringLiteral("tab PageControl2 2"));
                if (answer.contains(QLatin1String("behind the open window")))
                    client.command(QStringLiteral("click MessageBox/okButton"));
                return answer.startsWith(QLatin1String("ok"));
            },
            kWait);
        QVERIFY2(shownAgain, qPrintable(QStringLiteral("seed %1: tab PageControl2 2 -> %2 (the program %3) after\n%4")
                                            .arg(seed)
                                            .arg(answer, program.running() ? QStringLiteral("runs") : program.output(),
                                                 user.trail().join(QLatin1Char('\n')))));
        const QTime back = QTime::currentTime();
        QTRY_VERIFY_WITH_TIMEOUT(requestsSince(sim, QStringLiteral("unit=255 fn=4 addr=0x33"), back).size() >= 3,
                                 kWait);

        int checkedNow = 0;
        const QStringList broken = foreignWrites(loggedRequests(sim), user.told(), &checkedNow);
        checked += checkedNow;
        qInfo("seed %u: %d register writes checked", seed, checkedNow);
        if (qEnvironmentVariableIsSet("KORVANE_RANDOM_TRAIL"))
            qInfo("%s", qPrintable(user.trail().join(QLatin1Char('\n'))));
        QVERIFY2(broken.isEmpty(),
                 qPrintable(QStringLiteral("seed %1 (KORVANE_RANDOM_SEED=%1 "
                                           "KORVANE_RANDOM_ROUNDS=1 repeats it):\n%2\n"
                                           "what the operator did:\n%3")
                                .arg(seed)
                                .arg(broken.join(QLatin1Char('\n')), user.trail().join(QLatin1Char('\n')))));
        QVERIFY2(program.running(), qPrintable(program.output()));
    }
    // Rounds without a single write would have shown nothing.
    QVERIFY(checked > 0);
}

QTEST_GUILESS_MAIN(TestRequestOutcomes)
#include "tst_requestoutcomes.moc"
