#include "core/trend/trendlogic.h"
#include "core/trend/trendrecorder.h"

#include <sys/resource.h>

#include <csignal>

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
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
    void csvRows_data();
    void csvRows();
    void segments_data();
    void segments();
    void spanAndRange();
    void moduleChangesAreMarked();
    void tenMinutesAtTwentyASecondFit();
    void recorderStopsWhenTheFileFillsUp();
};

void TestTrendLogic::csvRows_data()
{
    QTest::addColumn<TrendSample>("sample");
    QTest::addColumn<QByteArray>("fields"); // the row without its time
    QTest::newRow("values") << value(0, 1000, 900) << QByteArray(",3,1000,900,0103\n");
    QTest::newRow("negative") << value(0, -2, -2147483647 - 1, 63) << QByteArray(",63,-2,-2147483648,0103\n");
    QTest::newRow("no value") << noValue(0, 0) << QByteArray(",0,,,\n");
    TrendSample missing = value(0, 0, 0, 5);
    missing.qualifier = 0x7FFF;
    QTest::newRow("missing module") << missing << QByteArray(",5,0,0,7FFF\n");
}

void TestTrendLogic::csvRows()
{
    QFETCH(TrendSample, sample);
    QFETCH(QByteArray, fields);
    const QDateTime at(QDate(2026, 12, 17), QTime(9, 5, 7, 42));
    sample.time = at.toMSecsSinceEpoch();
    const QByteArray row = csvRow(sample);
    QCOMPARE(row, at.toString(Qt::ISODateWithMs).toLatin1() + fields);
    QVERIFY(row.startsWith("2026-12-17T09:05:07.042"));
    QCOMPARE(csvHeader(), QByteArray("time,module,gross,net,qualifier\n"));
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
    QTest::newRow("polling stopped for a while")
        << QList<TrendSample>{value(1000, 1, 0), value(1050, 2, 0), value(1050 + TrendBuffer::GapMs + 1, 3, 0)}
        << QList<QList<qint32>>{{1, 2}, {3}};
    QTest::newRow("a pause just within the limit")
        << QList<TrendSample>{value(1000, 1, 0), value(1000 + TrendBuffer::GapMs, 2, 0)}
        << QList<QList<qint32>>{{1, 2}};
    QTest::newRow("module changed") << QList<TrendSample>{value(1000, 1, 0, 3), value(1050, 9, 0, 4)}
                                    << QList<QList<qint32>>{{1}, {9}};
    QTest::newRow("only NAN") << QList<TrendSample>{noValue(1000), noValue(1050)} << QList<QList<qint32>>{};
}

void TestTrendLogic::segments()
{
    QFETCH(QList<TrendSample>, samples);
    TrendBuffer buffer;
    for (const TrendSample &s : samples)
        buffer.add(s);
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
    QCOMPARE(runs.first().first(), 1080);
    QCOMPARE(runs.first().last(), 1099);
    const TrendBuffer::Range r = buffer.range(4950, 1000);
    QVERIFY(r.valid);
    QCOMPARE(r.minGross, 1080);
    QCOMPARE(r.maxGross, 1099);
    QCOMPARE(r.minNet, 401);
    QCOMPARE(r.maxNet, 420);
    // Nothing in a span before the first sample.
    QVERIFY(!buffer.range(-100, 50).valid);
    QVERIFY(buffer.segments(-100, 50).isEmpty());
}

void TestTrendLogic::moduleChangesAreMarked()
{
    TrendBuffer buffer;
    buffer.add(value(1000, 1, 0, 3));
    buffer.add(value(1050, 1, 0, 3));
    buffer.add(noValue(1100, 5));
    buffer.add(value(1150, 1, 0, 5));
    buffer.add(value(1200, 1, 0, 6));
    QCOMPARE(buffer.moduleChanges(2000, 5000), (QList<qint64>{1100, 1200}));
    // A change just before the span is not in it; the first sample in it is
    // compared with the one before.
    QCOMPARE(buffer.moduleChanges(2000, 2000 - 1100), (QList<qint64>{1200}));
    QCOMPARE(buffer.currentModule(), 6);
}

void TestTrendLogic::tenMinutesAtTwentyASecondFit()
{
    TrendBuffer buffer;
    const int tenMinutes = 10 * 60 * 20;
    for (int i = 0; i < tenMinutes + 5000; ++i)
        buffer.add(value(qint64(i) * 50, i, 0));
    QCOMPARE(buffer.size(), TrendBuffer::DefaultCapacity);
    const qint64 now = qint64(tenMinutes + 5000 - 1) * 50;
    const QList<QList<qint32>> runs = grossRuns(buffer, now, 10 * 60 * 1000);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().size(), tenMinutes);
    QCOMPARE(runs.first().last(), tenMinutes + 5000 - 1);
}

void TestTrendLogic::recorderStopsWhenTheFileFillsUp()
{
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
    small.rlim_cur = 200;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 50; ++i)
        recorder.add(value(1000 + i, i, i));
    QVERIFY(failed.wait(10000)); // the next flush, within a second
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(failed.size(), 1);
    QVERIFY(!recorder.recording());
    recorder.add(value(5000, 1, 1)); // ignored once stopped
    QCOMPARE(recorder.rows(), 50);
}

QTEST_GUILESS_MAIN(TestTrendLogic)
#include "tst_trendlogic.moc"
