/*
 * Checks how the bytes of a configuration file become lines of text, and how those lines are
 * loaded and searched. The split and decode tests pass byte arrays straight to free functions, the
 * load tests read real files from a temporary folder through Configuration, and the header test
 * fills the object with setLines, so it needs no disk. Tests that need a Configuration build their
 * own, so no lines carry over from one test to the next.
 */
#include "core/config/configuration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestConfiguration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots through the meta-object and pairs them by name alone: split_data
    // fills the table and split then runs once per row. Renaming only one of a pair leaves QFETCH
    // without its columns.
    void split_data();
    void split();
    void decode_data();
    void decode();
    void loadReadsLinesAsStored();
    void loadFailure_data();
    void loadFailure();
    void loadFailureDropsEarlierLines();
    void indexOfHeader_data();
    void indexOfHeader();
};

// CR LF, a lone LF and a lone CR each close a line. A line end at the very end of the bytes opens
// no further line.
void TestConfiguration::split_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("one line without end") << QByteArray("a") << QStringList{QStringLiteral("a")};
    QTest::newRow("final CR LF adds no line") << QByteArray("a\r\n") << QStringList{QStringLiteral("a")};
    QTest::newRow("final lone LF adds no line") << QByteArray("a\n") << QStringList{QStringLiteral("a")};
    QTest::newRow("final lone CR adds no line") << QByteArray("a\r") << QStringList{QStringLiteral("a")};
    // The pair closes one empty line, so the result holds one empty string, whereas zero bytes
    // give an empty list.
    QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{QStringLiteral("")};
    QTest::newRow("empty last line kept")
        << QByteArray("a\r\n\r\n") << QStringList{QStringLiteral("a"), QStringLiteral("")};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc")
                           << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("lone LF") << QByteArray("a\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // Only CR followed by LF counts as one end. Here LF closes "a", CR closes an empty line, and
    // "b" is the third.
    QTest::newRow("LF CR is two line ends")
        << QByteArray("a\n\rb") << QStringList{QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b")};
    QTest::newRow("LF LF") << QByteArray("a\n\nb")
                           << QStringList{QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b")};
    // The first CR stands alone and closes "a"; the second joins the LF and closes an empty line.
    // That makes three lines, not four.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb")
                              << QStringList{QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b")};
    QTest::newRow("mixed ends") << QByteArray("a\nb\r\nc\rd")
                                << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                               QStringLiteral("d")};
    QTest::newRow("blanks kept") << QByteArray("  x \t\r\n ")
                                 << QStringList{QStringLiteral("  x \t"), QStringLiteral(" ")};
    // The length is passed because QByteArray would otherwise stop at the NUL and the row would
    // lose the bytes behind it. The unfinished "b" still counts as a line.
    QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd", 10)
                                       << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("NUL first") << QByteArray("\0a\r\n", 4) << QStringList();
    // Nothing stands between the LF and the NUL, so no empty line is added, just as at the real
    // end of a file.
    QTest::newRow("NUL after line end") << QByteArray("a\n\0b", 4) << QStringList{QStringLiteral("a")};
    QTest::newRow("byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBFSheet Standard\r\nitem 'A'")
        << QStringList{QStringLiteral("Sheet Standard"), QStringLiteral("item 'A'")};
}

// The whole text gets one encoding: UTF-8 if every byte fits it, otherwise Windows-1252.
void TestConfiguration::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ASCII") << QByteArray("item 'Tare'") << QStringLiteral("item 'Tare'");
    // Latin-1 would turn 0x80, 0x93, 0x94 and 0x96 into control characters, so this row tells the
    // two code pages apart.
    QTest::newRow("Windows-1252 euro, dash, quotes")
        << QByteArray("item '\x80 5 \x96 \x93x\x94'") << QStringLiteral("item '\u20AC 5 \u2013 \u201Cx\u201D'");
    // The literal is split because a hex escape takes in every hex digit that follows: joined up,
    // the "e" would become part of \xdf.
    QTest::newRow("Windows-1252 letters above 0x9F") << QByteArray("Gr\xf6\xdf"
                                                                   "e\xff")
                                                     << QStringLiteral("Gr\u00F6\u00DFe\u00FF");
    QTest::newRow("undefined Windows-1252 bytes keep their number")
        << QByteArray("a\x81\x8d\x8f\x90\x9d") << QStringLiteral("a\u0081\u008D\u008F\u0090\u009D");
    QTest::newRow("UTF-8 text") << QByteArray("item 'Gr\xc3\xb6\xc3\x9f"
                                              "e \xe2\x82\xac'")
                                << QStringLiteral("item 'Gr\u00F6\u00DFe \u20AC'");
    // One byte that UTF-8 cannot hold: the file is 8-bit text throughout.
    QTest::newRow("almost UTF-8") << QByteArray("\xc3\xb6 \xe9") << QStringLiteral("\u00C3\u00B6 \u00E9");
    QTest::newRow("byte-order mark then text")
        << QByteArray("\xEF\xBB\xBFSheet Standard") << QStringLiteral("Sheet Standard");
    // The mark is dropped but does not force UTF-8. The 0x80 left behind is not valid UTF-8 on its
    // own, so it is read as the euro sign.
    QTest::newRow("byte-order mark in 8-bit text")
        << QByteArray("\xEF\xBB\xBFitem '\x80'") << QStringLiteral("item '\u20AC'");
    QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << QString();
    QTest::newRow("mark not at the start is text") << QByteArray("a\xEF\xBB\xBF") << QStringLiteral("a\uFEFF");
    QTest::newRow("NUL ends the text") << QByteArray("\x80\0\xc3", 3) << QStringLiteral("\u20AC");
}

void TestConfiguration::decode()
{
    QFETCH(QByteArray, bytes);
    // QTEST fetches the "expected" column itself, so only the input needs QFETCH.
    QTEST(decodeConfigText(bytes), "expected");
}

void TestConfiguration::split()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);

    QCOMPARE(splitConfigText(bytes), expected);
}

void TestConfiguration::loadReadsLinesAsStored()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(Configuration::FileName));
    QFile file(path);
    // Without the Text flag the bytes reach the disk unchanged; with it, Windows would write each
    // \n as \r\n.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The 0xE9 before a quote is not valid UTF-8, so the file is read as Windows-1252. Its five
    // line ends give five lines, the fourth of them empty.
    file.write(QByteArray("Sheet Standard\r\nitem 'A' \nitem '\xe9'\r\n\r\n[FunctionButtons]\r\n"));
    // Closing flushes the buffered bytes, so load sees the complete file.
    file.close();

    Configuration conf;
    QString error;
    QVERIFY2(conf.load(path, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    const QStringList expected{QStringLiteral("Sheet Standard"), QStringLiteral("item 'A' "),
                               QStringLiteral("item '") + QChar(0xE9) + u'\'', QStringLiteral(""),
                               QStringLiteral("[FunctionButtons]")};
    QCOMPARE(conf.lines(), expected);
    QCOMPARE(conf.count(), 5);
    QCOMPARE(conf.line(1), QStringLiteral("item 'A' "));
}

void TestConfiguration::loadFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("makeFolder");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "absent.conf" << false << "does not exist";
    QTest::newRow("folder") << "folder.conf" << true << "folder";
}

void TestConfiguration::loadFailure()
{
    QFETCH(QString, name);
    QFETCH(bool, makeFolder);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder row puts a directory at the path, so the name exists but cannot be read as a
    // file.
    if (makeFolder)
        QVERIFY(QDir(dir.path()).mkdir(name));

    // A relative path must still be reported with its absolute form.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    Configuration conf;
    QString error;
    const bool loaded = conf.load(name, &error);
    // The old directory is restored before the result is checked, because a failing QVERIFY
    // returns at once and would leave later tests running in the temporary folder.
    QVERIFY(QDir::setCurrent(previous));

    QVERIFY(!loaded);
    const QString absolute = QDir(dir.path()).absoluteFilePath(name);
    QVERIFY2(error.contains(absolute), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(conf.lines().isEmpty());
}

void TestConfiguration::loadFailureDropsEarlierLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("first.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x\n");
    file.close();

    // One object is used for all three loads: the first fills it with "x", and the failed second
    // must leave it empty rather than holding the old line.
    Configuration conf;
    QString error;
    QVERIFY(conf.load(path, &error));
    QCOMPARE(conf.lines(), QStringList{QStringLiteral("x")});
    QVERIFY(!conf.load(dir.filePath(QStringLiteral("second.conf")), &error));
    QVERIFY(conf.lines().isEmpty());
    // The error pointer is optional.
    QVERIFY(!conf.load(dir.filePath(QStringLiteral("second.conf")), nullptr));
}

void TestConfiguration::indexOfHeader_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("expected");

    const QStringList lines{
        QStringLiteral("item 'x'"),        QStringLiteral("Sheet Standard"),   QStringLiteral(""),
        QStringLiteral("sheet mass flow"), QStringLiteral("SHEET STANDARD"),   QStringLiteral(" Sheet Trigger"),
        QStringLiteral("Sheet Filling "),  QStringLiteral("[functionbuttons]")};
    QTest::newRow("exact") << lines << "Sheet Standard" << 1;
    QTest::newRow("first of two, other case") << lines << "SHEET standard" << 1;
    QTest::newRow("line in lower case") << lines << "Sheet Mass Flow" << 3;
    QTest::newRow("leading blank in line") << lines << "Sheet Trigger" << -1;
    QTest::newRow("trailing blank in line") << lines << "Sheet Filling" << -1;
    QTest::newRow("part of a line") << lines << "Sheet" << -1;
    QTest::newRow("bracket header") << lines << "[FunctionButtons]" << 7;
    QTest::newRow("empty header matches empty line") << lines << "" << 2;
    QTest::newRow("no lines") << QStringList() << "Sheet Standard" << -1;
}

void TestConfiguration::indexOfHeader()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, header);
    QFETCH(int, expected);

    Configuration conf;
    conf.setLines(lines);
    QCOMPARE(conf.indexOfHeader(header), expected);
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
