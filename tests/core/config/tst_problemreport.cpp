/*
 * Checks how a bounded list of problems is collected, ordered and turned into text. Data-driven
 * cases fill a ProblemReport one problem at a time, or in one step from the lines a configuration
 * scan found unused, and then compare the problems shown, the total count and the text. Errors are
 * expected before other problems in whatever order they came, and problems beyond the limit are
 * counted but not shown. The expected values are written for a limit of 20.
 */
#include "core/config/configuration.h"
#include "core/config/problemreport.h"
#include "core/config/unusedlines.h"

#include <QTest>

namespace {
// The scan needs the sheet captions, but no text in these cases holds a sheet header, so they do
// not affect the expected problems.
const QStringList kCaptions{QStringLiteral("Standard"), QStringLiteral("Trigger"), QStringLiteral("Filling"),
                            QStringLiteral("Mass Flow")};

QByteArray remarks(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "Remark " + QByteArray::number(i) + '\n';
    return text;
}

// The expected entry is the message with the line number, then the line itself on a second row,
// indented by four blanks.
QString remarkProblem(int lineNumber, int remark)
{
    return QStringLiteral("Korvane.conf line %1: not a configuration line: the keyword 'Remark' is unknown\n"
                          "    Remark %2")
        .arg(lineNumber)
        .arg(remark);
}
} // namespace

class TestProblemReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void report_data();
    void report();
    void errorsComeFirst_data();
    void errorsComeFirst();
    void unusedLinesOfAFile_data();
    void unusedLinesOfAFile();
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
    // The 21st problem is the first that is only counted: 21 - 20 = 1 more.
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
        // With 100000 problems, the even ones from 22 on are only counted, while the odd ones
        // still go through add() on a full report. Both ways must lead to the same total.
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
    // Any text ends with an empty string, so the case without problems needs its own check that
    // the text is empty.
    if (ending.isEmpty())
        QVERIFY(report.text().isEmpty());
    else
        QVERIFY2(report.text().endsWith(ending), qPrintable(report.text().right(40)));
}

void TestProblemReport::errorsComeFirst_data()
{
    // 'E' adds an error, 'p' another problem; each is named by its kind and
    // its number among those of its kind.
    QTest::addColumn<QString>("added");
    QTest::addColumn<QStringList>("shownFirst");
    QTest::addColumn<QString>("shownLast");
    QTest::addColumn<qint64>("more");
    QTest::newRow("errors before, between and after others")
        << QStringLiteral("EppEp")
        << QStringList{QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("p1"), QStringLiteral("p2"),
                       QStringLiteral("p3")}
        << QStringLiteral("p3") << qint64(0);
    // 26 problems for 20 places: the late error takes the first place, p1 to p19 follow, and p20
    // has to give way. 26 - 20 leaves 6.
    QTest::newRow("an error when the report is full")
        << QString(25, QLatin1Char('p')) + QLatin1Char('E') << QStringList{QStringLiteral("E1"), QStringLiteral("p1")}
        << QStringLiteral("p19") << qint64(6);
    QTest::newRow("the report just full with an error")
        << QString(19, QLatin1Char('p')) + QLatin1Char('E') << QStringList{QStringLiteral("E1"), QStringLiteral("p1")}
        << QStringLiteral("p19") << qint64(0);
    // Errors alone fill the report, so E21 and p1 are the two that are only counted.
    QTest::newRow("more errors than are shown")
        << QString(21, QLatin1Char('E')) + QLatin1Char('p') << QStringList{QStringLiteral("E1"), QStringLiteral("E2")}
        << QStringLiteral("E20") << qint64(2);
}

void TestProblemReport::errorsComeFirst()
{
    QFETCH(QString, added);
    QFETCH(QStringList, shownFirst);
    QFETCH(QString, shownLast);
    QFETCH(qint64, more);
    ProblemReport report;
    int errors = 0;
    int others = 0;
    for (QChar kind : added) {
        if (kind == QLatin1Char('E'))
            report.addError(QStringLiteral("E%1").arg(++errors));
        else
            report.add(QStringLiteral("p%1").arg(++others));
    }
    const QStringList shown = report.shown();
    // mid() stops at the end of a short list, so too few problems fail the comparison instead of
    // reading out of range.
    QCOMPARE(shown.mid(0, shownFirst.size()), shownFirst);
    QCOMPARE(shown.constLast(), shownLast);
    QCOMPARE(report.count(), qint64(added.size()));
    QCOMPARE(report.count() - shown.size(), more);
    // Both sides are booleans: the closing note must be there when something is left out and
    // absent when nothing is.
    QCOMPARE(report.text().endsWith(QStringLiteral("\u2026 and %1 more").arg(more)), more > 0);
}

void TestProblemReport::unusedLinesOfAFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("shownFirst");
    QTest::addColumn<QString>("shownLast");
    QTest::addColumn<qint64>("count");

    const QByteArray section = "[FunctionButtons]\n";
    const QByteArray badWord = "fbutton 1 'Zero' 'Set zero' 'Help.',$0300,DIRECT,NULL\n";
    const QByteArray later = "fbutton 2 'Tare' 'Tare' 'Help.',0301,DIRECT,NULL\n";
    // The message puts a '$' before the register word it quotes, so $0300 in the line becomes
    // '$$0300'.
    const QString error = QStringLiteral("Korvane.conf line %1: '$$0300' is not a valid integer value\n"
                                         "    fbutton 1 'Zero' 'Set zero' 'Help.',$0300,DIRECT,NULL");
    const QString notRead = QStringLiteral(
        "Korvane.conf line %1: not read: the button section is read no further after the error on line %2\n"
        "    fbutton 2 'Tare' 'Tare' 'Help.',0301,DIRECT,NULL");

    // The error switched off every button after it; the remarks change nothing.
    QTest::newRow("conversion error after more remarks than are shown")
        << section + remarks(25) + badWord + later << QStringList{error.arg(27), remarkProblem(2, 0)}
        << remarkProblem(20, 18) << qint64(27);
    QTest::newRow("conversion error among a few remarks")
        << section + remarks(2) + badWord + later + remarks(1)
        << QStringList{error.arg(4), remarkProblem(2, 0), remarkProblem(3, 1), notRead.arg(5).arg(4)}
        << remarkProblem(6, 0) << qint64(5);
    QTest::newRow("remarks alone, in line order")
        << section + remarks(25) << QStringList{remarkProblem(2, 0), remarkProblem(3, 1)} << remarkProblem(21, 19)
        << qint64(25);
}

void TestProblemReport::unusedLinesOfAFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, shownFirst);
    QFETCH(QString, shownLast);
    QFETCH(qint64, count);
    // As start-up lists them: no more than a report shows.
    ProblemReport report;
    report.addUnusedLines(findUnusedLines(splitConfigText(text), kCaptions, ProblemReport::ShownLimit));
    const QStringList shown = report.shown();
    QCOMPARE(shown.mid(0, shownFirst.size()), shownFirst);
    QCOMPARE(shown.constLast(), shownLast);
    QCOMPARE(report.count(), count);
    // The count also covers what the scan left unlisted, so it may exceed the number shown: 27
    // against 20 in the first case.
    QCOMPARE(shown.size(), qMin(count, qint64(ProblemReport::ShownLimit)));
}

void TestProblemReport::shortened_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "abc"
                           << "abc";
    QTest::newRow("exactly the limit") << QString(200, u'x') << QString(200, u'x');
    // The limit applies to the characters kept, and the ellipsis comes on top: a line of 201
    // characters comes out 201 long again.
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
