/*
 * Pins the exact text that logTimeText and formatLogEntry give, by comparing them with literal
 * strings row by row. utcMs builds each instant in UTC, and main fixes the local zone before a
 * time is converted, so the expected local times hold on any machine. The format rows share a few
 * entries built from one request frame and one answer frame; their decoded halves come from
 * describeRequest and describeAnswer. Those rows therefore check where the meaning is placed and
 * how far it is indented, not how it is worded.
 */
#include "core/bus/paramlogic.h"
#include "core/diag/framedescription.h"
#include "core/diag/logformat.h"
#include "core/link/modbusframe.h"
#include "core/link/requesttags.h"

#include <QDateTime>
#include <QTest>

class TestLogFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void timeText_data();
    void timeText();
    void format_data();
    void format();
};

namespace {
// Takes UTC parts, with month and day counted from 1, so the zone set in main affects only the
// result under test and not its input.
qint64 utcMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}
} // namespace

void TestLogFormat::timeText_data()
{
    // Local time of a zone with daylight-saving time, set in main.
    QTest::addColumn<qint64>("atMs");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("withDate");

    // Standard time is one hour ahead of UTC, so 08:30 becomes 09:30; the summer row below is two
    // hours ahead, 08:00 to 10:00.
    QTest::newRow("winter") << utcMs(2026, 12, 17, 8, 30, 0, 125) << "09:30:00.125"
                            << "2026-12-17 09:30:00.125";
    QTest::newRow("summer") << utcMs(2026, 7, 1, 8, 0, 0, 0) << "10:00:00.000"
                            << "2026-07-01 10:00:00.000";
    // 23:30 UTC plus one hour crosses midnight, so the day, month and year must all come from
    // local time.
    QTest::newRow("past local midnight") << utcMs(2026, 12, 31, 23, 30, 0, 999) << "00:30:00.999"
                                         << "2027-01-01 00:30:00.999";
    // One millisecond apart in UTC, this row and the next are an hour and a millisecond apart in
    // local text: 01:59:59.999 is followed by 03:00:00.000.
    QTest::newRow("last ms before the clocks go forward") << utcMs(2026, 3, 29, 0, 59, 59, 999) << "01:59:59.999"
                                                          << "2026-03-29 01:59:59.999";
    QTest::newRow("first ms after") << utcMs(2026, 3, 29, 1, 0, 0, 0) << "03:00:00.000"
                                    << "2026-03-29 03:00:00.000";
    // 00:30 UTC plus two hours and 01:30 UTC plus one hour both read 02:30, so the text alone
    // cannot tell these two instants apart.
    QTest::newRow("clocks go back, first 02:30") << utcMs(2026, 10, 25, 0, 30, 0, 0) << "02:30:00.000"
                                                 << "2026-10-25 02:30:00.000";
    QTest::newRow("clocks go back, second 02:30") << utcMs(2026, 10, 25, 1, 30, 0, 0) << "02:30:00.000"
                                                  << "2026-10-25 02:30:00.000";
    // Zero is a real time here and must not be taken for an unset one.
    QTest::newRow("epoch") << qint64(0) << "01:00:00.000"
                           << "1970-01-01 01:00:00.000";
}

void TestLogFormat::timeText()
{
    QFETCH(qint64, atMs);
    QFETCH(QString, time);
    QFETCH(QString, withDate);
    QCOMPARE(logTimeText(atMs), time);
    QCOMPARE(logTimeText(atMs, true), withDate);
    // The same minute again, from the kept offset, and the one before.
    QCOMPARE(logTimeText(atMs), time);
    // Going back a minute must not reuse an offset that no longer holds. In the row "first ms
    // after" this is 00:59:00 UTC, still winter time, so 01:59:00 is right and the summer offset
    // would give 02:59:00. In the epoch row the value is negative. Qt supplies the expected text,
    // as the table has no column for it.
    QCOMPARE(logTimeText(atMs - 60000, true),
             QDateTime::fromMSecsSinceEpoch(atMs - 60000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

void TestLogFormat::format_data()
{
    QTest::addColumn<LogEntry>("entry");
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("decode");
    QTest::addColumn<QString>("expected");

    const qint64 at = utcMs(2026, 12, 17, 8, 30, 0, 125); // 09:30:00.125 here
    const QByteArray read = buildRequestFrame(0x1F, RequestTags::FirstSheetTag + 2, 2, paramReadPdu(0x2302));
    // A Modbus TCP answer: the length field of 7 covers the unit, the function, the byte count and
    // four data bytes.
    const QByteArray answer = QByteArray::fromHex("1F0400000007020404002DC6C2");
    const ParameterList none;
    // Described with an empty parameter list, the same as format() passes, so both sides of the
    // comparison decode alike.
    const QString readMeaning = describeRequest(read, none);
    const QString answerMeaning = describeAnswer(answer, read, none);

    LogEntry sent;
    sent.atMs = at;
    sent.kind = LogEntry::Kind::Sent;
    sent.text = QStringLiteral("Tx= ") + frameHexText(read);
    sent.frame = read;
    LogEntry received;
    received.atMs = at;
    received.kind = LogEntry::Kind::Received;
    received.text = QStringLiteral("R<-  ") + frameHexText(answer);
    received.frame = answer;
    // A Modbus read answer holds data but not the register it was read from, so the entry carries
    // its request for the decoding.
    received.request = read;
    LogEntry event;
    event.atMs = at;
    event.kind = LogEntry::Kind::Event;
    event.text = QStringLiteral("Closed by the gateway");
    LogEntry note;
    note.atMs = at;
    note.kind = LogEntry::Kind::Note;
    note.text = QStringLiteral("Dropped: ") + frameHexText(read);
    note.frame = read;
    LogEntry plainNote = note;
    plainNote.text = QStringLiteral("Exception: Velk2 0x2302: illegal data address (exception 2)");
    // The copy took the frame over from note; it has to be emptied for this entry to stand for a
    // note with nothing to decode.
    plainNote.frame.clear();

    // Off, a line is the text the log always showed.
    QTest::newRow("sent, plain") << sent << false << false << false << sent.text;
    QTest::newRow("sent, time") << sent << true << false << false << QStringLiteral("09:30:00.125 ") + sent.text;
    QTest::newRow("sent, decoded") << sent << false << false << true
                                   << sent.text + QStringLiteral("\n     ") + readMeaning;
    // The meaning lines up under the frame text: 13 characters for "09:30:00.125 " and the fixed 5
    // of the untimed rows.
    QTest::newRow("sent, time and decoded") << sent << true << false << true
                                            << QStringLiteral("09:30:00.125 ") + sent.text + QStringLiteral("\n")
                                                   + QString(13 + 5, QLatin1Char(' ')) + readMeaning;
    QTest::newRow("received, decoded with its request")
        << received << false << false << true << received.text + QStringLiteral("\n     ") + answerMeaning;
    // With the date the prefix is 24 characters, "2026-12-17 09:30:00.125 ", so the indent grows
    // to 29.
    QTest::newRow("received, file") << received << true << true << true
                                    << QStringLiteral("2026-12-17 09:30:00.125 ") + received.text + QStringLiteral("\n")
                                           + QString(24 + 5, QLatin1Char(' ')) + answerMeaning;
    // An event says when, asked or not.
    QTest::newRow("event, plain") << event << false << false << false << "09:30:00.125 Closed by the gateway";
    QTest::newRow("event, decoded") << event << true << false << true << "09:30:00.125 Closed by the gateway";
    QTest::newRow("note with its frame, decoded")
        << note << false << false << true << note.text + QStringLiteral("\n     ") + readMeaning;
    // With no frame, decoding adds nothing, not even a line end or an indent.
    QTest::newRow("note without a frame, decoded") << plainNote << false << false << true << plainNote.text;
}

void TestLogFormat::format()
{
    QFETCH(LogEntry, entry);
    QFETCH(bool, time);
    QFETCH(bool, date);
    QFETCH(bool, decode);
    QFETCH(QString, expected);
    LogFormat format;
    format.time = time;
    format.date = date;
    format.decode = decode;
    QCOMPARE(formatLogEntry(entry, format, {}), expected);
}

// Written out rather than left to a QTest macro, so that the zone is in the environment before the
// application object exists. The sign in such a zone text is reversed: CET-1 is one hour ahead of
// UTC.
int main(int argc, char **argv)
{
    // Central European time, with its changes on the last Sundays of March
    // and October, whatever zone the machine is in.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    QCoreApplication app(argc, argv);
    TestLogFormat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logformat.moc"
