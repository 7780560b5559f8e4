/*
 * Checks where the program looks for its configuration, which file it takes and what it says when
 * it finds none. The folder list, the choice of file and the message are first tested as functions
 * fed with given paths. Two further tests start an Application whose working folder and XDG
 * variables point into a temporary tree, so the machine's own files play no part. Those settings
 * belong to the whole process, so these tests put the working folder back and unset the variables
 * at their end.
 */
#include "app/application.h"
#include "core/config/configsearch.h"
#include "core/config/configuration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Creates the folders on the way to the file. The result of mkpath() is not needed, as a missing
// folder makes open() fail, and a partial write fails the comparison of sizes.
bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
} // namespace

// Qt Test runs the private slots in the order declared here, and a slot with a _data partner once
// for each row.
class TestConfigSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folders_data();
    void folders();
    void firstPlaceWins_data();
    void firstPlaceWins();
    void startUpReadsTheFileFound();
    void noneFoundNamesEveryPlace();
    void missingMessageOffersTheExample_data();
    void missingMessageOffersTheExample();
    void exampleIsWhereTheInstallPutsIt();
};

// The rule behind the rows: the working folder comes first and is taken as it is, while each
// location gets the program's subfolder appended. The order of the locations is kept.
void TestConfigSearch::folders_data()
{
    QTest::addColumn<QString>("working");
    QTest::addColumn<QStringList>("locations");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("user and system") << "/home/op"
                                     << QStringList{QStringLiteral("/home/op/.config"), QStringLiteral("/etc/xdg")}
                                     << QStringList{QStringLiteral("/home/op"),
                                                    QStringLiteral("/home/op/.config/Korvane"),
                                                    QStringLiteral("/etc/xdg/Korvane")};
    // The slash at the end of the third location must not show up doubled: "/etc/xdg/b/" becomes
    // "/etc/xdg/b" plus the subfolder.
    QTest::newRow("several system folders")
        << "/w" << QStringList{QStringLiteral("/u"), QStringLiteral("/etc/xdg/a"), QStringLiteral("/etc/xdg/b/")}
        << QStringList{QStringLiteral("/w"), QStringLiteral("/u/Korvane"), QStringLiteral("/etc/xdg/a/Korvane"),
                       QStringLiteral("/etc/xdg/b/Korvane")};
    // Started in the configuration folder itself: looked at once.
    QTest::newRow("working folder is the user's")
        << "/home/op/.config/Korvane/" << QStringList{QStringLiteral("/home/op/.config"), QStringLiteral("/etc/xdg")}
        << QStringList{QStringLiteral("/home/op/.config/Korvane"), QStringLiteral("/etc/xdg/Korvane")};
    QTest::newRow("empty location skipped") << "/w" << QStringList{QStringLiteral(""), QStringLiteral("/etc/xdg")}
                                            << QStringList{QStringLiteral("/w"), QStringLiteral("/etc/xdg/Korvane")};
}

void TestConfigSearch::folders()
{
    QFETCH(QString, working);
    QFETCH(QStringList, locations);
    // QTEST compares the result with the column of that name, so "expected" needs no QFETCH.
    QTEST(configSearchFolders(working, locations), "expected");
}

void TestConfigSearch::firstPlaceWins_data()
{
    QTest::addColumn<QStringList>("present"); // of "work", "user", "system"; "work-dir" is a folder
    QTest::addColumn<QString>("chosen");
    QTest::newRow("working folder wins") << QStringList{QStringLiteral("work"), QStringLiteral("user"),
                                                        QStringLiteral("system")}
                                         << "work";
    QTest::newRow("user's when the working folder has none")
        << QStringList{QStringLiteral("user"), QStringLiteral("system")} << "user";
    QTest::newRow("system-wide last") << QStringList{QStringLiteral("system")} << "system";
    QTest::newRow("none") << QStringList() << "";
    // Something of that name that cannot be read is not passed over.
    QTest::newRow("a folder of that name is still found")
        << QStringList{QStringLiteral("work-dir"), QStringLiteral("user")} << "work";
}

// Builds a tree with files in the places the row names, then asks for the first match. The list of
// folders is the same for each row, so only what is present makes the difference.
void TestConfigSearch::firstPlaceWins()
{
    QFETCH(QStringList, present);
    QFETCH(QString, chosen);
    QTemporaryDir root;
    const QStringList places{QStringLiteral("work"), QStringLiteral("user"), QStringLiteral("system")};
    QStringList folders;
    // All three are listed whether they exist or not; the search has to get past folders that were
    // never created.
    for (const QString &place : places)
        folders.append(root.filePath(place));
    for (const QString &p : present) {
        // Makes a directory under the file's own name. The path then exists but cannot be read as
        // a file, and it must still win over the user's file, so that the trouble is not hidden by
        // another configuration.
        if (p == QLatin1String("work-dir"))
            QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("work/Korvane.conf"))));
        else
            QVERIFY(writeFile(root.filePath(p + QStringLiteral("/Korvane.conf")), p.toLatin1()));
    }
    const QString found = findConfigFile(folders, QStringLiteral("Korvane.conf"));
    // The full path is compared, not the contents.
    QCOMPARE(found, chosen.isEmpty() ? QString() : root.filePath(chosen + QStringLiteral("/Korvane.conf")));
}

// Goes through a whole start twice with the same Application. First only the system-wide file
// exists, then the user's is added, and the second start must search anew rather than keep what
// the first one found.
void TestConfigSearch::startUpReadsTheFileFound()
{
    QTemporaryDir root;
    const QString previous = QDir::currentPath();
    // This folder stays empty, so the first place searched has no file and the search must go on
    // to the XDG folders.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("home"))));
    QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("user")).toLocal8Bit());
    // Both variables are set before start(), and both point into the temporary tree. If one were
    // left alone, a real file on the machine could be found instead.
    qputenv("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("system")).toLocal8Bit());
    QVERIFY(writeFile(root.filePath(QStringLiteral("system/Korvane/Korvane.conf")), "Sheet Standard\nitem 'System'\n"));

    Application application;
    QString error;
    QVERIFY2(application.start(&error), qPrintable(error));
    QCOMPARE(application.configuration()->lines(),
             (QStringList{QStringLiteral("Sheet Standard"), QStringLiteral("item 'System'")}));
    // Ends the first run, so that the next start() begins from a stopped program.
    application.stop();

    // The user's own file goes before the machine's.
    QVERIFY(writeFile(root.filePath(QStringLiteral("user/Korvane/Korvane.conf")), "Sheet Trigger\n"));
    QVERIFY2(application.start(&error), qPrintable(error));
    QCOMPARE(application.configuration()->lines(), QStringList{QStringLiteral("Sheet Trigger")});
    application.stop();

    // Leaves the temporary tree before root goes out of scope and deletes it; otherwise the
    // process would be left standing in a removed folder.
    QDir::setCurrent(previous);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
}

// With no file in any place, start() has to fail, leave no configuration behind, and list the
// places in the order they were searched.
void TestConfigSearch::noneFoundNamesEveryPlace()
{
    QTemporaryDir root;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.path()));
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("user")).toLocal8Bit());
    // XDG_CONFIG_DIRS is a list separated by colons, so these two folders must come out as two
    // entries, the third and the fourth.
    qputenv("XDG_CONFIG_DIRS",
            (root.filePath(QStringLiteral("sys1")) + QLatin1Char(':') + root.filePath(QStringLiteral("sys2")))
                .toLocal8Bit());

    Application application;
    QString error;
    QVERIFY(!application.start(&error));
    QVERIFY(!application.running());
    QVERIFY(!application.configuration());
    const QStringList expected{QDir::cleanPath(root.path()), root.filePath(QStringLiteral("user/Korvane")),
                               root.filePath(QStringLiteral("sys1/Korvane")),
                               root.filePath(QStringLiteral("sys2/Korvane"))};
    // Each numbered entry must lie further on in the text than the one before. A missing entry
    // gives -1 from indexOf() and fails the same test, so presence and order are checked together.
    // The number matters: the root path is also the beginning of the other paths, and only "1. "
    // in front singles it out.
    int at = 0;
    for (int i = 0; i < expected.size(); ++i) {
        const QString entry = QStringLiteral("%1. %2").arg(i + 1).arg(expected.at(i));
        const int next = int(error.indexOf(entry));
        QVERIFY2(next > at, qPrintable(error));
        at = next;
    }
    QVERIFY(error.contains(QStringLiteral("Korvane.conf")));
    // And where the example would be, installed or not.
    QVERIFY2(error.contains(installedExampleConfig()), qPrintable(error));

    QDir::setCurrent(previous);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
}

// The rows fix how the folder is written for a shell. The home part appears as a bare ~, because a
// shell does not expand it inside quotes, and the rest is quoted only where its characters call
// for it.
void TestConfigSearch::missingMessageOffersTheExample_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("userFolder"); // "~" stands for the home folder
    QTest::addColumn<QString>("command");    // "EXAMPLE" for the example's path; empty when none is offered

    QTest::newRow("into the user's folder") << true << "~/.config/Korvane"
                                            << "mkdir -p ~/.config/Korvane && cp EXAMPLE ~/.config/Korvane/";
    // The space calls for quotes. The slash given at the end is dropped, and the one in the cp
    // target stands after the closing quote.
    QTest::newRow("user's folder elsewhere") << true << "/srv/op conf/Korvane/"
                                             << "mkdir -p '/srv/op conf/Korvane' && cp EXAMPLE '/srv/op conf/Korvane'/";
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote is
    // added, and the text is opened again. The shell joins 'it', \' and 's/Korvane' into
    // it's/Korvane. The doubled backslash is C++ spelling for one.
    QTest::newRow("quote in the folder's name") << true << "~/it's/Korvane"
                                                << "mkdir -p ~/'it'\\''s/Korvane' && cp EXAMPLE ~/'it'\\''s/Korvane'/";
    QTest::newRow("example not installed") << false << "~/.config/Korvane"
                                           << "";
}

void TestConfigSearch::missingMessageOffersTheExample()
{
    QFETCH(bool, installed);
    QFETCH(QString, userFolder);
    QFETCH(QString, command);

    QTemporaryDir root;
    const QByteArray previousHome = qgetenv("HOME");
    const QString home = root.filePath(QStringLiteral("home"));
    // HOME points into the temporary tree, so the message has to shorten paths against this folder
    // and not the tester's real one.
    qputenv("HOME", home.toLocal8Bit());
    const QString example = root.filePath(QStringLiteral("doc/examples/Korvane.conf"));
    if (installed)
        QVERIFY(writeFile(example, "Sheet Standard\n"));
    // The function gets the full path. For the rows with ~ it must find its own way back to the
    // short form that the expected command shows.
    userFolder.replace(QLatin1Char('~'), home);
    // Neither folder is created: the message only names them.
    const QStringList folders{root.filePath(QStringLiteral("work")), userFolder};

    const QString message = missingConfigMessage(QStringLiteral("Korvane.conf"), folders, userFolder, example);
    // Put back before the comparisons, because a failed one leaves the function at once.
    qputenv("HOME", previousHome);

    // The list in the middle comes from describeSearch(), so this test fixes the sentences around
    // it and not the layout of the list.
    QVERIFY2(message.startsWith(QStringLiteral("Cannot find the configuration file \"Korvane.conf\". It was looked "
                                               "for in these folders, in this order:")
                                + describeSearch(folders) + QStringLiteral("\nThere is no built-in configuration")),
             qPrintable(message));
    if (command.isEmpty()) {
        QVERIFY2(message.endsWith(
                     QStringLiteral(", and the example that comes with the program is missing too (it belongs in %1).")
                         .arg(example)),
                 qPrintable(message));
        // Without an example there is nothing to copy, so no command may be offered.
        QVERIFY(!message.contains(QStringLiteral("cp ")));
    } else {
        // The example on a line of its own, then the command to paste.
        QVERIFY2(message.contains(QStringLiteral("\n  %1\n").arg(example)), qPrintable(message));
        // endsWith() makes the command the last thing in the message, with nothing after it to be
        // copied by mistake. The example's path is put in without quotes, so this expects a
        // temporary folder whose name needs none.
        QVERIFY2(message.endsWith(QStringLiteral("\n  ") + command.replace(QStringLiteral("EXAMPLE"), example)),
                 qPrintable(message));
    }
}

// Only the form of the path is checked, not that the file exists, so the test also passes where
// nothing is installed. The folder is in lower case and the file name has a capital, which matters
// on a case-sensitive file system.
void TestConfigSearch::exampleIsWhereTheInstallPutsIt()
{
    const QString example = installedExampleConfig();
    QVERIFY2(QDir::isAbsolutePath(example), qPrintable(example));
    QVERIFY2(example.endsWith(QStringLiteral("/share/doc/korvane/examples/Korvane.conf")), qPrintable(example));
}

// Unlike tests that launch the program as a process, Application runs inside this one.
QTEST_MAIN(TestConfigSearch)
#include "tst_configsearch.moc"
