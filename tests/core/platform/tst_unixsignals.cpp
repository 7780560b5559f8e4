/*
 * Checks that POSIX signals are taken over by an object, passed on as a Qt signal in that object's
 * thread, and handed back when it goes. Each test sets up the dispositions first, then creates a
 * UnixSignals, raises signals and lets the event loop run until they arrive. Dispositions and the
 * handler's counts belong to the whole process, so init and cleanup reset them around each test.
 */
#include "core/platform/unixsignals.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <thread>

using platform::UnixSignals;

namespace {
// Milliseconds, and only an upper limit: a wait ends as soon as the signal has arrived.
constexpr int kWait = 10000;
const QList<int> kProgramSignals{SIGTERM, SIGINT, SIGHUP};

// What a handler of the test's own saw, by signal number.
volatile std::sig_atomic_t g_counted[NSIG];

// Runs as a signal handler, so it touches nothing but a volatile sig_atomic_t.
void countSignal(int signo)
{
    g_counted[signo] = g_counted[signo] + 1;
}

// No flags are set, so sa_handler is the member in force and SA_RESTART is absent; a test that
// finds SA_RESTART later knows that UnixSignals set it.
bool setDisposition(int signo, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return ::sigaction(signo, &action, nullptr) == 0;
}

int counted(int signo)
{
    return int(g_counted[signo]);
}

// Passing no new action makes sigaction report the current one without changing it.
struct sigaction disposition(int signo)
{
    struct sigaction current = {};
    ::sigaction(signo, nullptr, &current);
    return current;
}
} // namespace

class TestUnixSignals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init and cleanup around each table row too, not just around each test
    // function.
    void init();
    void cleanup();
    void signalArrivesOnTheObjectsThread_data();
    void signalArrivesOnTheObjectsThread();
    void everySignalArrivesInItsOrder();
    void previousHandlerIsBackWhenTheObjectGoes_data();
    void previousHandlerIsBackWhenTheObjectGoes();
    void signalIgnoredAtStartStaysIgnored_data();
    void signalIgnoredAtStartStaysIgnored();
};

void TestUnixSignals::init()
{
    // Whatever the test runner left: an ignored signal would not be taken.
    for (const int signo : kProgramSignals) {
        QVERIFY(setDisposition(signo, SIG_DFL));
        g_counted[signo] = 0;
    }
}

// Runs after a failed test as well, so no handler or ignored signal is carried over.
void TestUnixSignals::cleanup()
{
    for (const int signo : kProgramSignals)
        (void)setDisposition(signo, SIG_DFL);
}

void TestUnixSignals::signalArrivesOnTheObjectsThread_data()
{
    QTest::addColumn<int>("signo");
    QTest::addColumn<bool>("fromOtherThread");
    // Gives six rows: three signals, each raised by both threads. A raised signal is handled on
    // the thread that raised it, so with the other thread the handler runs away from the object's
    // own thread.
    for (const bool other : {false, true}) {
        const char *from = other ? "raised by another thread" : "raised by this thread";
        QTest::addRow("SIGTERM %s", from) << int(SIGTERM) << other;
        QTest::addRow("SIGINT %s", from) << int(SIGINT) << other;
        QTest::addRow("SIGHUP %s", from) << int(SIGHUP) << other;
    }
}

void TestUnixSignals::signalArrivesOnTheObjectsThread()
{
    QFETCH(int, signo);
    QFETCH(bool, fromOtherThread);
    UnixSignals unixSignals(kProgramSignals);
    QVERIFY2(unixSignals.errorString().isEmpty(), qPrintable(unixSignals.errorString()));
    QCOMPARE(unixSignals.handled(), kProgramSignals);
    // Taken with SA_RESTART: a read of the GUI thread that a signal interrupts
    // must not fail with EINTR.
    const struct sigaction taken = disposition(signo);
    QVERIFY(taken.sa_handler != SIG_DFL && taken.sa_handler != SIG_IGN);
    QVERIFY(taken.sa_flags & SA_RESTART);

    QThread *deliveredOn = nullptr;
    // A direct connection runs the lambda on whichever thread emits. A queued one would move the
    // call to this thread and hide an emission from the wrong one.
    connect(
        &unixSignals, &UnixSignals::received, this, [&](int) { deliveredOn = QThread::currentThread(); },
        Qt::DirectConnection);
    QSignalSpy spy(&unixSignals, &UnixSignals::received);
    if (fromOtherThread) {
        std::thread raiser([signo] { std::raise(signo); });
        raiser.join();
    } else {
        QCOMPARE(std::raise(signo), 0);
    }
    // The wait counts only what arrives while it runs, so this also shows that raising the signal
    // did not emit received at once: the event loop has to deliver it.
    QVERIFY(spy.wait(kWait));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), signo);
    QCOMPARE(deliveredOn, unixSignals.thread());
}

void TestUnixSignals::everySignalArrivesInItsOrder()
{
    UnixSignals unixSignals(kProgramSignals);
    QSignalSpy spy(&unixSignals, &UnixSignals::received);
    // Holds one signal twice in a row and another twice with a gap, so merging repeats would leave
    // fewer than five.
    const QList<int> sent{SIGHUP, SIGINT, SIGHUP, SIGTERM, SIGTERM};
    // Each raise returns after its handler has run, so equal signals are not merged while pending.
    for (const int signo : sent)
        std::raise(signo);
    // Polls for the full count, as a single wait could end after the first arrival.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), sent.size(), kWait);
    QList<int> got;
    for (const QList<QVariant> &arguments : std::as_const(spy))
        got.append(arguments.at(0).toInt());
    QCOMPARE(got, sent);
}

void TestUnixSignals::previousHandlerIsBackWhenTheObjectGoes_data()
{
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The test's own handler goes in before the object exists, so that there is something other than
// the default to give back.
void TestUnixSignals::previousHandlerIsBackWhenTheObjectGoes()
{
    QFETCH(int, signo);
    QVERIFY(setDisposition(signo, countSignal));

    // Held by pointer so that the test can end its life at a chosen moment.
    auto unixSignals = std::make_unique<UnixSignals>(QList<int>{signo});
    QCOMPARE(unixSignals->handled(), QList<int>{signo});
    QSignalSpy spy(unixSignals.get(), &UnixSignals::received);
    std::raise(signo);
    QVERIFY(spy.wait(kWait));
    QCOMPARE(counted(signo), 0); // taken over while the object lives

    unixSignals.reset();
    QVERIFY(disposition(signo).sa_handler == countSignal);
    std::raise(signo);
    // Needs no wait: the handler has run by the time raise returns.
    QCOMPARE(counted(signo), 1);

    // A second object after the first went takes it again, and gives it back again.
    {
        UnixSignals again({signo});
        QSignalSpy againSpy(&again, &UnixSignals::received);
        std::raise(signo);
        QVERIFY(againSpy.wait(kWait));
        // Still 1, as this signal went to the second object and not to the restored handler.
        QCOMPARE(counted(signo), 1);
    }
    std::raise(signo);
    QCOMPARE(counted(signo), 2);
}

void TestUnixSignals::signalIgnoredAtStartStaysIgnored_data()
{
    QTest::addColumn<int>("ignored");
    QTest::addColumn<int>("other");
    QTest::newRow("SIGHUP ignored, as under nohup") << int(SIGHUP) << int(SIGTERM);
    QTest::newRow("SIGINT ignored, as in a background job") << int(SIGINT) << int(SIGHUP);
    QTest::newRow("SIGTERM ignored") << int(SIGTERM) << int(SIGINT);
}

void TestUnixSignals::signalIgnoredAtStartStaysIgnored()
{
    QFETCH(int, ignored);
    QFETCH(int, other);
    // Has to come before the constructor, which is where the object meets the ignored signal and
    // leaves it alone.
    QVERIFY(setDisposition(ignored, SIG_IGN));
    UnixSignals unixSignals(kProgramSignals);
    QVERIFY(!unixSignals.handled().contains(ignored));
    QVERIFY(unixSignals.handled().contains(other));
    QVERIFY(disposition(ignored).sa_handler == SIG_IGN);

    // The pipe keeps the order of delivery: had the ignored one been passed
    // on, it would come before the other.
    QSignalSpy spy(&unixSignals, &UnixSignals::received);
    std::raise(ignored);
    std::raise(other);
    QVERIFY(spy.wait(kWait));
    // One arrival from two raised signals: the ignored one left no trace.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), other);
}

QTEST_GUILESS_MAIN(TestUnixSignals)
#include "tst_unixsignals.moc"
