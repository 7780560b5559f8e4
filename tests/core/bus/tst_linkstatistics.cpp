/*
 * Checks a nearest-rank percentile function and the object that counts a link's events. The
 * percentile runs against a table of lists, where -1 stands for an empty result. The two
 * LinkStatistics tests drive a local object through its count calls and read the outcome from
 * snapshots, which have to be taken anew after further events. Between them they pin down the
 * sliding window of samples, the separate event counters and what a reset leaves behind.
 */
#include "core/bus/linkstatistics.h"

#include <QTest>

#include <numeric>

class TestLinkStatistics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void percentile_data();
    void percentile();
    void windowKeepsTheLastAnswers();
    void countsAndReset();
};

namespace {
QList<qint64> oneTo(int n)
{
    // Sized up front, since std::iota only overwrites elements that already exist.
    QList<qint64> values(n);
    std::iota(values.begin(), values.end(), 1);
    return values;
}
} // namespace

void TestLinkStatistics::percentile_data()
{
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<double>("p");
    QTest::addColumn<qint64>("expected"); // -1: none

    QTest::newRow("none") << QList<qint64>() << 50.0 << qint64(-1);
    QTest::newRow("one, median") << QList<qint64>{7} << 50.0 << qint64(7);
    QTest::newRow("one, p95") << QList<qint64>{7} << 95.0 << qint64(7);
    QTest::newRow("1..100 median") << oneTo(100) << 50.0 << qint64(50);
    QTest::newRow("1..100 p95") << oneTo(100) << 95.0 << qint64(95);
    QTest::newRow("1..100 p100") << oneTo(100) << 100.0 << qint64(100);
    // The rank p / 100 * n comes to 0 here; the lowest value is expected, not an empty result.
    QTest::newRow("1..100 p0") << oneTo(100) << 0.0 << qint64(1);
    QTest::newRow("1..20 p95") << oneTo(20) << 95.0 << qint64(19);
    // 95 % of 10 is 9.5, rounded up to rank 10; with the 20 values above it is exactly 19.
    QTest::newRow("1..10 p95") << oneTo(10) << 95.0 << qint64(10);
    // The nearest rank takes a value that occurred, never a mean of two.
    QTest::newRow("even count, median") << QList<qint64>{10, 20, 30, 40} << 50.0 << qint64(20);
    QTest::newRow("unsorted") << QList<qint64>{30, 10, 20} << 50.0 << qint64(20);
    QTest::newRow("one slow answer among 100") << [] {
        QList<qint64> v(99, 20000);
        v.append(900000);
        return v;
    }() << 95.0 << qint64(20000);
    // With 94 fast answers rank 95 is the first slow one; with 99, in the row above, it is still a
    // fast one.
    QTest::newRow("six slow answers among 100") << [] {
        QList<qint64> v(94, 20000);
        v.append(QList<qint64>(6, 900000));
        return v;
    }() << 95.0 << qint64(900000);
}

void TestLinkStatistics::percentile()
{
    QFETCH(QList<qint64>, values);
    QFETCH(double, p);
    QFETCH(qint64, expected);
    const std::optional<qint64> got = nearestRankPercentile(values, p);
    QCOMPARE(got.value_or(-1), expected);
}

void TestLinkStatistics::windowKeepsTheLastAnswers()
{
    LinkStatistics stats;
    LinkStatistics::Snapshot s = stats.snapshot();
    QCOMPARE(s.samples, 0);
    QVERIFY(!s.medianUs && !s.minimumUs && !s.maximumUs && !s.p95Us);

    // 150 answers of 0..149 us, then one that answered no request.
    for (int i = 0; i < 150; ++i)
        stats.countAnswer(i);
    // A negative time raises the answer count to 151 but adds no sample; if stored, it would push
    // 50 out of the window.
    stats.countAnswer(-1);
    s = stats.snapshot();
    QCOMPARE(s.answers, 151);
    QCOMPARE(s.samples, LinkStatistics::WindowSize);
    // The window holds 50 to 149, so rank 50 is 50 + 49 = 99 and rank 95 is 50 + 94 = 144.
    QCOMPARE(s.minimumUs.value_or(-1), 50);
    QCOMPARE(s.maximumUs.value_or(-1), 149);
    QCOMPARE(s.medianUs.value_or(-1), 99);
    QCOMPARE(s.p95Us.value_or(-1), 144);

    // The ring keeps going round: a hundred more of 1000 push all out.
    for (int i = 0; i < LinkStatistics::WindowSize; ++i)
        stats.countAnswer(1000);
    s = stats.snapshot();
    QCOMPARE(s.minimumUs.value_or(-1), 1000);
    QCOMPARE(s.maximumUs.value_or(-1), 1000);
}

void TestLinkStatistics::countsAndReset()
{
    LinkStatistics stats;
    stats.countConnected(); // the first connection is no reconnect
    for (int i = 0; i < 5; ++i)
        stats.countRequest();
    stats.countAnswer(20000);
    stats.countAnswer(21000);
    stats.countException();
    stats.countTimeout();
    // Each connection after the first adds one, which gives the 2 reconnects below.
    stats.countConnected();
    stats.countConnected();
    LinkStatistics::Snapshot s = stats.snapshot();
    QCOMPARE(s.requests, 5);
    QCOMPARE(s.answers, 2);
    QCOMPARE(s.exceptions, 1);
    QCOMPARE(s.timeouts, 1);
    QCOMPARE(s.reconnects, 2);
    QCOMPARE(s.samples, 2);
    QCOMPARE(s.minimumUs.value_or(-1), 20000);
    QCOMPARE(s.maximumUs.value_or(-1), 21000);

    stats.reset();
    s = stats.snapshot();
    QCOMPARE(s.requests + s.answers + s.exceptions + s.timeouts + s.reconnects, 0);
    QCOMPARE(s.samples, 0);
    QVERIFY(!s.medianUs);
    // The link came up before the reset: its next coming up is a reconnect.
    stats.countConnected();
    QCOMPARE(stats.snapshot().reconnects, 1);
}

QTEST_GUILESS_MAIN(TestLinkStatistics)
#include "tst_linkstatistics.moc"
