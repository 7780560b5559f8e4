#include "core/config/problemreport.h"

#include <QTest>

class TestProblemReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void report_data();
    void report();
    void shortened_data();
    void shortened();
};

void TestProblemReport::report_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("ending");
    QTest::newRow("none") << 0 << 0 << "";
    QTest::newRow("one") << 1 << 1 << "p1";
    QTest::newRow("at the limit") << 20 << 20 << "p20";
    QTest::newRow("one more") << 21 << 20 << "p20\n\n\u2026 and 1 more";
    QTest::newRow("a hundred thousand") << 100000 << 20 << "p20\n\n\u2026 and 99980 more";
}

void TestProblemReport::report()
{
    QFETCH(int, added);
    QFETCH(int, shown);
    QFETCH(QString, ending);
    ProblemReport report;
    for (int i = 1; i <= added; ++i) {
        if (i % 2 == 0 && report.full())
            report.addUnshown(); // the cheap way counts the same
        else
            report.add(QStringLiteral("p%1").arg(i));
    }
    QCOMPARE(report.count(), qint64(added));
    QCOMPARE(report.isEmpty(), added == 0);
    QCOMPARE(report.shown().size(), shown);
    if (shown)
        QCOMPARE(report.shown().first(), QStringLiteral("p1"));
    if (ending.isEmpty())
        QVERIFY(report.text().isEmpty());
    else
        QVERIFY2(report.text().endsWith(ending), qPrintable(report.text().right(40)));
}

void TestProblemReport::shortened_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "abc"
                           << "abc";
    QTest::newRow("exactly the limit") << QString(200, u'x') << QString(200, u'x');
    QTest::newRow("one over") << QString(201, u'x') << QString(200, u'x') + QChar(0x2026);
    QTest::newRow("a megabyte") << QString(1 << 20, u'y') << QString(200, u'y') + QChar(0x2026);
}

void TestProblemReport::shortened()
{
    QFETCH(QString, line);
    QTEST(ProblemReport::shortened(line), "expected");
}

QTEST_GUILESS_MAIN(TestProblemReport)
#include "tst_problemreport.moc"
