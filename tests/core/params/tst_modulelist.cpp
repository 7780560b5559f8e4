/*
 * Checks the conversion between a typed list of module numbers, such as "4-10, 12", and a sorted
 * list of integers, in both directions. Tables give accepted texts, refused texts with their exact
 * messages, and the short form written for given modules. The two functions are also tested
 * against each other: text that parses is written out and parsed again, and sets taken from bit
 * patterns must survive the trip through text.
 */
#include "core/bus/modules.h"
#include "core/layout/viewlayout.h"
#include "core/params/modulelist.h"

#include <QTest>

class TestModuleList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void parseError_data();
    void parseError();
    void text_data();
    void text();
    void everyRunReadsBack();
};

// Expected lists are ascending and free of duplicates however the text was ordered, because the
// parser returns a set in sorted form.
void TestModuleList::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("modules");

    QTest::newRow("one") << "7" << QList<int>{7};
    QTest::newRow("first and last") << "0, 63" << QList<int>{0, 63};
    QTest::newRow("range and number") << "4-10, 12" << QList<int>{4, 5, 6, 7, 8, 9, 10, 12};
    QTest::newRow("range of one") << "5-5" << QList<int>{5};
    // Blanks alone separate items, so a comma is optional.
    QTest::newRow("blanks only") << "3 1   2" << QList<int>{1, 2, 3};
    QTest::newRow("commas without blanks") << "3,1,2" << QList<int>{1, 2, 3};
    // Empty items between, before or after commas are skipped, not refused, as long as one number
    // remains.
    QTest::newRow("tabs and stray commas") << " ,\t9,,8 ,\n" << QList<int>{8, 9};
    // A blank normally ends an item, but not next to a dash: "4 - 6" is one range, whichever side
    // the blanks are on.
    QTest::newRow("blanks around the dash") << "4 - 6,10 -11, 20- 21" << QList<int>{4, 5, 6, 10, 11, 20, 21};
    QTest::newRow("duplicates") << "5, 5, 3, 5" << QList<int>{3, 5};
    // 10-20 and 15-25 share 15 to 20, and 12 and 25 are named again; each module still appears
    // once, giving 10 to 25.
    QTest::newRow("overlapping ranges") << "10-20, 15-25, 12, 25" << [] {
        QList<int> m;
        for (int i = 10; i <= 25; ++i)
            m.append(i);
        return m;
    }();
    QTest::newRow("all") << "0-63" << [] {
        QList<int> m;
        for (int i = 0; i < kModuleCount; ++i)
            m.append(i);
        return m;
    }();
    // Numbers are read as decimal in spite of the zeros: 010 is ten, not octal eight.
    QTest::newRow("leading zeros") << "007, 08-010" << QList<int>{7, 8, 9, 10};
}

void TestModuleList::parse()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, modules);

    // A marker value, so that the comparison below can prove that a successful parse leaves the
    // caller's error string alone.
    QString error = QStringLiteral("untouched");
    const std::optional<QVector<int>> parsed = parseModuleList(text, &error);
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(*parsed, modules);
    QCOMPARE(error, QStringLiteral("untouched"));
    // The short form gives the same modules back.
    const std::optional<QVector<int>> again = parseModuleList(moduleListText(*parsed), nullptr);
    QVERIFY(again);
    QCOMPARE(*again, modules);
}

// Messages are compared word for word, so rewording one in the parser means changing it here. Each
// quotes the faulty item as typed, not the whole text.
void TestModuleList::parseError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << ""
                           << "no module is given";
    // Stray separators are tolerated beside a number, but with no number at all the text counts as
    // empty.
    QTest::newRow("separators only") << " , ,\t"
                                     << "no module is given";
    QTest::newRow("word") << "3, all"
                          << "'all' is not a module number or a range such as 4-10";
    QTest::newRow("letter after digit") << "1, 2x, 3"
                                        << "'2x' is not a module number or a range such as 4-10";
    QTest::newRow("negative") << "-3"
                              << "'-3' is not a module number or a range such as 4-10";
    QTest::newRow("signed") << "+3"
                            << "'+3' is not a module number or a range such as 4-10";
    QTest::newRow("hex") << "0x10"
                         << "'0x10' is not a module number or a range such as 4-10";
    QTest::newRow("open range") << "4-"
                                << "'4-' is not a module number or a range such as 4-10";
    // The quoted item keeps the blank after its dash, while the blank before the 4 is dropped as a
    // separator.
    QTest::newRow("open range, blank after") << "1, 4 - , 6"
                                             << "'4 - ' is not a module number or a range such as 4-10";
    QTest::newRow("range of three") << "1-2-3"
                                    << "'1-2-3' is not a module number or a range such as 4-10";
    QTest::newRow("double dash") << "1--3"
                                 << "'1--3' is not a module number or a range such as 4-10";
    QTest::newRow("decimal") << "1.5"
                             << "'1.5' is not a module number or a range such as 4-10";
    // U+0663 is a decimal digit in Unicode but not in ASCII. It is refused, so a digit test that
    // accepts any Unicode digit would break this row.
    QTest::newRow("other digits") << QStringLiteral("\u0663")
                                  << QStringLiteral("'\u0663' is not a module number or a range such as 4-10");
    QTest::newRow("64") << "1, 64"
                        << "'64' is outside the modules 0 to 63";
    QTest::newRow("range past the end") << "60-64"
                                        << "'60-64' is outside the modules 0 to 63";
    // This value does not fit in 64 bits. It must still be reported as out of range, neither
    // wrapping round to a valid module nor being called malformed.
    QTest::newRow("huge") << "99999999999999999999"
                          << "'99999999999999999999' is outside the modules 0 to 63";
    QTest::newRow("backwards") << "2, 10-4"
                               << "'10-4' runs backwards; write 4-10";
    QTest::newRow("backwards by one") << "5-4"
                                      << "'5-4' runs backwards; write 4-5";
    // The quote keeps the typed blanks, but the suggested range is rebuilt from the numbers and
    // has none.
    QTest::newRow("backwards with blanks") << "10 - 4"
                                           << "'10 - 4' runs backwards; write 4-10";
    // The first fault is the one named.
    QTest::newRow("first fault named") << "5-3, x, 70"
                                       << "'5-3' runs backwards; write 3-5";
}

void TestModuleList::parseError()
{
    QFETCH(QString, text);
    QFETCH(QString, error);

    QString message;
    QVERIFY(!parseModuleList(text, &message));
    QCOMPARE(message, error);
    // The message is optional: a null pointer must be accepted on the failing path too.
    QVERIFY(!parseModuleList(text, nullptr));
}

void TestModuleList::text_data()
{
    QTest::addColumn<QList<int>>("modules");
    QTest::addColumn<QString>("text");

    // No modules give an empty text, which the parser refuses, so this one case cannot be read
    // back.
    QTest::newRow("none") << QList<int>() << "";
    QTest::newRow("one") << QList<int>{12} << "12";
    QTest::newRow("run and single") << QList<int>{3, 4, 5, 12} << "3-5, 12";
    // Two neighbours are already written as a range, not as "3, 4".
    QTest::newRow("run of two") << QList<int>{3, 4} << "3-4";
    QTest::newRow("gaps") << QList<int>{0, 2, 4} << "0, 2, 4";
    // The writer sorts and removes duplicates itself, so callers may pass modules in any order:
    // 12, 5, 3, 4, 5, 12 becomes 3-5 and 12.
    QTest::newRow("unsorted with duplicates") << QList<int>{12, 5, 3, 4, 5, 12} << "3-5, 12";
    QTest::newRow("two runs") << QList<int>{1, 2, 3, 7, 8, 9, 10, 63} << "1-3, 7-10, 63";
}

void TestModuleList::text()
{
    QFETCH(QList<int>, modules);
    QFETCH(QString, text);

    QCOMPARE(moduleListText(modules), text);
}

void TestModuleList::everyRunReadsBack()
{
    // Each set of modules a person can choose comes back as it was written;
    // the sets are the 64 bits of a pattern that walks through runs of every
    // length and gaps of every width.
    const quint64 patterns[] = {0,
                                ~quint64(0),
                                0x5555555555555555ull,
                                0x3333333333333333ull,
                                0xF0F0F0F00F0F0F0Full,
                                0x8000000000000001ull,
                                0x0123456789ABCDEFull,
                                0xFEDCBA9876543210ull,
                                0x7FFFFFFFFFFFFFFEull};
    for (const quint64 bits : patterns) {
        QVector<int> modules;
        for (int i = 0; i < kModuleCount; ++i) {
            // The 1 must be 64 bits wide before shifting, as i goes up to 63. Bit i stands for
            // module i, so 0x8000000000000001 selects modules 0 and 63.
            if (bits & (quint64(1) << i))
                modules.append(i);
        }
        const QString text = moduleListText(modules);
        // The all-zero pattern stops here, because parsing its empty text would fail.
        if (modules.isEmpty()) {
            QCOMPARE(text, QString());
            continue;
        }
        const std::optional<QVector<int>> back = parseModuleList(text, nullptr);
        QVERIFY2(back, qPrintable(text));
        QCOMPARE(*back, modules);
        // Neighbouring items never touch: a run is always one item.
        int previousEnd = -2;
        const QStringList items = text.split(QStringLiteral(", "));
        for (const QString &item : items) {
            const QStringList ends = item.split(QLatin1Char('-'));
            QVERIFY2(ends.size() <= 2, qPrintable(text));
            // At least one module must be missing between items. "3-4, 5" would fail, as 5 is not
            // above 4 + 1, while "3-4, 6" passes. This catches a split run, which the read-back
            // comparison alone would accept.
            QVERIFY2(ends.first().toInt() > previousEnd + 1, qPrintable(text));
            // For a single number the first and last parts are the same string, so this works for
            // both kinds of item.
            previousEnd = ends.last().toInt();
        }
    }
}

QTEST_GUILESS_MAIN(TestModuleList)
#include "tst_modulelist.moc"
