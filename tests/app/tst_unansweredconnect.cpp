#include "support/automationclient.h"
#include "support/programprocess.h"
#include "support/unansweredlistener.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kWait = 30000;
// The connection attempt's own timeout, as the operator is to see it.
constexpr int kConnectTimeoutMs = 5000;
const QString kNoAnswer = QStringLiteral("ConnectError(10060) no answer to the connection request");

struct Recorded
{
    QDateTime at;
    QString text;
};

// The lines of the program's log recording, each with its time.
QList<Recorded> recorded(const QString &path)
{
    static const QRegularExpression timed(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) (.*)$"));
    QList<Recorded> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : all) {
        const QRegularExpressionMatch m = timed.match(line);
        if (m.hasMatch())
            lines.append(Recorded{QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                  m.captured(2)});
    }
    return lines;
}

int countStarting(const QList<Recorded> &lines, const QString &start)
{
    int n = 0;
    for (const Recorded &line : lines)
        n += line.text.startsWith(start) ? 1 : 0;
    return n;
}
} // namespace

// The program as a process of its own, with its real timers and pauses,
// pointed at a gateway whose connection requests are dropped on the way:
// what its status panel and its log say, and when.
class TestUnansweredConnect : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saidWithinSecondsAndOncePerSeries();
};

void TestUnansweredConnect::saidWithinSecondsAndOncePerSeries()
{
    UnansweredListener gateway;
    QVERIFY2(gateway.start(), "a full listen queue does not drop connection requests here");
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("link.log"));
    ProgramProcess program;
    AutomationClient client(program.automationSocket());
    QVERIFY(program.start(gateway.port(), {QStringLiteral("--record-log"), log}));
    QVERIFY2(client.connectToProgram(), qPrintable(program.output()));
    const QString port = QString::number(gateway.port());
    const QString connecting = QStringLiteral("Connecting to 127.0.0.1 port ") + port;
    const QString status = QStringLiteral("text StatusPanel0");

    // The status panel says it, a few seconds after the attempt began.
    QTRY_COMPARE_WITH_TIMEOUT(client.command(status), QStringLiteral("ok ") + kNoAnswer, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(countStarting(recorded(log), QStringLiteral("Error: ")) == 1, kWait);
    const QList<Recorded> lines = recorded(log);
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(0).text, connecting);
    QCOMPARE(lines.at(1).text, QStringLiteral("Error: ") + kNoAnswer);
    const qint64 saidAfter = lines.at(0).at.msecsTo(lines.at(1).at);
    qInfo("unanswered connection request said %lld ms after the attempt began", saidAfter);
    QVERIFY2(saidAfter <= 8000, qPrintable(QString::number(saidAfter)));

    // The next attempt ends the same way; meanwhile the watchdog's rounds
    // (51 ticks, about 2.6 s) pass more than twice. Neither says anything
    // new: the panel keeps the reason, the log has it once.
    QElapsedTimer series;
    series.start();
    QSet<QString> shown;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            shown.insert(client.command(status));
            return series.elapsed() > kConnectTimeoutMs + 3000 || shown.size() > 1
                   || countStarting(recorded(log), QStringLiteral("Connecting to")) > 1;
        }(),
        kWait);
    QCOMPARE(shown, QSet<QString>{QStringLiteral("ok ") + kNoAnswer});
    QCOMPARE(countStarting(recorded(log), QStringLiteral("Connecting to")), 1);

    // The gateway answers again: the series ends, and how long it was is said.
    gateway.open();
    const QString connected = QStringLiteral("Connected to 127.0.0.1 port ") + port;
    QTRY_VERIFY_WITH_TIMEOUT(countStarting(recorded(log), connected) == 1, kWait);
    // Up to the connection; what the program makes of a gateway that then
    // answers no poll is another story.
    QStringList texts;
    for (const Recorded &line : recorded(log)) {
        texts.append(line.text);
        if (line.text == connected)
            break;
    }
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts.at(0), connecting);
    QCOMPARE(texts.at(1), QStringLiteral("Error: ") + kNoAnswer);
    QVERIFY2(texts.at(2).contains(QRegularExpression(QStringLiteral("^The same error \\d+ more time\\(s\\)$"))),
             qPrintable(texts.at(2)));
    QVERIFY2(program.running(), qPrintable(program.output()));
}

QTEST_GUILESS_MAIN(TestUnansweredConnect)
#include "tst_unansweredconnect.moc"
