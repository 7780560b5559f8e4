/*
 * Checks the text of CSV rows, the buffer that turns samples into lines and extremes, and the
 * recorder that writes rows to a file. The CSV tests switch the time zone of the whole process
 * through useTimeZone, and cleanup puts the former one back, so that no zone leaks into the next
 * row. The buffer tests add samples in order of time, then ask for a window given by its end and
 * its length, both in milliseconds. The last test lowers the file size limit of the process to
 * make a real write fail.
 */
#include "core/trend/trendlogic.h"
#include "core/trend/trendrecorder.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <ctime>
#include <sys/resource.h>

namespace {
// Module 3 and qualifier 0x0103 are what the expected rows show as ",3," and "0103".
TrendSample value(qint64 t, qint32 gross, qint32 net, int module = 3)
{
    TrendSample s;
    s.time = t;
    s.module = module;
    s.hasValue = true;
    s.gross = gross;
    s.net = net;
    s.qualifier = 0x0103;
    return s;
}

// Instants are given in UTC, so they mean the same whichever zone is set when a row is built.
QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

// The process's local time zone, as a recording made there sees it.
void useTimeZone(const QByteArray &zone)
{
    // Changing the variable is not enough: tzset makes the C library read it again. It has to be
    // called before csvRow, which writes local time.
    qputenv("TZ", zone);
    tzset();
}

// Leaves hasValue, the weights and the qualifier at their defaults. Such a sample gives empty CSV
// fields and breaks a line in the plot.
TrendSample noValue(qint64 t, int module = 3)
{
    TrendSample s;
    s.time = t;
    s.module = module;
    return s;
}

// Runs as lists of their gross values, for comparing at a glance.
QList<QList<qint32>> grossRuns(const TrendBuffer &buffer, qint64 now, qint64 span)
{
    QList<QList<qint32>> runs;
    for (const QList<TrendBuffer::Point> &run : buffer.segments(now, span)) {
        // Added before its points, so an empty run would show up as an empty list and not vanish
        // from the comparison.
        runs.append(QList<qint32>());
        for (const TrendBuffer::Point &p : run)
            runs.last().append(p.gross);
    }
    return runs;
}
} // namespace

class TestTrendLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void csvRows_data();
    void csvRows();
    void csvTimeHasItsOffset_data();
    void csvTimeHasItsOffset();
    void csvRowsAcrossAChangeOfClock_data();
    void csvRowsAcrossAChangeOfClock();
    void segments_data();
    void segments();
    void spanAndRange();
    void moduleChangeStartsAnew_data();
    void moduleChangeStartsAnew();
    void tenMinutesAtTwentyASecondFit();
    void recorderStopsWhenTheFileFillsUp();

private:
    // Needed beside m_zone, because qgetenv returns an empty array both for a variable that is not
    // set and for one set to nothing.
    bool m_hadZone = false;
    QByteArray m_zone;
};

void TestTrendLogic::initTestCase()
{
    m_hadZone = qEnvironmentVariableIsSet("TZ");
    m_zone = qgetenv("TZ");
}

// Qt Test calls this after each data row, also after one that failed, so a test may return early
// without leaving its zone behind.
void TestTrendLogic::cleanup()
{
    if (m_hadZone)
        qputenv("TZ", m_zone);
    else
        qunsetenv("TZ");
    tzset();
}

void TestTrendLogic::csvRows_data()
{
    QTest::addColumn<TrendSample>("sample");
    QTest::addColumn<QByteArray>("fields"); // the row without its time
    QTest::newRow("values") << value(0, 1000, 900) << QByteArray(",3,1000,900,0103\n");
    // The least qint32 is written as a difference because 2147483648 without its sign does not fit
    // into an int.
    QTest::newRow("negative") << value(0, -2, -2147483647 - 1, 63) << QByteArray(",63,-2,-2147483648,0103\n");
    // Module 0 is still written, while the weights and the qualifier stay empty. A weight of 0 is
    // written as "0", as the row for the missing module shows.
    QTest::newRow("no value") << noValue(0, 0) << QByteArray(",0,,,\n");
    TrendSample missing = value(0, 0, 0, 5);
    missing.qualifier = 0x7FFF;
    QTest::newRow("missing module") << missing << QByteArray(",5,0,0,7FFF\n");
}

void TestTrendLogic::csvRows()
{
    QFETCH(TrendSample, sample);
    QFETCH(QByteArray, fields);
    useTimeZone("Europe/Berlin");
    // The single-digit hour, minute and second and the 42 ms check the padding with zeros. Berlin
    // is an hour ahead in December, so 08:05 becomes 09:05.
    sample.time = utc(2026, 12, 17, 8, 5, 7, 42).toMSecsSinceEpoch();
    QCOMPARE(csvRow(sample), "2026-12-17T09:05:07.042+01:00" + fields);
    QCOMPARE(csvHeader(), QByteArray("time,module,gross,net,qualifier\n"));
}

// Each row's time is the wall clock where it was recorded with the offset
// then in force, and reads back as the same instant. The expected text is
// written out by hand; the process's zone (the C library's rules) and Qt's
// own time zone data must both give it.
void TestTrendLogic::csvTimeHasItsOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("Berlin, winter") << QByteArray("Europe/Berlin") << utc(2026, 12, 17, 8, 30, 0, 125)
                                    << QByteArray("2026-12-17T09:30:00.125+01:00");
    QTest::newRow("Berlin, summer") << QByteArray("Europe/Berlin") << utc(2026, 7, 1, 7, 30, 0, 125)
                                    << QByteArray("2026-07-01T09:30:00.125+02:00");
    QTest::newRow("UTC is +00:00, not Z")
        << QByteArray("UTC") << utc(2026, 12, 17, 9, 30, 0, 125) << QByteArray("2026-12-17T09:30:00.125+00:00");
    QTest::newRow("London, winter") << QByteArray("Europe/London") << utc(2026, 1, 15, 12, 0)
                                    << QByteArray("2026-01-15T12:00:00.000+00:00");
    QTest::newRow("Sao Paulo") << QByteArray("America/Sao_Paulo") << utc(2026, 12, 17, 12, 30, 0, 125)
                               << QByteArray("2026-12-17T09:30:00.125-03:00");
    // Same zone and same season as the row above, but another offset: it has to come from the
    // rules for that date, not from those of today.
    QTest::newRow("Sao Paulo, summer time of 2018")
        << QByteArray("America/Sao_Paulo") << utc(2018, 1, 15, 11, 30) << QByteArray("2018-01-15T09:30:00.000-02:00");
    QTest::newRow("Kolkata, half an hour")
        << QByteArray("Asia/Kolkata") << utc(2026, 12, 17, 4, 0, 0, 125) << QByteArray("2026-12-17T09:30:00.125+05:30");
    QTest::newRow("Kathmandu, three quarters")
        << QByteArray("Asia/Kathmandu") << utc(2026, 12, 17, 3, 45) << QByteArray("2026-12-17T09:30:00.000+05:45");
    // The offset is -210 minutes, which divides into -3 hours and -30 minutes. The sign belongs in
    // front once, and 13:00 less 3:30 is 09:30.
    QTest::newRow("St. John's, half an hour behind")
        << QByteArray("America/St_Johns") << utc(2026, 12, 17, 13, 0) << QByteArray("2026-12-17T09:30:00.000-03:30");
    QTest::newRow("last millisecond of a year") << QByteArray("Asia/Kolkata") << utc(2026, 12, 31, 18, 29, 59, 999)
                                                << QByteArray("2026-12-31T23:59:59.999+05:30");
    // The local year has changed while UTC still has five and a half hours of the old one left, so
    // the date must be taken after the offset is applied.
    QTest::newRow("first of the next") << QByteArray("Asia/Kolkata") << utc(2026, 12, 31, 18, 30)
                                       << QByteArray("2027-01-01T00:00:00.000+05:30");
    // This instant is -1 ms. It has to be split into second -1 and 999 ms; a division that rounds
    // towards zero would give second 0 and -1 ms.
    QTest::newRow("before 1970") << QByteArray("UTC") << utc(1969, 12, 31, 23, 59, 59, 999)
                                 << QByteArray("1969-12-31T23:59:59.999+00:00");
    // Local mean time, +05:41:16: no ISO 8601 offset says it, so UTC does.
    QTest::newRow("an offset of no whole minutes")
        << QByteArray("Asia/Kathmandu") << utc(1910, 6, 1, 0, 0) << QByteArray("1910-06-01T00:00:00.000+00:00");
}

void TestTrendLogic::csvTimeHasItsOffset()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, at);
    QFETCH(QByteArray, time);
    // The zone data comes from the machine the test runs on. If it lacks the zone, the row fails
    // here with the zone's name.
    const QTimeZone qtZone(zone);
    QVERIFY2(qtZone.isValid(), zone.constData());

    useTimeZone(zone);
    const QByteArray row = csvRow(value(at.toMSecsSinceEpoch(), 1000, 900));
    QCOMPARE(row, time + ",3,1000,900,0103\n");
    QCOMPARE(isoTimeWithOffset(at.toTimeZone(qtZone)), time);

    // Parsing honours the offset in the text, so the instant must come back whatever zone the
    // process is in.
    const QDateTime back = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs);
    QVERIFY(back.isValid());
    QCOMPARE(back.toMSecsSinceEpoch(), at.toMSecsSinceEpoch());
}

// Where the clock is put back an hour repeats; the offset tells the two
// apart, and the rows read back in the order and at the distance they were
// taken.
void TestTrendLogic::csvRowsAcrossAChangeOfClock_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("first");
    // Rows are evenly spaced in real time, and only their wall clock times jump.
    QTest::addColumn<int>("everyMinutes");
    QTest::addColumn<QList<QByteArray>>("times");
    // At 01:00 UTC the clock goes from 03:00 back to 02:00. The rows at 00:00 and 01:00 UTC
    // therefore both say 02:00, the first with +02:00 and the second with +01:00.
    QTest::newRow("Berlin, clock put back")
        << QByteArray("Europe/Berlin") << utc(2026, 10, 25, 0, 0) << 30
        << QList<QByteArray>{"2026-10-25T02:00:00.000+02:00", "2026-10-25T02:30:00.000+02:00",
                             "2026-10-25T02:00:00.000+01:00", "2026-10-25T02:30:00.000+01:00"};
    // 00:30 UTC is 01:30 and 01:00 UTC is already 03:00: the hour from 02:00 does not exist that
    // night.
    QTest::newRow("Berlin, clock put forward")
        << QByteArray("Europe/Berlin") << utc(2026, 3, 29, 0, 30) << 30
        << QList<QByteArray>{"2026-03-29T01:30:00.000+01:00", "2026-03-29T03:00:00.000+02:00",
                             "2026-03-29T03:30:00.000+02:00"};
    // 02:00 UTC would be midnight with the old offset but is 23:00 with the new one, so the date
    // stays at the 17th.
    QTest::newRow("Sao Paulo, summer time ends before midnight")
        << QByteArray("America/Sao_Paulo") << utc(2018, 2, 18, 1, 30) << 30
        << QList<QByteArray>{"2018-02-17T23:30:00.000-02:00", "2018-02-17T23:00:00.000-03:00",
                             "2018-02-17T23:30:00.000-03:00"};
    // The offset changes by 30 minutes here, from +11:00 to +10:30, so 15:00 UTC is 01:30 and not
    // 02:00.
    QTest::newRow("Lord Howe, clock put back half an hour")
        << QByteArray("Australia/Lord_Howe") << utc(2026, 4, 4, 14, 45) << 15
        << QList<QByteArray>{"2026-04-05T01:45:00.000+11:00", "2026-04-05T01:30:00.000+10:30",
                             "2026-04-05T01:45:00.000+10:30"};
}

void TestTrendLogic::csvRowsAcrossAChangeOfClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, first);
    QFETCH(int, everyMinutes);
    QFETCH(QList<QByteArray>, times);
    useTimeZone(zone);
    const qint64 every = qint64(everyMinutes) * 60 * 1000;
    QList<QByteArray> written;
    for (int i = 0; i < times.size(); ++i) {
        const QByteArray row = csvRow(value(first.toMSecsSinceEpoch() + i * every, 1000, 900));
        // Keeps the time alone, which holds no comma itself.
        written.append(row.left(row.indexOf(',')));
    }
    QCOMPARE(written, times);
    for (int i = 1; i < written.size(); ++i) {
        const QDateTime before = QDateTime::fromString(QString::fromLatin1(written.at(i - 1)), Qt::ISODateWithMs);
        const QDateTime after = QDateTime::fromString(QString::fromLatin1(written.at(i)), Qt::ISODateWithMs);
        // Comparing the texts would not do, as the wall clock may run backwards from one row to
        // the next.
        QCOMPARE(after.toMSecsSinceEpoch() - before.toMSecsSinceEpoch(), every);
    }
}

void TestTrendLogic::segments_data()
{
    QTest::addColumn<QList<TrendSample>>("samples");
    QTest::addColumn<QList<QList<qint32>>>("runs");
    QTest::newRow("one run") << QList<TrendSample>{value(1000, 1, 0), value(1050, 2, 0), value(1100, 3, 0)}
                             << QList<QList<qint32>>{{1, 2, 3}};
    QTest::newRow("NAN breaks the line") << QList<TrendSample>{value(1000, 1, 0), noValue(1050), value(1100, 3, 0),
                                                               value(1150, 4, 0)}
                                         << QList<QList<qint32>>{{1}, {3, 4}};
    // A pause of exactly GapMs still joins two points, and one millisecond more starts a new run.
    // This row and the next pin both sides of that limit.
    QTest::newRow("polling stopped for a while")
        << QList<TrendSample>{value(1000, 1, 0), value(1050, 2, 0), value(1050 + TrendBuffer::GapMs + 1, 3, 0)}
        << QList<QList<qint32>>{{1, 2}, {3}};
    QTest::newRow("a pause just within the limit")
        << QList<TrendSample>{value(1000, 1, 0), value(1000 + TrendBuffer::GapMs, 2, 0)}
        << QList<QList<qint32>>{{1, 2}};
    // No run at all is expected, not one empty run.
    QTest::newRow("only NAN") << QList<TrendSample>{noValue(1000), noValue(1050)} << QList<QList<qint32>>{};
}

void TestTrendLogic::segments()
{
    QFETCH(QList<TrendSample>, samples);
    TrendBuffer buffer;
    for (const TrendSample &s : samples)
        buffer.add(s);
    // The window starts at -8000, so no sample here is dropped for its age.
    QTEST(grossRuns(buffer, 2000, 10000), "runs");
}

void TestTrendLogic::spanAndRange()
{
    TrendBuffer buffer;
    for (int i = 0; i < 100; ++i)
        buffer.add(value(i * 50, 1000 + i, 500 - i));
    // The last second: samples after 3950 up to 4950.
    const QList<QList<qint32>> runs = grossRuns(buffer, 4950, 1000);
    QCOMPARE(runs.size(), 1);
    // Sample 79 lies exactly on 3950, the start of the window, and is left out. Sample 80 at 4000
    // is the first inside, which leaves twenty.
    QCOMPARE(runs.first().first(), 1080);
    QCOMPARE(runs.first().last(), 1099);
    const TrendBuffer::Range r = buffer.range(4950, 1000);
    QVERIFY(r.valid);
    QCOMPARE(r.minGross, 1080);
    QCOMPARE(r.maxGross, 1099);
    // Net falls as gross rises, so the newest sample has the least net: 500 - 99 = 401, and 500 -
    // 80 = 420 at the other end.
    QCOMPARE(r.minNet, 401);
    QCOMPARE(r.maxNet, 420);
    // Nothing in a span before the first sample.
    QVERIFY(!buffer.range(-100, 50).valid);
    QVERIFY(buffer.segments(-100, 50).isEmpty());
}

// Lines and extremes are one module's: what came before a change of module
// is gone from both.
void TestTrendLogic::moduleChangeStartsAnew_data()
{
    QTest::addColumn<QList<TrendSample>>("samples");
    QTest::addColumn<int>("module");
    QTest::addColumn<QList<QList<qint32>>>("runs");
    QTest::addColumn<bool>("weighs");
    QTest::addColumn<qint32>("minGross");
    QTest::addColumn<qint32>("maxGross");
    QTest::addColumn<qint32>("minNet");
    QTest::addColumn<qint32>("maxNet");
    QTest::newRow("one module") << QList<TrendSample>{value(1000, 4000, 3700, 3), value(1050, 4100, 3600, 3)} << 3
                                << QList<QList<qint32>>{{4000, 4100}} << true << 4000 << 4100 << 3600 << 3700;
    // The 8000 and 7300 of module 7 would show in the extremes if the change of module removed
    // them from the lines only.
    QTest::newRow("another module") << QList<TrendSample>{value(1000, 8000, 7300, 7), value(1050, 8000, 7300, 7),
                                                          value(1100, 4000, 3700, 3), value(1150, 4100, 3700, 3)}
                                    << 3 << QList<QList<qint32>>{{4000, 4100}} << true << 4000 << 4100 << 3700 << 3700;
    // Coming back to module 7 does not bring its earlier 8000 back.
    QTest::newRow("and back") << QList<TrendSample>{value(1000, 8000, 7300, 7), value(1050, 4000, 3700, 3),
                                                    value(1100, 8100, 7400, 7)}
                              << 7 << QList<QList<qint32>>{{8100}} << true << 8100 << 8100 << 7400 << 7400;
    // The four zeros only fill the columns: the test returns before comparing them when no weights
    // are expected.
    QTest::newRow("to a module without weights") << QList<TrendSample>{value(1000, 8000, 7300, 7), noValue(1050, 3)}
                                                 << 3 << QList<QList<qint32>>{} << false << 0 << 0 << 0 << 0;
}

void TestTrendLogic::moduleChangeStartsAnew()
{
    QFETCH(QList<TrendSample>, samples);
    QFETCH(bool, weighs);
    TrendBuffer buffer;
    for (const TrendSample &s : samples)
        buffer.add(s);
    QTEST(buffer.currentModule(), "module");
    QTEST(grossRuns(buffer, 2000, 10000), "runs");
    const TrendBuffer::Range r = buffer.range(2000, 10000);
    QCOMPARE(r.valid, weighs);
    if (!weighs)
        return;
    QTEST(r.minGross, "minGross");
    QTEST(r.maxGross, "maxGross");
    QTEST(r.minNet, "minNet");
    QTEST(r.maxNet, "maxNet");
}

// Each answer is named after the module selected as it arrives; the first
// after a change may answer the poll of the module before.
void TestTrendLogic::tenMinutesAtTwentyASecondFit()
{
    TrendBuffer buffer;
    // 12000 samples, one each 50 ms. 5000 more are added, so the buffer must have dropped old ones
    // and still hold the full ten minutes.
    const int tenMinutes = 10 * 60 * 20;
    for (int i = 0; i < tenMinutes + 5000; ++i)
        buffer.add(value(qint64(i) * 50, i, 0));
    QCOMPARE(buffer.size(), TrendBuffer::DefaultCapacity);
    // The time of the newest sample, 16999 * 50 = 849950. The window then starts at 249950, the
    // time of sample 4999, which is just outside, so samples 5000 to 16999 remain.
    const qint64 now = qint64(tenMinutes + 5000 - 1) * 50;
    const QList<QList<qint32>> runs = grossRuns(buffer, now, 10 * 60 * 1000);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().size(), tenMinutes);
    QCOMPARE(runs.first().last(), tenMinutes + 5000 - 1);
}

void TestTrendLogic::recorderStopsWhenTheFileFillsUp()
{
    // Declared before the recorder and so destroyed after it: the file's folder outlives its
    // writer.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    TrendRecorder recorder;
    QSignalSpy failed(&recorder, &TrendRecorder::failed);
    QString error;
    QVERIFY2(recorder.start(path, &error), qPrintable(error));

    // Files of this process may grow no further than a few rows: the next
    // write fails as on a full disk, and the signal that would end the
    // process is ignored meanwhile.
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges. With some 40 bytes to a row, 50 rows are far beyond 200 bytes.
    small.rlim_cur = 200;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 50; ++i)
        recorder.add(value(1000 + i, i, i));
    QVERIFY(failed.wait(10000)); // the next flush, within a second
    // The limit goes back before the signal handler does. The other way round, a write in between
    // could end the process.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(failed.size(), 1);
    QVERIFY(!recorder.recording());
    recorder.add(value(5000, 1, 1)); // ignored once stopped
    // Counts the rows handed over before the failure, including those that never reached the file.
    // The one added after it is not counted.
    QCOMPARE(recorder.rows(), 50);
}

QTEST_GUILESS_MAIN(TestTrendLogic)
#include "tst_trendlogic.moc"
