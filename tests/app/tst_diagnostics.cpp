#include "support/programsession.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kWait = 30000;

const QByteArray kConfig = "Sheet Standard\nitem 'Capacity'\nitem 'Resolution'\n";

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A line of the recording: its day and time, then what the log says.
const QRegularExpression kTimed(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) (.*)$"));

struct Recorded
{
    QString at;
    QString text;
};

QList<Recorded> recorded(const QString &path)
{
    QList<Recorded> lines;
    for (const QString &line : fileLines(path)) {
        const QRegularExpressionMatch m = kTimed.match(line);
        if (m.hasMatch())
            lines.append(Recorded{m.captured(1), m.captured(2)});
    }
    return lines;
}

// The number after word in text ("median 20.3" gives 20.3); -1 for none.
double figureAfter(const QString &text, const QString &word)
{
    const QRegularExpression re(QRegularExpression::escape(word) + QStringLiteral(" (-?[0-9.]+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}
} // namespace

// The program as a process of its own against a slow gateway that drops
// the connection every 50 answers and refuses one register, recording its
// log with the polls from the start: what the file and the statistics say.
class TestDiagnostics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordingAndStatisticsOfASlowDroppingGateway();
};

void TestDiagnostics::recordingAndStatisticsOfASlowDroppingGateway()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shift.log"));
    SimProcess sim;
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    program.writeConfig(kConfig);
    QVERIFY(sim.start({QStringLiteral("--verbose"), QStringLiteral("--fixed"), QStringLiteral("--delay"),
                       QStringLiteral("20"), QStringLiteral("--drop-after"), QStringLiteral("50"),
                       QStringLiteral("--exception"), QStringLiteral("0x2102:2")}));
    QVERIFY(program.start(sim.port(), {QStringLiteral("--record-log"), path, QStringLiteral("--record-polls")}));
    QVERIFY(client.connectToProgram());

    // Two drops by the gateway, and the link back after each.
    QTRY_VERIFY_WITH_TIMEOUT(sim.connectionsAccepted() >= 3, kWait);
    // One refused read: the sheet's second row.
    QVERIFY(sendCommand(client, QStringLiteral("click ttStdParam/btnRead")));
    QTRY_VERIFY_WITH_TIMEOUT(!sim.requests(QStringLiteral("fn=4 addr=0x2102 count=2")).isEmpty(), kWait);

    // The statistics, on their page, within a second of showing it.
    QVERIFY(sendCommand(client, QStringLiteral("tab PageControl2 0")));
    QString faults;
    QTRY_VERIFY_WITH_TIMEOUT(
        (faults = client.command(QStringLiteral("text lblStatisticsFaults"))).contains(QLatin1String("Exceptions 1")),
        kWait);
    const QString counts = client.command(QStringLiteral("text lblStatisticsCounts"));
    const QString times = client.command(QStringLiteral("text lblStatisticsTimes"));
    QVERIFY2(figureAfter(faults, QStringLiteral("Reconnects")) >= 2, qPrintable(faults));
    QCOMPARE(figureAfter(faults, QStringLiteral("Timeouts")), 0.0);
    const double requests = figureAfter(counts, QStringLiteral("Requests"));
    const double answers = figureAfter(counts, QStringLiteral("Answers"));
    QVERIFY2(requests >= 100 && answers >= 100 && answers <= requests, qPrintable(counts));
    // Each answer left the gateway 20 ms after its request came.
    const double median = figureAfter(times, QStringLiteral("median"));
    QVERIFY2(median >= 19.5 && median <= 25, qPrintable(times));
    QVERIFY2(figureAfter(times, QStringLiteral("min")) >= 19.5, qPrintable(times));
    QVERIFY2(times.contains(QLatin1String("last 100 answers")), qPrintable(times));

    // Reset starts the counts from zero; the link's history stays.
    QVERIFY(sendCommand(client, QStringLiteral("click gbStatistics/btnResetStatistics")));
    const QString afterReset = client.command(QStringLiteral("text lblStatisticsFaults"));
    QVERIFY2(afterReset.contains(QLatin1String("Exceptions 0")) && afterReset.contains(QLatin1String("Reconnects 0")),
             qPrintable(afterReset));

    QVERIFY(sendCommand(client, QStringLiteral("quit")));
    QTRY_VERIFY_WITH_TIMEOUT(!program.running(), kWait);

    // The recording: the connection's events in order, each with its time,
    // the polls between them, the refusal, and its closing line.
    const QList<Recorded> lines = recorded(path);
    QStringList events;
    QString last;
    int pollsAnswered = 0;
    QList<int> answeredPerConnection;
    bool refusalSeen = false;
    for (const Recorded &line : lines) {
        QVERIFY2(line.at >= last, qPrintable(line.at + QLatin1Char(' ') + line.text));
        last = line.at;
        if (line.text.startsWith(QLatin1String("Connecting to 127.0.0.1 port ")))
            events.append(QStringLiteral("connecting"));
        else if (line.text.startsWith(QLatin1String("Connected to 127.0.0.1 port ")))
            events.append(QStringLiteral("connected"));
        else if (line.text == QLatin1String("Closed by the gateway"))
            events.append(QStringLiteral("closed by the gateway"));
        if (line.text.startsWith(QLatin1String("Connected to")))
            pollsAnswered = 0;
        if (line.text.startsWith(QLatin1String("R<-  ")) && line.text.mid(8, 2) == QLatin1String("01"))
            ++pollsAnswered;
        if (line.text == QLatin1String("Closed by the gateway"))
            answeredPerConnection.append(pollsAnswered);
        if (line.text.startsWith(QLatin1String("Exception: Velk0 0x2102: illegal data address")))
            refusalSeen = true;
    }
    const QStringList cycle{QStringLiteral("connecting"), QStringLiteral("connected"),
                            QStringLiteral("closed by the gateway")};
    QVERIFY2(events.size() >= 6, qPrintable(events.join(QLatin1String(", "))));
    for (int i = 0; i + 3 <= events.size() && i < 6; i += 3)
        QCOMPARE(events.mid(i, 3), cycle);
    // Every answer the gateway gave before it closed is in the file.
    QVERIFY(answeredPerConnection.size() >= 2);
    for (int answered : std::as_const(answeredPerConnection))
        QVERIFY2(answered >= 45 && answered <= 50, qPrintable(QString::number(answered)));
    QVERIFY(refusalSeen);
    const QStringList all = fileLines(path);
    QVERIFY(all.first().startsWith(QLatin1String("# recording started ")));
    QVERIFY(all.last().startsWith(QLatin1String("# recording stopped ")));
}

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
