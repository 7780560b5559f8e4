/*
 * Feeds hand-made entries to a TrafficLog and checks the lines in its window, its context menu and
 * the file it records to; the last two tests do the same for the figures in StatisticsPanel.
 * Entries come from entry() and eventEntry() and go in through appendEntry(); shownLines() flushes
 * the log before it reads the text, and fileText() is used only after stopRecording(). Whether
 * polls are wanted and whether a recording runs is followed through the log's signals, so the
 * spies are set up before the calls they watch.
 */
#include "core/bus/paramlogic.h"
#include "core/diag/framedescription.h"
#include "core/link/modbusframe.h"
#include "core/link/requesttags.h"
#include "gui/platform/messagebox.h"
#include "gui/statisticspanel.h"
#include "gui/trafficlog.h"
#include "support/filesizelimit.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestTrafficLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void menuOffersTimeDecodeAndRecording();
    void timeAndDecodeShowEveryLineAgain_data();
    void timeAndDecodeShowEveryLineAgain();
    void pollsAreRecordedOnlyWhenAsked_data();
    void pollsAreRecordedOnlyWhenAsked();
    void recordingFromTheStartTakesWhatIsShown();
    void aFailingFileStopsTheRecordingWithABox();
    void statisticsShowTheFiguresAndReset();
    void milliseconds_data();
    void milliseconds();
};

namespace {
// Request and answer form a pair: both have counter 0x1F and tag 4, and the answer's data 002DC6C2
// is the value 3000002. Decoding an answer needs its request, because a Modbus answer does not
// repeat the address.
const QByteArray kRead = buildRequestFrame(0x1F, RequestTags::FirstSheetTag + 2, 2, paramReadPdu(0x2302));
const QByteArray kAnswer = QByteArray::fromHex("1F0400000007020404002DC6C2");
// A request for five registers from 0x3300; its answer below has 0x0A = 10 data bytes, two for
// each register. fromHex() skips the space in the text.
const QByteArray kPoll = QByteArray::fromHex("2001000000 06FF0433000005");
const QByteArray kPollAnswer = QByteArray::fromHex("20010000000DFF040A000003E8000003840000");

// The text is made as the log expects to receive it, with a prefix for the direction before the
// bytes; the tests repeat these prefixes in their expected lines. Only the poll flag marks an
// entry as a poll, whatever frame it carries, and a received entry should bring its request along.
LogEntry entry(LogEntry::Kind kind, const QByteArray &frame, const QByteArray &request = {}, bool poll = false)
{
    LogEntry e;
    e.atMs = QDateTime::currentMSecsSinceEpoch();
    e.kind = kind;
    e.poll = poll;
    e.frame = frame;
    e.request = request;
    e.text = (kind == LogEntry::Kind::Sent ? QStringLiteral("Tx= ") : QStringLiteral("R<-  ")) + frameHexText(frame);
    return e;
}

// An event has a text but no frame, so there is nothing to decode in it.
LogEntry eventEntry(const QString &text)
{
    LogEntry e;
    e.atMs = QDateTime::currentMSecsSinceEpoch();
    e.kind = LogEntry::Kind::Event;
    e.text = text;
    return e;
}

QStringList shownLines(TrafficLog &log)
{
    // The flush comes first so that entries just appended are in the text when it is read.
    log.flush();
    return log.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A file that cannot be opened gives an empty string, so the comparison that follows fails with
// the expected text in view.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The menu the log pops up, found among the top-level widgets.
QMenu *openMenu(TrafficLog &log)
{
    // Raises the signal directly, which opens the menu without a mouse. The menu stays open, so
    // the caller closes it before asking for another.
    Q_EMIT log.customContextMenuRequested(QPoint(5, 5));
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // A menu closed before goes only later: the one shown is the new one.
        if (auto *menu = qobject_cast<QMenu *>(w);
            menu && menu->objectName() == QLatin1String("TrafficLogMenu") && menu->isVisible())
            return menu;
    }
    return nullptr;
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}
} // namespace

void TestTrafficLog::menuOffersTimeDecodeAndRecording()
{
    TrafficLog log;
    log.show();
    QMenu *menu = openMenu(log);
    QVERIFY(menu);
    // Both off at start: the lines are as they always were until asked.
    for (const QString &text : {QStringLiteral("Show time"), QStringLiteral("Decode")}) {
        QAction *action = actionNamed(menu, text);
        QVERIFY2(action && action->isCheckable() && !action->isChecked(), qPrintable(text));
    }
    QVERIFY(actionNamed(menu, QStringLiteral("Record log\u2026")));
    QVERIFY(!actionNamed(menu, QStringLiteral("Stop recording")));
    QAction *polls = actionNamed(menu, QStringLiteral("Include polls"));
    QVERIFY(polls && polls->isCheckable() && !polls->isChecked());
    QVERIFY(actionNamed(menu, QStringLiteral("Save log as\u2026")));

    // Ticked from the menu, the log follows.
    actionNamed(menu, QStringLiteral("Decode"))->trigger();
    QVERIFY(log.decodes());
    menu->close();

    QTemporaryDir dir;
    QVERIFY(log.startRecording(dir.filePath(QStringLiteral("x.log"))));
    // The menu is opened again because its entries depend on the state: while a recording runs,
    // "Stop recording" takes the place of "Record log", and Decode stays ticked from before.
    menu = openMenu(log);
    QVERIFY(menu);
    QVERIFY(actionNamed(menu, QStringLiteral("Decode"))->isChecked());
    QVERIFY(actionNamed(menu, QStringLiteral("Stop recording")));
    QVERIFY(!actionNamed(menu, QStringLiteral("Record log\u2026")));
    actionNamed(menu, QStringLiteral("Stop recording"))->trigger();
    QVERIFY(!log.isRecording());
    menu->close();
}

void TestTrafficLog::timeAndDecodeShowEveryLineAgain_data()
{
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("decode");
    QTest::newRow("neither") << false << false;
    QTest::newRow("time") << true << false;
    QTest::newRow("decode") << false << true;
    QTest::newRow("both") << true << true;
}

void TestTrafficLog::timeAndDecodeShowEveryLineAgain()
{
    QFETCH(bool, time);
    QFETCH(bool, decode);
    TrafficLog log;
    log.appendEntry(entry(LogEntry::Kind::Sent, kRead));
    log.appendEntry(entry(LogEntry::Kind::Received, kAnswer, kRead));
    log.appendEntry(eventEntry(QStringLiteral("Closed by the gateway")));
    // Kept as the reference for the end of the test. The event's line already carries its time
    // here, although showing times is off.
    const QStringList plain = shownLines(log);
    QCOMPARE(plain.size(), 3);
    QCOMPARE(plain.at(0), QStringLiteral("Tx= ") + frameHexText(kRead));

    // Lines already shown are shown again the new way, and the next ones too.
    log.setShowTime(time);
    log.setDecode(decode);
    log.appendEntry(entry(LogEntry::Kind::Sent, kRead));
    const QStringList lines = shownLines(log);
    const QString readMeaning = describeRequest(kRead, {});
    // Four entries give four lines; with decoding each of the three frames adds a line with its
    // meaning, 4 + 3 = 7, and the event adds none. The order is then request, meaning, answer,
    // meaning, event, request, meaning.
    QCOMPARE(lines.size(), decode ? 7 : 4);
    const QRegularExpression timed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    QCOMPARE(timed.match(lines.at(0)).hasMatch(), time);
    // Only the end is compared, since the time may stand in front of the text.
    QCOMPARE(lines.at(0).endsWith(QStringLiteral("Tx= ") + frameHexText(kRead)), true);
    if (decode) {
        QCOMPARE(lines.at(1).trimmed(), readMeaning);
        QCOMPARE(lines.at(3).trimmed(), describeAnswer(kAnswer, kRead, {}));
        QCOMPARE(lines.at(6).trimmed(), readMeaning);
    }
    // The event carries its time whatever is asked.
    QVERIFY(timed.match(lines.at(decode ? 4 : 2)).hasMatch());

    // Both off again: the lines are the plain ones.
    log.setShowTime(false);
    log.setDecode(false);
    // A fourth entry was added meanwhile, so only the first three lines are compared. They match
    // to the millisecond because each entry keeps the time it was made with.
    QCOMPARE(shownLines(log).mid(0, 3), plain);
}

void TestTrafficLog::pollsAreRecordedOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("includePolls");
    QTest::newRow("without polls") << false;
    QTest::newRow("with polls") << true;
}

void TestTrafficLog::pollsAreRecordedOnlyWhenAsked()
{
    QFETCH(bool, includePolls);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shift.log"));
    TrafficLog log;
    // The signal tells others whether to deliver polls at all. It fires with true when a recording
    // that includes polls starts and with false when that recording stops, so the option alone
    // causes nothing.
    QSignalSpy wanted(&log, &TrafficLog::pollsWanted);
    log.setIncludePolls(includePolls);
    // Nothing is recorded yet: polls are not wanted before a recording.
    QCOMPARE(wanted.size(), 0);
    QVERIFY(log.startRecording(path));
    QCOMPARE(wanted.size(), includePolls ? 1 : 0);
    log.appendEntry(entry(LogEntry::Kind::Sent, kPoll, {}, true));
    log.appendEntry(entry(LogEntry::Kind::Received, kPollAnswer, kPoll, true));
    log.appendEntry(entry(LogEntry::Kind::Sent, kRead));
    // Stops before the file is read, so that the recording is complete on disk.
    log.stopRecording();
    if (includePolls) {
        QCOMPARE(wanted.size(), 2);
        QCOMPARE(wanted.at(1).at(0).toBool(), false);
    }

    const QStringList lines = fileText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    QStringList texts;
    for (const QString &line : lines) {
        // Lines beginning with # are the file's own remarks and have no time, so they are left out
        // of the comparison.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        QVERIFY2(dated.match(line).hasMatch(), qPrintable(line));
        // Date and time take 24 characters: 10 for the date, a space, 12 for the time down to
        // milliseconds and another space.
        texts.append(line.mid(24));
    }
    QStringList expected;
    if (includePolls)
        expected << QStringLiteral("Tx= ") + frameHexText(kPoll) << QStringLiteral("R<-  ") + frameHexText(kPollAnswer);
    expected << QStringLiteral("Tx= ") + frameHexText(kRead);
    QCOMPARE(texts, expected);
    // The window never shows polls.
    QCOMPARE(shownLines(log), QStringList{QStringLiteral("Tx= ") + frameHexText(kRead)});
}

void TestTrafficLog::recordingFromTheStartTakesWhatIsShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));
    TrafficLog log;
    log.appendEntry(eventEntry(QStringLiteral("Connecting to 127.0.0.1 port 502")));
    log.appendEntry(entry(LogEntry::Kind::Sent, kRead));
    // WithShownLines puts the lines already in the window into the file first, so a recording
    // started late still tells how the connection began.
    QVERIFY(log.startRecording(path, TrafficLog::WithShownLines));
    log.appendEntry(eventEntry(QStringLiteral("Connected to 127.0.0.1 port 502")));
    log.stopRecording();
    const QString text = fileText(path);
    // The space in front and the line end behind tie the match to a whole text that follows a
    // time.
    const qsizetype connecting = text.indexOf(QLatin1String(" Connecting to 127.0.0.1 port 502\n"));
    const qsizetype read = text.indexOf(QStringLiteral(" Tx= ") + frameHexText(kRead) + QLatin1Char('\n'));
    const qsizetype connected = text.indexOf(QLatin1String(" Connected to 127.0.0.1 port 502\n"));
    // indexOf() gives -1 for a text not found. As the first position must be above 0 and each next
    // one greater, this single check proves both that all three are present and that they are in
    // order.
    QVERIFY2(connecting > 0 && connecting < read && read < connected, qPrintable(text));
}

void TestTrafficLog::aFailingFileStopsTheRecordingWithABox()
{
    QStringList boxes;
    // Collects the texts instead of opening boxes, which would wait for a click. The handler
    // refers to a local list, so it is taken out again at the end of the test.
    setMessageBoxHandler([&boxes](const MessageBoxRequest &request) { boxes.append(request.text); });
    TrafficLog log;
    QSignalSpy changed(&log, &TrafficLog::recordingChanged);

    // A file that cannot be opened: a box, no recording.
    QVERIFY(!log.startRecording(QStringLiteral("/nonexistent-folder/x.log")));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).contains(QLatin1String("/nonexistent-folder/x.log")), qPrintable(boxes.at(0)));
    // No recording began, so there is no change to announce.
    QCOMPARE(changed.size(), 0);

    // A file that stops taking lines halfway through a shift.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limited.log"));
    log.setIncludePolls(true);
    QSignalSpy wanted(&log, &TrafficLog::pollsWanted);
    QVERIFY(log.startRecording(path));
    QCOMPARE(changed.size(), 1);
    {
        // The limit holds only inside this block, so the wait for the box has to be inside it too:
        // the failed write may be noticed some time after the entry was appended.
        const FileSizeLimit full(path);
        QVERIFY(full.ok());
        log.appendEntry(entry(LogEntry::Kind::Sent, kRead));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 2, 5000);
    }
    QVERIFY2(boxes.at(1).contains(QLatin1String("recording stopped")), qPrintable(boxes.at(1)));
    QVERIFY(!log.isRecording());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    // Polls are no longer asked for.
    QCOMPARE(wanted.size(), 2);
    QCOMPARE(wanted.at(1).at(0).toBool(), false);
    // The log itself goes on.
    QCOMPARE(shownLines(log), QStringList{QStringLiteral("Tx= ") + frameHexText(kRead)});
    setMessageBoxHandler(nullptr);
}

void TestTrafficLog::statisticsShowTheFiguresAndReset()
{
    LinkStatistics stats;
    stats.countConnected();
    // The first connection is not a reconnection, so two connections show as "Reconnects 1".
    stats.countConnected();
    for (int i = 0; i < 7; ++i)
        stats.countRequest();
    // Times are counted in microseconds and shown in milliseconds. With four answers the median is
    // the lower of the two middle ones, 20.1 and not the mean 20.25, and the 95 % figure is the
    // largest, 25.0.
    for (qint64 us : {19800, 20100, 20400, 25000})
        stats.countAnswer(us);
    stats.countException();
    stats.countTimeout();
    StatisticsPanel panel;
    int resets = 0;
    // The panel pulls its figures through the first function and calls the second for a reset.
    // Both refer to stats, which is declared before the panel and so outlives it.
    panel.setSource([&stats] { return stats.snapshot(); },
                    [&stats, &resets] {
                        ++resets;
                        stats.reset();
                    });
    panel.show();
    auto *counts = panel.findChild<QLabel *>(QStringLiteral("lblStatisticsCounts"));
    auto *faults = panel.findChild<QLabel *>(QStringLiteral("lblStatisticsFaults"));
    auto *times = panel.findChild<QLabel *>(QStringLiteral("lblStatisticsTimes"));
    QVERIFY(counts && faults && times);
    QCOMPARE(counts->text(), QStringLiteral("Requests 7   Answers 4"));
    QCOMPARE(faults->text(), QStringLiteral("Exceptions 1   Timeouts 1   Reconnects 1"));
    QCOMPARE(times->text(), QStringLiteral("Response time of the last 4 answers (ms):\n"
                                           "min 19.8   median 20.1   95 % 25.0   max 25.0"));
    // Figures that move are shown within a second, without a click.
    stats.countRequest();
    // The space after the 8 keeps a number such as 80 from matching.
    QTRY_VERIFY_WITH_TIMEOUT(counts->text().startsWith(QLatin1String("Requests 8 ")), 5000);

    panel.findChild<QPushButton *>(QStringLiteral("btnResetStatistics"))->click();
    QCOMPARE(resets, 1);
    // Read without waiting: the click has to refresh the labels itself and not leave that to the
    // next periodic update.
    QCOMPARE(counts->text(), QStringLiteral("Requests 0   Answers 0"));
    QCOMPARE(faults->text(), QStringLiteral("Exceptions 0   Timeouts 0   Reconnects 0"));
    // With no answers there is no smallest or middle time, so each figure becomes a dash; 0.0
    // would look like a measured time.
    QCOMPARE(times->text(), QStringLiteral("Response time of the last 0 answers (ms):\n"
                                           "min \u2013   median \u2013   95 % \u2013   max \u2013"));
}

void TestTrafficLog::milliseconds_data()
{
    QTest::addColumn<qint64>("us"); // -1: none
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(-1) << QStringLiteral("\u2013");
    QTest::newRow("zero") << qint64(0) << "0.0";
    // 20050 microseconds are 20.05 ms, exactly halfway, and go up to 20.1; one microsecond less
    // goes down to 20.0.
    QTest::newRow("rounds half up") << qint64(20050) << "20.1";
    QTest::newRow("rounds down") << qint64(20049) << "20.0";
    QTest::newRow("seconds") << qint64(2500000) << "2500.0";
}

void TestTrafficLog::milliseconds()
{
    QFETCH(qint64, us);
    QFETCH(QString, text);
    // The table cannot easily hold an empty optional, so -1 stands for it there and is turned into
    // nullopt here; a time of 0 stays a real value.
    QCOMPARE(StatisticsPanel::millisecondsText(us < 0 ? std::nullopt : std::optional<qint64>(us)), text);
}

// Creates the QApplication that the widgets need and runs the tests. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTrafficLog)
#include "tst_trafficlog.moc"
