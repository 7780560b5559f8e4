/*
 * Checks the decision whether the program can open a window at all, in three stages. First, which
 * platform plugins are asked for by arguments and environment; second, whether those platforms
 * lack a display; third, whether the real program acts on this. The first two are plain table
 * tests of functions that get everything as parameters. The third runs the program against a local
 * TCP server and takes an incoming connection as the sign that it got past the check.
 */
#include "core/settings/addressstore.h"
#include "core/startup/displaycheck.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

class TestDisplayCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requested_data();
    void requested();
    void missing_data();
    void missing();
    void program_data();
    void program();
};

void TestDisplayCheck::requested_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing named") << QStringList{QStringLiteral("korvane")} << QString() << QStringList();
    QTest::newRow("environment") << QStringList{QStringLiteral("korvane")} << "offscreen"
                                 << QStringList{QStringLiteral("offscreen")};
    // The variable may hold several names separated by semicolons, and their order is kept.
    QTest::newRow("environment list") << QStringList{QStringLiteral("korvane")} << "wayland;xcb"
                                      << QStringList{QStringLiteral("wayland"), QStringLiteral("xcb")};
    QTest::newRow("argument wins") << QStringList{QStringLiteral("korvane"), QStringLiteral("-platform"),
                                                  QStringLiteral("vnc")}
                                   << "xcb" << QStringList{QStringLiteral("vnc")};
    QTest::newRow("double dash") << QStringList{QStringLiteral("korvane"), QStringLiteral("--platform"),
                                                QStringLiteral("offscreen")}
                                 << QString() << QStringList{QStringLiteral("offscreen")};
    // The option has no name after it, so it counts as not given and the environment's xcb still
    // applies.
    QTest::newRow("argument without a name") << QStringList{QStringLiteral("korvane"), QStringLiteral("-platform")}
                                             << "xcb" << QStringList{QStringLiteral("xcb")};
}

void TestDisplayCheck::requested()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QTEST(requestedPlatforms(arguments, environment), "expected");
}

// The two flags say which display systems are available. The expected result is true only if none
// of the listed platforms could work; an empty list stands for the default choice, for which
// either display will do.
void TestDisplayCheck::missing_data()
{
    QTest::addColumn<QStringList>("platforms");
    QTest::addColumn<bool>("x11");
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<bool>("expected");
    QTest::newRow("default, nothing") << QStringList() << false << false << true;
    QTest::newRow("default, X11") << QStringList() << true << false << false;
    QTest::newRow("default, Wayland") << QStringList() << false << true << false;
    // Wayland being available does not help, because xcb was asked for by name and needs X11.
    QTest::newRow("xcb without DISPLAY") << QStringList{QStringLiteral("xcb")} << false << true << true;
    // The part after the colon is plugin options and must be dropped before the name is compared.
    QTest::newRow("xcb with options") << QStringList{QStringLiteral("xcb:nograb")} << true << false << false;
    // Variants such as wayland-egl count as Wayland, so an X11 display is not enough.
    QTest::newRow("wayland without it") << QStringList{QStringLiteral("wayland-egl")} << true << false << true;
    // One usable entry is enough: Wayland is absent, but xcb can use the X11 display.
    QTest::newRow("fallback list") << QStringList{QStringLiteral("wayland"), QStringLiteral("xcb")} << true << false
                                   << false;
    QTest::newRow("offscreen needs none") << QStringList{QStringLiteral("offscreen")} << false << false << false;
    QTest::newRow("vnc needs none") << QStringList{QStringLiteral("vnc")} << false << false << false;
    // There is no display for xcb, but linuxfb needs none, so the list as a whole can still work.
    QTest::newRow("framebuffer after xcb")
        << QStringList{QStringLiteral("xcb"), QStringLiteral("linuxfb")} << false << false << false;
}

void TestDisplayCheck::missing()
{
    QFETCH(QStringList, platforms);
    QFETCH(bool, x11);
    QFETCH(bool, wayland);
    QTEST(displayMissing(platforms, x11, wayland), "expected");
}

void TestDisplayCheck::program_data()
{
    QTest::addColumn<QString>("platformVariable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("starts");
    QTest::newRow("X11 without a display") << "xcb" << QStringList() << false;
    QTest::newRow("default without a display") << QString() << QStringList() << false;
    QTest::newRow("offscreen") << "offscreen" << QStringList() << true;
    // The variable alone would fail as in the first row, so this start succeeds only if the
    // argument overrides it in the real program too.
    QTest::newRow("offscreen by argument")
        << "xcb" << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << true;
}

void TestDisplayCheck::program()
{
    QFETCH(QString, platformVariable);
    QFETCH(QStringList, arguments);
    QFETCH(bool, starts);

    // A program that starts connects to the gateway its store names.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("registry")));
    QFile store(dir.filePath(QStringLiteral("registry/local-machine.reg")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    // The address is the local machine, so the connection ends up at the server opened below.
    store.write(AddressStore::storeFileText("127.0.0.1"));
    store.close();
    QFile config(dir.filePath(QStringLiteral("Korvane.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("Sheet Standard\nitem 'Capacity'\n");
    config.close();
    QTcpServer gateway;
    // Port 0 lets the system pick a free port, so parallel test runs do not collide. The server
    // must listen before the program starts, as its port is handed over in the environment.
    QVERIFY(gateway.listen(QHostAddress::LocalHost, 0));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All three are removed first so that nothing from the tester's own session leaks in; only the
    // row's platform is put back.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("KORVANE_REGISTRY_DIR"), dir.filePath(QStringLiteral("registry")));
    env.insert(QStringLiteral("KORVANE_GATEWAY_PORT"), QString::number(gateway.serverPort()));
    // For the default row the variable stays unset, which is not the same as set to an empty text.
    if (!platformVariable.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platformVariable);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(TestPaths::program(), arguments);
    QVERIFY(program.waitForStarted(30000));

    if (starts) {
        // Waits for the connection instead of a fixed time, so a slow machine does not fail the
        // test early.
        QVERIFY2(gateway.waitForNewConnection(60000), program.readAllStandardError().constData());
        QCOMPARE(program.state(), QProcess::Running);
        // The started program would keep running, so it is killed; waiting for its end lets the
        // temporary directory be removed after it is gone.
        program.kill();
        program.waitForFinished(30000);
    } else {
        QVERIFY(program.waitForFinished(60000));
        // The program has to end by itself with a message and a code; an abort inside the toolkit
        // for want of a display would count as a crash here.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("no display found")), qPrintable(err));
    }
}

QTEST_GUILESS_MAIN(TestDisplayCheck)
#include "tst_displaycheck.moc"
