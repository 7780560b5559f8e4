#include "platform/registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using platform::Registry;

class TestRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void textRoundTripsThroughTheFile_data();
    void textRoundTripsThroughTheFile();
    void missingValueReadsEmpty();
    void valueThatIsNotTextIsAnError();
    void keysIgnoreCaseAndSurroundingBackslashes();
    void openReadOnlyNeedsAnExistingKeyAndRefusesWrites();
    void deleteKeyTakesSubkeys();
    void rootsAreSeparateFilesInTheStoreDirectory();

private:
    // Owns the current store directory; replacing the pointer deletes the previous directory with
    // its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Must be set before a test constructs its first Registry, because the tests expect the store
    // under this path.
    qputenv("KORVANE_REGISTRY_DIR", m_dir->path().toLocal8Bit());
}

void TestRegistry::textRoundTripsThroughTheFile_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("address") << QStringLiteral("192.168.0.10");
    QTest::newRow("empty") << QString();
    QTest::newRow("equals and brackets") << QStringLiteral("a=b [c]");
    QTest::newRow("line ends and backslashes") << QStringLiteral("one\r\ntwo\\n\\");
    QTest::newRow("non-ASCII") << QStringLiteral("Gewicht \u00e4\u00f6\u00fc");
}

void TestRegistry::textRoundTripsThroughTheFile()
{
    QFETCH(QString, value);
    {
        // The writer goes out of scope before the reader opens the key, so the value has to come
        // back from the file.
        Registry reg(Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(QStringLiteral("\\SOFTWARE\\Dremholt\\Korvane"), true));
        QVERIFY(reg.writeString(QStringLiteral("IPADDR"), value));
        // A second value written after the awkward one shows whether its line ends or brackets
        // spilled into the neighbouring entry.
        QVERIFY(reg.writeString(QStringLiteral("OTHER"), QStringLiteral("x")));
    }
    Registry reg(Registry::RootKey::LocalMachine);
    QVERIFY(reg.openKeyReadOnly(QStringLiteral("\\SOFTWARE\\Dremholt\\Korvane")));
    QString read;
    QString error;
    QVERIFY(reg.readString(QStringLiteral("IPADDR"), &read, &error));
    QCOMPARE(read, value);
    QVERIFY(reg.readString(QStringLiteral("OTHER"), &read, &error));
    QCOMPARE(read, QStringLiteral("x"));
}

void TestRegistry::missingValueReadsEmpty()
{
    Registry reg(Registry::RootKey::CurrentUser);
    QVERIFY(reg.openKey(QStringLiteral("Korvane"), true));
    // The preset text proves that a missing value clears the output. The read still succeeds, so
    // only valueExists() tells missing from empty.
    QString read = QStringLiteral("stale");
    QString error;
    QVERIFY(reg.readString(QStringLiteral("IPADDR"), &read, &error));
    QVERIFY(read.isEmpty());
    QVERIFY(!reg.valueExists(QStringLiteral("IPADDR")));
}

void TestRegistry::valueThatIsNotTextIsAnError()
{
    Registry reg(Registry::RootKey::LocalMachine);
    QVERIFY(reg.openKey(QStringLiteral("Key"), true));
    // Stores a value under a type other than text, so readString() has to fail, leave the output
    // empty and name the value in its error.
    QVERIFY(reg.writeRaw(QStringLiteral("IPADDR"), QStringLiteral("dword"), QStringLiteral("12")));
    QString read;
    QString error;
    QVERIFY(!reg.readString(QStringLiteral("IPADDR"), &read, &error));
    QVERIFY(read.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("IPADDR")), qPrintable(error));
}

void TestRegistry::keysIgnoreCaseAndSurroundingBackslashes()
{
    Registry reg(Registry::RootKey::LocalMachine);
    QVERIFY(reg.openKey(QStringLiteral("\\SOFTWARE\\Dremholt\\Korvane"), true));
    QVERIFY(reg.writeString(QStringLiteral("IPADDR"), QStringLiteral("10.0.0.1")));
    Registry other(Registry::RootKey::LocalMachine);
    QVERIFY(other.openKeyReadOnly(QStringLiteral("software\\dremholt\\KORVANE\\")));
    QString read;
    // The value name is matched without regard to case too, and a null error pointer is accepted.
    QVERIFY(other.readString(QStringLiteral("ipaddr"), &read, nullptr));
    QCOMPARE(read, QStringLiteral("10.0.0.1"));
}

void TestRegistry::openReadOnlyNeedsAnExistingKeyAndRefusesWrites()
{
    Registry reg(Registry::RootKey::CurrentUser);
    QVERIFY(!reg.openKeyReadOnly(QStringLiteral("Korvane")));
    // Passing false forbids creation, so this must not leave behind the key that createKey() makes
    // next.
    QVERIFY(!reg.openKey(QStringLiteral("Korvane"), false));
    QVERIFY(reg.createKey(QStringLiteral("Korvane")));
    QVERIFY(reg.openKeyReadOnly(QStringLiteral("Korvane")));
    QVERIFY(!reg.writeString(QStringLiteral("IPADDR"), QStringLiteral("1.2.3.4")));
    reg.closeKey();
    QVERIFY(!reg.writeString(QStringLiteral("IPADDR"), QStringLiteral("1.2.3.4")));
}

void TestRegistry::deleteKeyTakesSubkeys()
{
    Registry reg(Registry::RootKey::CurrentUser);
    // Creating the deepest key first leaves "Korvane" to be created again, which must also
    // succeed.
    QVERIFY(reg.createKey(QStringLiteral("Korvane\\Sub\\Deeper")));
    QVERIFY(reg.createKey(QStringLiteral("Korvane")));
    QVERIFY(reg.createKey(QStringLiteral("KorvaneOther")));
    QVERIFY(reg.deleteKey(QStringLiteral("Korvane")));
    QVERIFY(!reg.openKeyReadOnly(QStringLiteral("Korvane")));
    QVERIFY(!reg.openKeyReadOnly(QStringLiteral("Korvane\\Sub\\Deeper")));
    QVERIFY(reg.openKeyReadOnly(QStringLiteral("KorvaneOther"))); // a sibling, not a subkey
    QVERIFY(!reg.deleteKey(QStringLiteral("Korvane")));
}

void TestRegistry::rootsAreSeparateFilesInTheStoreDirectory()
{
    QCOMPARE(Registry::storeDirectory(), m_dir->path());
    Registry machine(Registry::RootKey::LocalMachine);
    QVERIFY(machine.createKey(QStringLiteral("Korvane")));
    QVERIFY(QFile::exists(Registry::storePath(Registry::RootKey::LocalMachine)));
    // Creating a key under one root must not produce the file of the other.
    QVERIFY(!QFile::exists(Registry::storePath(Registry::RootKey::CurrentUser)));
    Registry user(Registry::RootKey::CurrentUser);
    QVERIFY(!user.openKeyReadOnly(QStringLiteral("Korvane")));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
