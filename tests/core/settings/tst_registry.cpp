/*
 * Checks a key-and-value store that is kept as text, one file per root. Values go in through
 * Registry objects or as raw bytes through putStore(), and come back through a second Registry
 * object or as raw bytes through storeBytes(), so the tests pin down both the parsed meaning and
 * the exact file content. The tests share one piece of state, the KORVANE_REGISTRY_DIR environment
 * variable, which init() points at a new empty directory before each test and each data row. The
 * last two tests block the store or cut it short, and check what is reported and what stays on
 * disk.
 */
#include "core/settings/registry.h"
#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using platform::Registry;

// Qt Test finds the private slots by itself. A slot ending in _data fills the table for the slot
// of the same name, which then runs once per row, so a new row needs no new code.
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
    void writeChangesOnlyItsOwnLine_data();
    void writeChangesOnlyItsOwnLine();
    void readsHandWrittenFiles_data();
    void readsHandWrittenFiles();
    void deleteKeyKeepsTheRestOfTheFile();
    void unwritableStoreIsSaidOnce_data();
    void unwritableStoreIsSaidOnce();
    void fullDiskKeepsTheStoreAsItWas();

private:
    // Owns the directory of the running test. Assigning a new one deletes the old directory with
    // its files, and because the new one is created first the two never share a path.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {
// The leading backslash is deliberate input: the file texts below write the header as
// [SOFTWARE\Dremholt\Korvane], so each use also relies on that backslash being dropped.
const QString kMachineKey = QStringLiteral("\\SOFTWARE\\Dremholt\\Korvane");

// Replaces the whole LocalMachine file with the given bytes. The file is opened without text
// translation, so CR LF and bytes that are not UTF-8 arrive unchanged, and it is closed on return,
// before a test opens a Registry on it.
void putStore(const QByteArray &bytes)
{
    QFile file(Registry::storePath(Registry::RootKey::LocalMachine));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Returns the raw file content, again without translation. A file that cannot be opened gives the
// marker "<no file>", so a comparison shows that case instead of an empty array, which would look
// like an empty file.
QByteArray storeBytes()
{
    QFile file(Registry::storePath(Registry::RootKey::LocalMachine));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}
} // namespace

// Runs before each test function and each data row, so no row sees keys that an earlier one left
// behind.
void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // This has to be set before a test asks for storePath() or opens a Registry, or the test would
    // work on another directory.
    qputenv("KORVANE_REGISTRY_DIR", m_dir->path().toLocal8Bit());
}

void TestRegistry::textRoundTripsThroughTheFile_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("address") << QStringLiteral("192.168.0.10");
    QTest::newRow("empty") << QString();
    // The equals sign also separates name from data in the file, and brackets also mark a key
    // header, so the value must not be cut or taken for either.
    QTest::newRow("equals and brackets") << QStringLiteral("a=b [c]");
    // The value holds a real CR and LF, then a backslash followed by the letter n, then a final
    // backslash. Written raw, the line end would split the entry in two, and the backslash and n
    // must come back as two characters, not as a line end.
    QTest::newRow("line ends and backslashes") << QStringLiteral("one\r\ntwo\\n\\");
    QTest::newRow("non-ASCII") << QStringLiteral("Gewicht \u00e4\u00f6\u00fc");
}

// The first Registry is gone before the second one opens the key, so the value has to come from
// the file and not from the object that wrote it.
void TestRegistry::textRoundTripsThroughTheFile()
{
    QFETCH(QString, value);
    {
        Registry reg(Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(QStringLiteral("\\SOFTWARE\\Dremholt\\Korvane"), true));
        QVERIFY(reg.writeString(QStringLiteral("IPADDR"), value));
        // A second value written after the first shows that nothing in the first spills into the
        // line that follows.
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

// A missing value is a success with empty text, not an error. Callers that must tell missing from
// empty need valueExists().
void TestRegistry::missingValueReadsEmpty()
{
    Registry reg(Registry::RootKey::CurrentUser);
    QVERIFY(reg.openKey(QStringLiteral("Korvane"), true));
    // Starts with text so that the check proves readString() clears its output even when there is
    // nothing to read.
    QString read = QStringLiteral("stale");
    QString error;
    QVERIFY(reg.readString(QStringLiteral("IPADDR"), &read, &error));
    QVERIFY(read.isEmpty());
    QVERIFY(!reg.valueExists(QStringLiteral("IPADDR")));
}

// writeRaw() sets the type itself, here "dword", while readString() accepts only text. The read
// must fail, leave the output empty and name the value in the error.
void TestRegistry::valueThatIsNotTextIsAnError()
{
    Registry reg(Registry::RootKey::LocalMachine);
    QVERIFY(reg.openKey(QStringLiteral("Key"), true));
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
    // The first Registry is still open here, so a write must be visible to other objects at once
    // and not only when the writer is closed.
    Registry other(Registry::RootKey::LocalMachine);
    QVERIFY(other.openKeyReadOnly(QStringLiteral("software\\dremholt\\KORVANE\\")));
    QString read;
    // The error pointer may be null when the caller does not want the message.
    QVERIFY(other.readString(QStringLiteral("ipaddr"), &read, nullptr));
    QCOMPARE(read, QStringLiteral("10.0.0.1"));
}

// The order matters: both ways of opening are tried while the key does not exist, then createKey()
// makes it. This shows that openKey() with false does not create a key as a side effect.
void TestRegistry::openReadOnlyNeedsAnExistingKeyAndRefusesWrites()
{
    Registry reg(Registry::RootKey::CurrentUser);
    QVERIFY(!reg.openKeyReadOnly(QStringLiteral("Korvane")));
    QVERIFY(!reg.openKey(QStringLiteral("Korvane"), false));
    QVERIFY(reg.createKey(QStringLiteral("Korvane")));
    QVERIFY(reg.openKeyReadOnly(QStringLiteral("Korvane")));
    QVERIFY(!reg.writeString(QStringLiteral("IPADDR"), QStringLiteral("1.2.3.4")));
    // With no key open a write must fail as well, so the refusal does not depend on the read-only
    // mode alone.
    reg.closeKey();
    QVERIFY(!reg.writeString(QStringLiteral("IPADDR"), QStringLiteral("1.2.3.4")));
}

void TestRegistry::deleteKeyTakesSubkeys()
{
    Registry reg(Registry::RootKey::CurrentUser);
    QVERIFY(reg.createKey(QStringLiteral("Korvane\\Sub\\Deeper")));
    QVERIFY(reg.createKey(QStringLiteral("Korvane")));
    // The name begins with the same letters as the deleted key, so a plain prefix comparison
    // without the separating backslash would delete it too.
    QVERIFY(reg.createKey(QStringLiteral("KorvaneOther")));
    QVERIFY(reg.deleteKey(QStringLiteral("Korvane")));
    QVERIFY(!reg.openKeyReadOnly(QStringLiteral("Korvane")));
    QVERIFY(!reg.openKeyReadOnly(QStringLiteral("Korvane\\Sub\\Deeper")));
    QVERIFY(reg.openKeyReadOnly(QStringLiteral("KorvaneOther"))); // a sibling, not a subkey
    // Deleting a key that is already gone reports failure.
    QVERIFY(!reg.deleteKey(QStringLiteral("Korvane")));
}

void TestRegistry::rootsAreSeparateFilesInTheStoreDirectory()
{
    QCOMPARE(Registry::storeDirectory(), m_dir->path());
    Registry machine(Registry::RootKey::LocalMachine);
    QVERIFY(machine.createKey(QStringLiteral("Korvane")));
    QVERIFY(QFile::exists(Registry::storePath(Registry::RootKey::LocalMachine)));
    // Checked before the CurrentUser object exists, so only the machine root can have created a
    // file by now.
    QVERIFY(!QFile::exists(Registry::storePath(Registry::RootKey::CurrentUser)));
    Registry user(Registry::RootKey::CurrentUser);
    QVERIFY(!user.openKeyReadOnly(QStringLiteral("Korvane")));
}

// Each row gives the file before, one value to write and the exact file after. Everything but the
// written line has to survive byte for byte, because people edit these files by hand.
void TestRegistry::writeChangesOnlyItsOwnLine_data()
{
    QTest::addColumn<QByteArray>("before"); // "<no file>": no store yet
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no store yet") << QByteArray("<no file>") << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
                                  << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:10.0.0.2\n");
    QTest::newRow("comments and lines without equals")
        << QByteArray("; pre-set by the administrator\n[SOFTWARE\\Dremholt\\Korvane]\n"
                      "# the gateway in hall 2\nIPADDR=sz:10.0.0.1\nnot a value\n\n")
        << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
        << QByteArray("; pre-set by the administrator\n[SOFTWARE\\Dremholt\\Korvane]\n"
                      "# the gateway in hall 2\nIPADDR=sz:10.0.0.2\nnot a value\n\n");
    // The value is found without regard to case, but its line keeps the spelling IpAddr instead of
    // taking the caller's IPADDR.
    QTest::newRow("names keep their case")
        << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nInstallDir=sz:/opt/k\nIpAddr=sz:10.0.0.1\n")
        << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
        << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nInstallDir=sz:/opt/k\nIpAddr=sz:10.0.0.2\n");
    // The bytes FC and A7 are not valid UTF-8 here, so decoding and encoding the whole file again
    // would damage the Owner line. The literal is split before the 3 because the compiler would
    // otherwise read that digit as part of the \xa7 escape.
    QTest::newRow("Latin-1 bytes elsewhere") << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nOwner=sz:M\xfcller \xa7"
                                                           "3\nIPADDR=sz:1.1.1.1\n")
                                             << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
                                             << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nOwner=sz:M\xfcller \xa7"
                                                           "3\nIPADDR=sz:10.0.0.2\n");
    QTest::newRow("CR LF") << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\r\nIPADDR=sz:1.1.1.1\r\nOther=sz:x\r\n")
                           << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
                           << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\r\nIPADDR=sz:10.0.0.2\r\nOther=sz:x\r\n");
    // The key must be recognised behind the mark; otherwise a second header would be added at the
    // end of the file.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:1.1.1.1\n")
                                     << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
                                     << QByteArray("\xef\xbb\xbf[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:10.0.0.2\n");
    // The new line goes after Other and before the blank line and comment that lead to the next
    // key. It takes the CR LF of the file, and the value of the same name under [Elsewhere] stays
    // as it is.
    QTest::newRow("value appended after the key's last value")
        << QByteArray(
               "[software\\dremholt\\korvane]\r\nOther=sz:x\r\n\r\n; next one\r\n[Elsewhere]\r\nIPADDR=sz:9.9.9.9\r\n")
        << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
        << QByteArray("[software\\dremholt\\korvane]\r\nOther=sz:x\r\nIPADDR=sz:10.0.0.2\r\n\r\n; next one\r\n"
                      "[Elsewhere]\r\nIPADDR=sz:9.9.9.9\r\n");
    // The header has no line end, so one has to be added first or the value would be glued to it.
    QTest::newRow("value appended under a bare header at the end")
        << QByteArray("[SOFTWARE\\Dremholt\\Korvane]") << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
        << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:10.0.0.2\n");
    // The unfinished last line is closed with the file's own CR LF before the new header follows.
    QTest::newRow("key created at the end")
        << QByteArray("; other tools\r\n[Other]\r\nA=sz:b") << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
        << QByteArray("; other tools\r\n[Other]\r\nA=sz:b\r\n[SOFTWARE\\Dremholt\\Korvane]\r\nIPADDR=sz:10.0.0.2\r\n");
    // The commented line is not reused, so the value is inserted right after the header, above the
    // comment.
    QTest::newRow("a commented-out value is no value")
        << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\n;IPADDR=sz:1.1.1.1\n") << QStringLiteral("IPADDR")
        << QStringLiteral("10.0.0.2")
        << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:10.0.0.2\n;IPADDR=sz:1.1.1.1\n");
    QTest::newRow("the later of two lines is the one read and written")
        << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:1.1.1.1\nipaddr=sz:2.2.2.2\n")
        << QStringLiteral("IPADDR") << QStringLiteral("10.0.0.2")
        << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nIPADDR=sz:1.1.1.1\nipaddr=sz:10.0.0.2\n");
    // The backslash is doubled, the line feed becomes a backslash and n, and the a-umlaut is
    // written as the UTF-8 bytes C3 A4. The name "note" finds the existing Note line.
    QTest::newRow("escaped text") << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nNote=sz:old\n")
                                  << QStringLiteral("note") << QStringLiteral("a\\b\nc \u00e4")
                                  << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\nNote=sz:a\\\\b\\nc \xc3\xa4\n");
}

void TestRegistry::writeChangesOnlyItsOwnLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // For the marker no file is written at all, which is a different start from an empty file.
    if (before != "<no file>")
        putStore(before);
    {
        Registry reg(Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(kMachineKey, true));
        QVERIFY(reg.writeString(name, value));
    }
    QCOMPARE(storeBytes(), after);
    Registry reg(Registry::RootKey::LocalMachine);
    QVERIFY(reg.openKeyReadOnly(kMachineKey));
    QString read;
    // Reading back in upper case checks that the changed line can still be found whatever spelling
    // it kept.
    QVERIFY(reg.readString(name.toUpper(), &read, nullptr));
    QCOMPARE(read, value);
}

void TestRegistry::readsHandWrittenFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("value");

    const QByteArray header("[SOFTWARE\\Dremholt\\Korvane]\n");
    // FC alone is not valid UTF-8, so the value has to be read as Latin-1; the next row holds the
    // same text as the UTF-8 bytes C3 BC and must read the same.
    QTest::newRow("Latin-1 value") << header + "Owner=sz:M\xfcller\n"
                                   << QStringLiteral("OWNER") << true << QStringLiteral("M\u00fcller");
    QTest::newRow("UTF-8 value") << header + "Owner=sz:M\xc3\xbcller\n"
                                 << QStringLiteral("owner") << true << QStringLiteral("M\u00fcller");
    QTest::newRow("mixed-case name") << header + "IpAddr=sz:10.0.0.1\n"
                                     << QStringLiteral("IPADDR") << true << QStringLiteral("10.0.0.1");
    QTest::newRow("CR LF") << QByteArray("[SOFTWARE\\Dremholt\\Korvane]\r\nIPADDR=sz:10.0.0.1\r\n")
                           << QStringLiteral("IPADDR") << true << QStringLiteral("10.0.0.1");
    QTest::newRow("byte-order mark before the header")
        << QByteArray("\xef\xbb\xbf") + header + "IPADDR=sz:10.0.0.1\n"
        << QStringLiteral("IPADDR") << true << QStringLiteral("10.0.0.1");
    QTest::newRow("blanks around the name") << header + "  IPADDR =sz:10.0.0.1\n"
                                            << QStringLiteral("IPADDR") << true << QStringLiteral("10.0.0.1");
    QTest::newRow("comment") << header + "; IPADDR=sz:10.0.0.1\n" << QStringLiteral("IPADDR") << false << QString();
    QTest::newRow("hash comment") << header + "#IPADDR=sz:10.0.0.1\n" << QStringLiteral("IPADDR") << false << QString();
    // A header ends the key before it, so a value below [Other] must not be found.
    QTest::newRow("value of another key") << header + "[Other]\nIPADDR=sz:10.0.0.1\n"
                                          << QStringLiteral("IPADDR") << false << QString();
    QTest::newRow("no final line end") << header + "IPADDR=sz:10.0.0.1" << QStringLiteral("IPADDR") << true
                                       << QStringLiteral("10.0.0.1");
}

void TestRegistry::readsHandWrittenFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(QString, value);
    putStore(file);
    Registry reg(Registry::RootKey::LocalMachine);
    QVERIFY(reg.openKeyReadOnly(kMachineKey));
    QCOMPARE(reg.valueExists(name), exists);
    // In the rows without a value the read still succeeds, and this text must be replaced by an
    // empty one.
    QString read = QStringLiteral("stale");
    QString error;
    QVERIFY2(reg.readString(name, &read, &error), qPrintable(error));
    QCOMPARE(read, value);
    QCOMPARE(storeBytes(), file); // reading never writes
}

// A comment belongs to the header above it: the one before [Korvane] stays, the one below goes
// with the key. [Korvane\Sub] goes too, while [KorvaneOther] keeps its Latin-1 byte and CR LF.
void TestRegistry::deleteKeyKeepsTheRestOfTheFile()
{
    putStore("; kept\r\n[Korvane]\r\nIPADDR=sz:1.2.3.4\r\n; goes with its key\r\n[Korvane\\Sub]\r\nA=sz:b\r\n"
             "[KorvaneOther]\r\nKeep=sz:M\xfcller\r\n");
    Registry reg(Registry::RootKey::LocalMachine);
    QVERIFY(reg.openKeyReadOnly(QStringLiteral("korvane")));
    QVERIFY(reg.deleteKey(QStringLiteral("KORVANE")));
    // Deleting the key that is open also closes it, so the object does not go on pointing at a key
    // that no longer exists.
    QVERIFY(!reg.hasCurrentKey());
    QCOMPARE(storeBytes(), QByteArray("; kept\r\n[KorvaneOther]\r\nKeep=sz:M\xfcller\r\n"));
}

void TestRegistry::unwritableStoreIsSaidOnce_data()
{
    QTest::addColumn<QString>("blocker"); // what stands where the store should go
    QTest::newRow("folder is a file") << QStringLiteral("folder");
    QTest::newRow("file is a folder") << QStringLiteral("file");
}

void TestRegistry::unwritableStoreIsSaidOnce()
{
    QFETCH(QString, blocker);
    // Permissions do not stop root, so the store is blocked by things in its way.
    if (blocker == QLatin1String("folder")) {
        // The store directory is now the path of a regular file, so no store file can be created
        // inside it.
        const QString folder = m_dir->filePath(QStringLiteral("blocked"));
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("KORVANE_REGISTRY_DIR", folder.toLocal8Bit());
    } else {
        // Makes a directory at the exact path of the store file, so it cannot be opened for
        // writing.
        QVERIFY(QDir().mkpath(Registry::storePath(Registry::RootKey::LocalMachine)));
    }

    const QRegularExpression said(QStringLiteral("address store .* cannot be written"));
    // This both expects and uses up one warning; the test fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, said);
    Registry reg(Registry::RootKey::LocalMachine);
    QVERIFY(!reg.openKey(kMachineKey, true));
    // Must come after the first failure. From here on a matching warning fails the test, while the
    // calls below still have to report failure through their return values.
    QTest::failOnWarning(said);
    QVERIFY(!reg.createKey(kMachineKey));
    QVERIFY(!reg.openKey(kMachineKey, true));
    QVERIFY(!reg.writeString(QStringLiteral("IPADDR"), QStringLiteral("10.0.0.2")));
}

void TestRegistry::fullDiskKeepsTheStoreAsItWas()
{
    {
        Registry reg(Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(kMachineKey, true));
        QVERIFY(reg.writeString(QStringLiteral("IPADDR"), QStringLiteral("10.0.0.1")));
    }
    const QByteArray before = storeBytes();
    QVERIFY(before.contains("10.0.0.1"));

    const QRegularExpression said(QStringLiteral("address store .* cannot be written"));
    QTest::ignoreMessage(QtWarningMsg, said);
    // Starts as true, so the check further down passes only if writeString() itself reported the
    // failure.
    bool written = true;
    {
        // The longer address runs out of room half-way through the file.
        const FileSizeLimit full(Registry::storePath(Registry::RootKey::LocalMachine));
        // The limit is declared before the Registry and so outlives it, and both end with this
        // block, so the checks below run without the limit.
        QVERIFY(full.ok());
        Registry reg(Registry::RootKey::LocalMachine);
        QVERIFY(reg.openKey(kMachineKey, true));
        written = reg.writeString(QStringLiteral("IPADDR"), QStringLiteral("gateway-of-the-north-hall.example:1502"));
    }
    QVERIFY(!written);
    // A failed write must leave the old file complete, not cut off or empty.
    QCOMPARE(storeBytes(), before);
    // Hidden files are listed as well, so a temporary file left by the failed write would show up
    // here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(Registry::storePath(Registry::RootKey::LocalMachine)).fileName()});
}

// Runs without a GUI application, so the test needs no display. The .moc file is included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
