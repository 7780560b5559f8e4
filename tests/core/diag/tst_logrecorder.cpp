#include "core/diag/logrecorder.h"
#include "support/filesizelimit.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestLogRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void appendsAndKeepsWhatWasThere();
    void linesReachTheFileWithinASecond();
    void cannotStart_data();
    void cannotStart();
    void failedWriteStopsOnce();
};

namespace {
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
} // namespace

void TestLogRecorder::appendsAndKeepsWhatWasThere()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shift.log"));
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier line\n");
    }
    LogRecorder recorder;
    QString error;
    QVERIFY2(recorder.start(path, &error), qPrintable(error));
    QVERIFY(recorder.isRecording());
    recorder.append(QStringLiteral("12:00:00.001 Tx= 01 02"));
    recorder.append(QStringLiteral("12:00:00.002 R<-  01 02\n     decoded \u2192 echo"));
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    // Nothing after the stop is written.
    recorder.append(QStringLiteral("after"));

    const QList<QByteArray> lines = contents(path).split('\n');
    QCOMPARE(lines.size(), 7); // the last is the empty text after the final line end
    QCOMPARE(lines.at(0), QByteArray("earlier line"));
    QVERIFY2(lines.at(1).startsWith("# recording started 20"), lines.at(1).constData());
    QCOMPARE(lines.at(2), QByteArray("12:00:00.001 Tx= 01 02"));
    QCOMPARE(lines.at(3), QByteArray("12:00:00.002 R<-  01 02"));
    QCOMPARE(QString::fromUtf8(lines.at(4)), QStringLiteral("     decoded \u2192 echo"));
    QVERIFY2(lines.at(5).startsWith("# recording stopped 20"), lines.at(5).constData());
    QVERIFY(lines.at(6).isEmpty());

    // A second recording goes on in the same file.
    QVERIFY(recorder.start(path, &error));
    recorder.append(QStringLiteral("second"));
    recorder.stop();
    QVERIFY(contents(path).startsWith(lines.mid(0, 6).join('\n')));
    QVERIFY(contents(path).contains("\nsecond\n"));
}

void TestLogRecorder::linesReachTheFileWithinASecond()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.log"));
    LogRecorder recorder;
    QVERIFY(recorder.start(path));
    recorder.append(QStringLiteral("a line while recording"));
    // Without a stop: the flush clock writes it, as a reader with tail -f
    // expects.
    QTRY_VERIFY_WITH_TIMEOUT(contents(path).contains("a line while recording\n"), 5000);
    // Many lines go at once, not a second later.
    const QString line(200, QLatin1Char('x'));
    for (qsizetype written = 0; written < LogRecorder::FlushBytes; written += line.size() + 1)
        recorder.append(line);
    QVERIFY(contents(path).size() >= LogRecorder::FlushBytes);
}

void TestLogRecorder::cannotStart_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no such folder") << QStringLiteral("/nonexistent-folder/x.log");
    QTest::newRow("a folder") << QStringLiteral("/tmp");
    // Opens, but the first line cannot be written.
    QTest::newRow("full device") << QStringLiteral("/dev/full");
}

void TestLogRecorder::cannotStart()
{
    QFETCH(QString, path);
    if (!QFile::exists(path) && path.startsWith(QLatin1String("/dev/")))
        QSKIP("no such device here");
    LogRecorder recorder;
    QSignalSpy failed(&recorder, &LogRecorder::failed);
    QString error;
    QVERIFY(!recorder.start(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!recorder.isRecording());
    // The caller says it, from the answer; no second word comes later.
    QCOMPARE(failed.size(), 0);
}

void TestLogRecorder::failedWriteStopsOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limited.log"));
    LogRecorder recorder;
    QSignalSpy failed(&recorder, &LogRecorder::failed);
    QVERIFY(recorder.start(path));

    // The file may grow no further: the next write fails as on a full disk.
    {
        const FileSizeLimit full(path);
        QVERIFY(full.ok());
        recorder.append(QStringLiteral("this line does not fit"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    }

    QVERIFY(!recorder.isRecording());
    const QString why = failed.at(0).at(0).toString();
    QVERIFY2(why.contains(path) && why.contains(QLatin1String("recording stopped")), qPrintable(why));
    // Stopped for good: later lines neither write nor fail again.
    recorder.append(QStringLiteral("later"));
    QVERIFY(!recorder.flush());
    QCOMPARE(failed.size(), 1);
    QVERIFY(!contents(path).contains("does not fit"));
}

QTEST_GUILESS_MAIN(TestLogRecorder)
#include "tst_logrecorder.moc"
