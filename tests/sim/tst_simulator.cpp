/*
 * Starts the simulator program as a child process for nearly every test, reads the port it reports
 * on stdout and then talks to it over TCP. Simulator owns the process and collects its output,
 * connectModbus() and readRegisters() wrap libmodbus for checks on register contents, and
 * RawClient exchanges bytes where framing, timing or closing matters. The helpers at the top
 * compute the expected registers and build whole frames, so a reply can be compared byte for byte.
 * No process or connection is carried from one test to the next, and written registers are
 * therefore back at their start values each time. Log lines arrive separately from the answers, so
 * checks on them wait rather than look once.
 */
#include "support/testpaths.h"
// The gateway simulator seen from outside: a libmodbus client and raw sockets
// talk to a running korvane-sim, never the program's own Modbus code, so a
// fault in one cannot hide the same fault in the other.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <memory>
#include <modbus.h>
#include <optional>
#include <sys/types.h>

namespace {

// Upper limit in milliseconds for a single wait. connectModbus() divides it by 1000 to get whole
// seconds, so a value below 1000 would become 0 there.
constexpr int Timeout = 10000;
// First of five consecutive registers per module. Module m starts at ModuleBase + 5 * m, so module
// 63 ends at offset 319, which is 0x343F.
constexpr int ModuleBase = 0x3300;
// Writing 0 to 3 here chooses which bank the banked dialog registers show; 4 is refused with an
// illegal value exception.
constexpr int Selector = 0x2067;
// Expected in the fifth register of a missing module, whose four weight registers then read 0.
constexpr int MissingQualifier = 0x7FFF;

// ---- what the documented register map says ------------------------------

qint32 fixedGross(int m)
{
    // Module 0 gives 1000 and module 63 gives 64000, so with --fixed the high word of a weight
    // stays 0. Sign and high-word handling are covered by the live weights and the parameters
    // instead.
    return 1000 * (m + 1);
}
qint32 fixedNet(int m)
{
    // The difference grows with the module number and is 0 for module 0: module 3 has gross 4000
    // and net 3700.
    return fixedGross(m) - 100 * m;
}

// Splits the offset from ModuleBase into a module (quotient) and a field (remainder): gross high,
// gross low, net high, net low, qualifier. For 0x3310 the offset is 16, so module 3 and field 1,
// the low word of 4000, which is 0x0FA0. The register must not lie below ModuleBase.
quint16 fixedModuleRegister(int reg)
{
    const int m = (reg - ModuleBase) / 5;
    switch ((reg - ModuleBase) % 5) {
    case 0: return quint16(quint32(fixedGross(m)) >> 16);
    case 1: return quint16(quint32(fixedGross(m)) & 0xFFFF);
    case 2: return quint16(quint32(fixedNet(m)) >> 16);
    case 3: return quint16(quint32(fixedNet(m)) & 0xFFFF);
    default: return quint16(m);
    }
}

// Start value of parameter n, counted from 1, in the sheet with this index, counted from 0. The
// index follows the order 0x2100, 0x2400, 0x2300, 0x2500, so parameter 64 of sheet 0x2400 starts
// at 2000064.
qint32 initialParameter(int sheetIndex, int n)
{
    return (sheetIndex + 1) * 1000000 + n;
}
// Start value of a dialog register: its own address plus 0x1000 per bank, cut to 16 bits. Register
// 0x0230 reads 0x1230 in bank 1. Callers pass bank 0 for registers that have no banks.
quint16 initialDialog(int reg, int bank)
{
    return quint16((reg + 0x1000 * bank) & 0xFFFF);
}

// Shifts as unsigned and converts to signed last, so negative values come back intact: 0xFFFE and
// 0x1DC0 give -123456.
qint32 joinWords(quint16 high, quint16 low)
{
    return qint32((quint32(high) << 16) | low);
}

// ---- frames for the raw-socket checks ------------------------------------

void putWord(QByteArray &b, int v)
{
    // High byte first, the order Modbus uses for every 16-bit field.
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
}

// Puts the Modbus TCP header in front of a PDU: transaction id, protocol id 0, length, unit.
QByteArray frame(int tid, int unit, const QByteArray &pdu)
{
    QByteArray b;
    putWord(b, tid);
    putWord(b, 0);
    // The length counts the unit byte as well as the PDU. A read request has a 5-byte PDU, hence
    // length 6 and a frame of 12 bytes.
    putWord(b, pdu.size() + 1);
    b.append(char(unit));
    b.append(pdu);
    return b;
}

// Serves functions 3 and 4, whose requests differ only in the function byte.
QByteArray readRequest(int tid, int unit, int function, int address, int count)
{
    QByteArray pdu(1, char(function));
    putWord(pdu, address);
    putWord(pdu, count);
    return frame(tid, unit, pdu);
}

// The normal answer to function 6 repeats the request, so tests use this for the expected reply as
// well.
QByteArray writeSingleRequest(int tid, int unit, int address, int value)
{
    QByteArray pdu(1, char(6));
    putWord(pdu, address);
    putWord(pdu, value);
    return frame(tid, unit, pdu);
}

// Carries the register count and then a byte count before the values. The byte count is a single
// byte, so at most 127 values can be described.
QByteArray writeMultipleRequest(int tid, int unit, int address, const QList<int> &values)
{
    QByteArray pdu(1, char(16));
    putWord(pdu, address);
    putWord(pdu, int(values.size()));
    pdu.append(char(2 * values.size()));
    for (int v : values)
        putWord(pdu, v);
    return frame(tid, unit, pdu);
}

// The answer to function 16 names only the start and the count, so it is 12 bytes long however
// many values were written.
QByteArray writeMultipleReply(int tid, int unit, int address, int count)
{
    QByteArray pdu(1, char(16));
    putWord(pdu, address);
    putWord(pdu, count);
    return frame(tid, unit, pdu);
}

// The frame takes 9 bytes plus 2 per register: 13 bytes for two registers and 19 for five. The
// literal sizes passed to RawClient::read() come from this.
QByteArray registersReply(int tid, int unit, int function, const QList<quint16> &regs)
{
    QByteArray pdu(1, char(function));
    pdu.append(char(2 * regs.size()));
    for (quint16 r : regs)
        putWord(pdu, r);
    return frame(tid, unit, pdu);
}

// The answer to a function 4 read of one whole module with --fixed, 19 bytes long. The module is
// independent of the unit, since the module area is addressed by register.
QByteArray fixedModuleReply(int tid, int unit, int module)
{
    QList<quint16> regs;
    for (int i = 0; i < 5; ++i)
        regs.append(fixedModuleRegister(ModuleBase + 5 * module + i));
    return registersReply(tid, unit, 4, regs);
}

// An exception sets the top bit of the function, so function 4 comes back as 0x84, followed by one
// code byte. The whole frame is 9 bytes.
QByteArray exceptionReply(int tid, int unit, int function, int code)
{
    QByteArray pdu;
    pdu.append(char(function | 0x80));
    pdu.append(char(code));
    return frame(tid, unit, pdu);
}

// ---- the simulator process -----------------------------------------------

class Simulator
{
public:
    // Only stores the arguments; no process exists until start() is called.
    explicit Simulator(QStringList args)
        : m_args(std::move(args))
    {
    }
    // Asks the process to end and waits, and kills it only if that wait runs out. The second wait
    // collects a killed process before m_process is destroyed.
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(Timeout))
                m_process.kill();
            m_process.waitForFinished(Timeout);
        }
    }

    // Returns true only once the simulator has announced a usable port, so a client may connect
    // straight afterwards. A process that exits early makes waitForLine() give up, and that ends
    // in false as well.
    bool start()
    {
        m_process.setProgram(TestPaths::simulator());
        // Port 0 lets the system choose a free port, so tests cannot collide with each other or
        // with another service. The pair goes after the arguments of the test.
        m_process.setArguments(m_args + QStringList{QStringLiteral("--port"), QStringLiteral("0")});
        m_process.start();
        if (!m_process.waitForStarted(Timeout))
            return false;
        // The greedy host part reaches to the last colon, so a host that contains colons itself
        // still leaves the port in the second group.
        static const QRegularExpression listening(QStringLiteral("^listening (.+):(\\d+)$"));
        const auto line = waitForLine(listening);
        if (!line)
            return false;
        m_port = quint16(listening.match(*line).captured(2).toUInt());
        return m_port != 0;
    }

    quint16 port() const { return m_port; }
    // Direct access for tests that check the process state, send a signal or wait for its end.
    QProcess &process() { return m_process; }

    // Every stdout line seen so far, reading whatever has arrived meanwhile.
    QStringList lines()
    {
        collect();
        return m_lines;
    }

    // Connection events and complaints (stderr) seen so far.
    QString errors()
    {
        // Returns only what QProcess has already taken from the pipe. Callers that expect a line
        // still on its way poll this with a QTRY macro, whose event loop lets more data in.
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }

    // Searches from the first stored line on every pass, so a line that arrived before the call is
    // found too. Returns the first match, or nothing when the time is up or the process has ended.
    std::optional<QString> waitForLine(const QRegularExpression &pattern, int timeout = Timeout)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Output is collected before the process state is looked at, so lines written just
            // before an exit are still searched.
            collect();
            for (const QString &line : std::as_const(m_lines)) {
                if (pattern.match(line).hasMatch())
                    return line;
            }
            const qint64 left = timeout - clock.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            // Waits in slices of at most 200 ms so that the clock and the process state are looked
            // at again regularly.
            m_process.waitForReadyRead(int(qMin<qint64>(left, 200)));
        }
    }

private:
    // Moves complete lines from stdout into m_lines. Decoding waits for the newline, so a line or
    // a multi-byte character cut by a read boundary is put together first.
    void collect()
    {
        m_pending += m_process.readAllStandardOutput();
        int newline;
        while ((newline = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(newline)));
            m_pending.remove(0, newline + 1);
        }
    }

    QStringList m_args;
    QProcess m_process;
    // Bytes after the last newline, kept until the rest of that line arrives.
    QByteArray m_pending;
    // Never shortened, so tests can count over the whole life of the process.
    QStringList m_lines;
    // Accumulated text and not lines; the patterns applied to it use the multiline option where
    // they need line anchors.
    QString m_errors;
    // Stays 0 until start() has parsed the listening line.
    quint16 m_port = 0;
};

// ---- clients -------------------------------------------------------------

struct ModbusDeleter
{
    // Freeing a libmodbus context does not close its socket, so the close comes first. This also
    // runs when connectModbus() gives up after creating the context.
    void operator()(modbus_t *ctx) const
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using ModbusClient = std::unique_ptr<modbus_t, ModbusDeleter>;

// Returns a connected context, or null if any step fails. The unit set here stays in force until a
// test calls modbus_set_slave(), so one connection can speak for several units in turn.
ModbusClient connectModbus(quint16 port, int unit = 255)
{
    ModbusClient ctx(modbus_new_tcp("127.0.0.1", port));
    if (!ctx)
        return nullptr;
    modbus_set_slave(ctx.get(), unit);
    // Takes seconds and microseconds, so Timeout becomes 10 s. It is far longer than the library
    // default, which keeps a slow machine from looking like a missing answer.
    modbus_set_response_timeout(ctx.get(), Timeout / 1000, 0);
    if (modbus_connect(ctx.get()) != 0)
        return nullptr;
    return ctx;
}

// Registers read with function 4 (or 3), or the errno of the failure.
struct ReadResult
{
    // Holds exactly the requested number of registers on success and is empty on failure.
    QList<quint16> regs;
    // 0 on success, errno when libmodbus reports a failure, and -1 when it returned a different
    // count than was asked for.
    int error = 0;
};

// Any function other than 3 is sent as function 4. Tests compare both, since the simulator answers
// them from the same registers.
ReadResult readRegisters(modbus_t *ctx, int address, int count, int function = 4)
{
    ReadResult r;
    // Sized up front because libmodbus writes directly into the buffer.
    QList<quint16> buffer(count);
    const int rc = function == 3 ? modbus_read_registers(ctx, address, count, buffer.data())
                                 : modbus_read_input_registers(ctx, address, count, buffer.data());
    if (rc == count)
        r.regs = buffer;
    else
        r.error = rc < 0 ? errno : -1;
    return r;
}

// A blocking TCP client that knows nothing about Modbus. Tests use it to send several requests in
// one write, to send frames libmodbus would not build, and to see the exact bytes and timing of
// the answers.
class RawClient
{
public:
    bool connectTo(quint16 port)
    {
        // Success means that the TCP handshake is done. It does not mean that the simulator has
        // accepted the connection: a second client can connect while another is still being
        // served.
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(Timeout);
    }

    // write() only queues the bytes, so the loop pushes them out before returning. True means they
    // were handed to the system, not that the simulator has read them.
    bool send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(Timeout))
                return false;
        }
        return true;
    }

    // Up to n bytes; fewer only when the wait ran out or the peer closed.
    QByteArray read(int n, int timeout = Timeout)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_socket.bytesAvailable() < n) {
            // The timeout covers the whole call and not each arrival. With a timeout of 0 the loop
            // ends at once and only bytes already buffered are returned.
            const qint64 left = timeout - clock.elapsed();
            if (left <= 0 || !m_socket.waitForReadyRead(int(left)))
                break;
        }
        // Takes no more than n bytes, so anything that follows stays buffered and makes a later
        // staysQuiet() fail.
        return m_socket.read(n);
    }

    // True when nothing at all arrives within quietMs.
    bool staysQuiet(int quietMs)
    {
        // Bytes left over from an earlier read count as noise. A connection that closes without
        // sending counts as quiet, so tests that need it open check the socket state as well.
        if (m_socket.bytesAvailable() > 0)
            return false;
        m_socket.waitForReadyRead(quietMs);
        return m_socket.bytesAvailable() == 0;
    }

    bool waitForDisconnect()
    {
        // Checked first because waitForDisconnected() returns false on a socket that is already
        // unconnected, which would turn an early close into a failure.
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        return m_socket.waitForDisconnected(Timeout);
    }

    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

// Counts matches that do not overlap. The patterns passed in decide what a match is, so counting
// whole log lines needs a pattern with the multiline option and both anchors.
int countMatches(const QRegularExpression &pattern, const QString &text)
{
    int n = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

// Holds no fields, so tests can run singly or in any order. A slot whose name ends in _data fills
// the table for the slot of the same name without the suffix, which then runs once per row and
// fetches its columns by name.
class TestSimulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpListsEveryOption_data();
    void helpListsEveryOption();
    void versionIsPrinted();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void acceptsGoodArguments_data();
    void acceptsGoodArguments();

    void fixedModuleBlock_data();
    void fixedModuleBlock();
    void fixedFortyRegisterWindow_data();
    void fixedFortyRegisterWindow();
    void missingModules_data();
    void missingModules();
    void liveWeightsDrift();
    void liveWeightsSigns_data();
    void liveWeightsSigns();

    void parameterWriteThenRead_data();
    void parameterWriteThenRead();
    void parametersKeptPerUnit_data();
    void parametersKeptPerUnit();
    void everyUnitHasItsOwnParameters();
    void perModuleStartValues_data();
    void perModuleStartValues();
    void selectorPicksDialogBank_data();
    void selectorPicksDialogBank();
    void dialogRegisterWriteThenRead_data();
    void dialogRegisterWriteThenRead();
    void exceptionReplies_data();
    void exceptionReplies();
    void absentModules_data();
    void absentModules();
    void liveRegistersStepPerRead();
    void liveRegistersMoveWithoutFixed();

    void echoesTransactionAndUnit_data();
    void echoesTransactionAndUnit();
    void pipelinedRequestsAnsweredInOrder();
    void impossibleFrameClosesConnection_data();
    void impossibleFrameClosesConnection();
    void servesNextClientWhenOneLeaves();

    void silentNeverAnswers();
    void delayHoldsAnswerBack();
    void dropAfterClosesEachConnection();
    void dropWriteClosesInsteadOfAnswering_data();
    void dropWriteClosesInsteadOfAnswering();
    void splitSendsAnswerInTwoParts_data();
    void splitSendsAnswerInTwoParts();
    void mergeSendsAnswersInPairs();
    void mergeFlushesLoneAnswer();
    void garbageAfterInjectsOncePerConnection();
    void closeEveryClosesIdleConnection_data();
    void closeEveryClosesIdleConnection();
    void closeEveryFinishesAnswerUnderWay();
    void closeEveryLetsPollingClientReconnect();
    void verboseLogsEachRequest_data();
    void verboseLogsEachRequest();

    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();
};

// ---- command line --------------------------------------------------------

void TestSimulator::helpListsEveryOption_data()
{
    // The option doubles as the row name, so a failure names the missing option.
    QTest::addColumn<QString>("option");
    for (const char *o : {"--host", "--port", "--fixed", "--missing", "--silent", "--delay", "--drop-after", "--split",
                          "--merge", "--exception", "--garbage-after", "--close-every", "--verbose", "--help",
                          "--version", "--absent", "--drop-write", "--per-module", "--refuse-write"})
        QTest::newRow(o) << QString::fromLatin1(o);
}

void TestSimulator::helpListsEveryOption()
{
    QFETCH(QString, option);
    QProcess p;
    p.start(TestPaths::simulator(), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(Timeout));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    // The option has to open an indented line of the help text, so a mention inside another
    // option's description does not count. Escaping keeps the option from being read as a pattern.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\s+") + QRegularExpression::escape(option) + QStringLiteral("\\b"),
                                QRegularExpression::MultilineOption)
                 .match(help)
                 .hasMatch(),
             qPrintable(help));
}

void TestSimulator::versionIsPrinted()
{
    QProcess p;
    // With --verbose in front, the comparison below also shows that no log output gets mixed into
    // the version line.
    p.start(TestPaths::simulator(), {QStringLiteral("--verbose"), QStringLiteral("--version")});
    QVERIFY(p.waitForFinished(Timeout));
    QCOMPARE(p.exitCode(), 0);
    // KORVANE_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("korvane-sim " KORVANE_VERSION "\n"));
}

void TestSimulator::rejectsBadArguments_data()
{
    // Several rows sit just outside a limit: module 64 where 63 is the last, 3600001 ms where
    // 3600000 is accepted, register 0x10000 where 0xFFFF is the highest. Rows without a value end
    // the command line with the option, so nothing can be taken for its value.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")};
    QTest::newRow("stray argument") << QStringList{QStringLiteral("fixed")};
    QTest::newRow("port too big") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
    QTest::newRow("port missing value") << QStringList{QStringLiteral("--port")};
    QTest::newRow("module out of range") << QStringList{QStringLiteral("--missing"), QStringLiteral("64")};
    QTest::newRow("backwards range") << QStringList{QStringLiteral("--missing"), QStringLiteral("9-3")};
    QTest::newRow("exception without code") << QStringList{QStringLiteral("--exception"), QStringLiteral("0x2302")};
    QTest::newRow("exception code libmodbus lacks")
        << QStringList{QStringLiteral("--exception"), QStringLiteral("0x2302:12")};
    QTest::newRow("negative delay") << QStringList{QStringLiteral("--delay"), QStringLiteral("-5")};
    QTest::newRow("drop after zero") << QStringList{QStringLiteral("--drop-after"), QStringLiteral("0")};
    QTest::newRow("flag given a value") << QStringList{QStringLiteral("--fixed=yes")};
    QTest::newRow("close every zero") << QStringList{QStringLiteral("--close-every"), QStringLiteral("0")};
    QTest::newRow("negative close every") << QStringList{QStringLiteral("--close-every"), QStringLiteral("-500")};
    QTest::newRow("close every beyond an hour")
        << QStringList{QStringLiteral("--close-every"), QStringLiteral("3600001")};
    QTest::newRow("close every with a unit") << QStringList{QStringLiteral("--close-every"), QStringLiteral("500ms")};
    QTest::newRow("close every missing value")
        << QStringList{QStringLiteral("--verbose"), QStringLiteral("--close-every")};
    QTest::newRow("drop write zero") << QStringList{QStringLiteral("--drop-write"), QStringLiteral("0")};
    QTest::newRow("negative drop write") << QStringList{QStringLiteral("--drop-write"), QStringLiteral("-1")};
    QTest::newRow("drop write missing value") << QStringList{QStringLiteral("--drop-write")};
    QTest::newRow("absent beyond the last module") << QStringList{QStringLiteral("--absent"), QStringLiteral("70")};
    QTest::newRow("absent unit 255") << QStringList{QStringLiteral("--absent"), QStringLiteral("255")};
    QTest::newRow("absent not a number") << QStringList{QStringLiteral("--absent"), QStringLiteral("x")};
    // The range starts at a valid module, so checking only its first number would let it through.
    QTest::newRow("absent range past the end") << QStringList{QStringLiteral("--absent"), QStringLiteral("60-64")};
    QTest::newRow("refuse write without code")
        << QStringList{QStringLiteral("--refuse-write"), QStringLiteral("0x2067")};
    QTest::newRow("refuse write code libmodbus lacks")
        << QStringList{QStringLiteral("--refuse-write"), QStringLiteral("0x2067:0")};
    QTest::newRow("refuse write beyond the last register")
        << QStringList{QStringLiteral("--refuse-write"), QStringLiteral("0x10000:6")};
    QTest::newRow("per module given a value") << QStringList{QStringLiteral("--per-module=yes")};
}

void TestSimulator::rejectsBadArguments()
{
    QFETCH(QStringList, args);
    QProcess p;
    // Port 0 comes first and the arguments of the row follow, so a row with its own --port is
    // still the last word. A row accepted by mistake would leave a server running, and the wait
    // below would run out.
    p.start(TestPaths::simulator(), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + args);
    QVERIFY(p.waitForFinished(Timeout));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    // The arguments must be refused before the port is opened, so the listening line may not
    // appear even briefly.
    QVERIFY(!p.readAllStandardOutput().contains("listening"));
    QVERIFY(!p.readAllStandardError().isEmpty());
}

void TestSimulator::acceptsGoodArguments_data()
{
    // Covers the accepted ends of the ranges (1 and 3600000 ms, modules 0 and 63) and both
    // spellings, "--option value" and "--option=value".
    QTest::addColumn<QStringList>("args");
    QTest::newRow("close every, smallest") << QStringList{QStringLiteral("--close-every"), QStringLiteral("1")};
    QTest::newRow("close every, largest") << QStringList{QStringLiteral("--close-every"), QStringLiteral("3600000")};
    QTest::newRow("close every among other faults")
        << QStringList{QStringLiteral("--fixed"), QStringLiteral("--verbose"),         QStringLiteral("--delay"),
                       QStringLiteral("100"),     QStringLiteral("--close-every=250"), QStringLiteral("--drop-after"),
                       QStringLiteral("4")};
    QTest::newRow("absent list") << QStringList{QStringLiteral("--absent"), QStringLiteral("5,12,40-42")};
    QTest::newRow("absent none") << QStringList{QStringLiteral("--absent=none")};
    QTest::newRow("absent first and last module") << QStringList{QStringLiteral("--absent"), QStringLiteral("0,63")};
    QTest::newRow("drop write, first") << QStringList{QStringLiteral("--drop-write"), QStringLiteral("1")};
    QTest::newRow("drop write with other faults")
        << QStringList{QStringLiteral("--fixed"), QStringLiteral("--drop-write=3"), QStringLiteral("--drop-after"),
                       QStringLiteral("2"),       QStringLiteral("--absent"),       QStringLiteral("7")};
}

void TestSimulator::acceptsGoodArguments()
{
    QFETCH(QStringList, args);
    Simulator sim(args);
    // Passes only if the listening line was printed, so it covers the parsing of the arguments and
    // the opening of the port.
    QVERIFY(sim.start());
    // An option accepted at first must not end the process right after the port is announced.
    QCOMPARE(sim.process().state(), QProcess::Running);
}

// ---- module data ---------------------------------------------------------

void TestSimulator::fixedModuleBlock_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("function");
    // Modules 7 and 8 lie on either side of the first 40-register window, and 0 and 63 are the
    // ends of the area.
    for (int m : {0, 3, 7, 8, 63}) {
        QTest::addRow("module %d fn 4", m) << m << 4;
        QTest::addRow("module %d fn 3", m) << m << 3;
    }
}

void TestSimulator::fixedModuleBlock()
{
    QFETCH(int, module);
    QFETCH(int, function);
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port());
    QVERIFY(ctx);

    const ReadResult r = readRegisters(ctx.get(), ModuleBase + 5 * module, 5, function);
    // QCOMPARE leaves the test function on a mismatch, so the indexing below is not reached with
    // the empty list of a failed read.
    QCOMPARE(r.error, 0);
    // The weights are spelled out here and not taken from fixedGross(), so this test does not
    // depend on the helpers used by the frame comparisons. Module 8 must give 9000 gross and 8200
    // net.
    QCOMPARE(joinWords(r.regs[0], r.regs[1]), 1000 * (module + 1));
    QCOMPARE(joinWords(r.regs[2], r.regs[3]), 1000 * (module + 1) - 100 * module);
    QCOMPARE(int(r.regs[4]), module);
}

void TestSimulator::fixedFortyRegisterWindow_data()
{
    QTest::addColumn<int>("start");
    QTest::newRow("modules 0..7") << ModuleBase;
    // Offset 280 plus 40 registers ends at offset 319, the last register of module 63.
    QTest::newRow("modules 56..63, up to the last register") << ModuleBase + 5 * 56;
    // Offset 7 is the high net word of module 1, and the window ends at offset 46, the low gross
    // word of module 9. Answers may therefore not depend on reads starting at a module.
    QTest::newRow("window starting mid-module") << ModuleBase + 7;
}

void TestSimulator::fixedFortyRegisterWindow()
{
    QFETCH(int, start);
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port());
    QVERIFY(ctx);

    // 40 registers are exactly eight modules when the start is aligned.
    const ReadResult r = readRegisters(ctx.get(), start, 40);
    QCOMPARE(r.error, 0);
    for (int i = 0; i < 40; ++i)
        QCOMPARE(r.regs[i], fixedModuleRegister(start + i));
}

void TestSimulator::missingModules_data()
{
    // With --fixed no module is missing by default; without it 5, 12 and 40 are. A list given with
    // --missing replaces that default and does not add to it, hence 5 and 12 among the present
    // modules in the range row.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("missing");
    QTest::addColumn<QList<int>>("present");
    QTest::newRow("fixed, chosen") << QStringList{QStringLiteral("--fixed"), QStringLiteral("--missing"),
                                                  QStringLiteral("5,9")}
                                   << QList<int>{5, 9} << QList<int>{4, 6, 8, 10};
    QTest::newRow("fixed, none by default")
        << QStringList{QStringLiteral("--fixed")} << QList<int>{} << QList<int>{5, 12, 40};
    QTest::newRow("live, default") << QStringList{} << QList<int>{5, 12, 40} << QList<int>{0, 4, 6, 13, 63};
    QTest::newRow("live, chosen range") << QStringList{QStringLiteral("--missing"), QStringLiteral("40-41")}
                                        << QList<int>{40, 41} << QList<int>{5, 12, 39, 42};
    QTest::newRow("live, none") << QStringList{QStringLiteral("--missing"), QStringLiteral("none")} << QList<int>{}
                                << QList<int>{5, 12, 40};
}

void TestSimulator::missingModules()
{
    QFETCH(QStringList, args);
    QFETCH(QList<int>, missing);
    QFETCH(QList<int>, present);
    // Needed because a present module reports its own number as qualifier with --fixed and 0
    // without it.
    const bool fixed = args.contains(QLatin1String("--fixed"));
    Simulator sim(args);
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port());
    QVERIFY(ctx);

    for (int m : missing) {
        const ReadResult r = readRegisters(ctx.get(), ModuleBase + 5 * m, 5);
        QCOMPARE(r.error, 0);
        // A missing module is not an error: the read succeeds, and only the qualifier tells its
        // zero weights from a real weight of 0.
        QCOMPARE(r.regs, (QList<quint16>{0, 0, 0, 0, MissingQualifier}));
    }
    for (int m : present) {
        const ReadResult r = readRegisters(ctx.get(), ModuleBase + 5 * m, 5);
        QCOMPARE(r.error, 0);
        QCOMPARE(int(r.regs[4]), fixed ? m : 0);
    }
}

void TestSimulator::liveWeightsDrift()
{
    Simulator sim({});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port());
    QVERIFY(ctx);

    // The tare is fixed per module, so gross - net must not move while the
    // weights do.
    const ReadResult first = readRegisters(ctx.get(), ModuleBase, 40);
    QCOMPARE(first.error, 0);
    // Declared outside the loop because the loop condition and the checks after it use the last
    // sample.
    ReadResult later;
    QElapsedTimer clock;
    clock.start();
    // Polls until the gross weight of module 0 differs from the first sample, since the time of a
    // change is not known. The loop can also end by timeout, so the check after it decides which
    // of the two happened.
    do {
        later = readRegisters(ctx.get(), ModuleBase, 40);
        QCOMPARE(later.error, 0);
    } while (later.regs.mid(0, 2) == first.regs.mid(0, 2) && clock.elapsed() < Timeout);
    QVERIFY2(later.regs.mid(0, 2) != first.regs.mid(0, 2), "module 0 held still");
    // The 40 registers read above hold modules 0 to 7.
    for (int m = 0; m < 8; ++m) {
        if (m == 5)
            continue; // missing by default
        const auto &a = first.regs;
        const auto &b = later.regs;
        const int i = 5 * m;
        // Both sides are gross minus net, the tare, taken from one sample each.
        QCOMPARE(joinWords(a[i], a[i + 1]) - joinWords(a[i + 2], a[i + 3]),
                 joinWords(b[i], b[i + 1]) - joinWords(b[i + 2], b[i + 3]));
        QCOMPARE(int(b[i + 4]), 0);
    }
}

void TestSimulator::liveWeightsSigns_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<bool>("grossNegative");
    QTest::addColumn<bool>("netNegative");
    // Gross and net can differ in sign: module 2 has a positive gross and a negative net, and
    // module 33 is negative in both. A client that drops the high word or its sign fails on these
    // rows.
    QTest::newRow("module 0") << 0 << false << false;
    QTest::newRow("module 2") << 2 << false << true;
    QTest::newRow("module 3") << 3 << false << false;
    QTest::newRow("module 17") << 17 << false << true;
    QTest::newRow("module 33") << 33 << true << true;
    QTest::newRow("module 50") << 50 << false << true;
    QTest::newRow("module 63") << 63 << false << false;
}

void TestSimulator::liveWeightsSigns()
{
    QFETCH(int, module);
    QFETCH(bool, grossNegative);
    QFETCH(bool, netNegative);
    Simulator sim({});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port());
    QVERIFY(ctx);

    // Several samples, so a sign that only holds at one point of the drift fails.
    for (int i = 0; i < 5; ++i) {
        // The whole module is read in one request, so gross and net belong to the same sample.
        const ReadResult r = readRegisters(ctx.get(), ModuleBase + 5 * module, 5);
        QCOMPARE(r.error, 0);
        QCOMPARE(joinWords(r.regs[0], r.regs[1]) < 0, grossNegative);
        QCOMPARE(joinWords(r.regs[2], r.regs[3]) < 0, netNegative);
        // Lets the weights move on between samples.
        QTest::qWait(50);
    }
}

// ---- parameters, selector, dialog registers ------------------------------

void TestSimulator::parameterWriteThenRead_data()
{
    // The rows take each of the four sheets once, with n at the first, a middle and the last
    // position, and values that set the sign bit, clear every bit or fill all 31 value bits.
    QTest::addColumn<int>("sheetIndex");
    QTest::addColumn<int>("n");
    QTest::addColumn<qint32>("value");
    QTest::newRow("sheet 0x2100, first") << 0 << 1 << qint32(0x12345678);
    QTest::newRow("sheet 0x2400, middle, negative") << 1 << 64 << qint32(-123456);
    QTest::newRow("sheet 0x2300, last, zero") << 2 << 127 << qint32(0);
    QTest::newRow("sheet 0x2500, largest") << 3 << 2 << qint32(0x7FFFFFFF);
}

void TestSimulator::parameterWriteThenRead()
{
    QFETCH(int, sheetIndex);
    QFETCH(int, n);
    QFETCH(qint32, value);
    // In index order and not in address order: index 1 is 0x2400 and index 2 is 0x2300.
    // initialParameter() relies on the same order.
    const int sheets[] = {0x2100, 0x2400, 0x2300, 0x2500};
    // A parameter takes two registers and n counts from 1, so parameter 127 of sheet 0x2300 sits
    // at 0x2300 + 252, which is 0x23FC.
    const int address = sheets[sheetIndex] + 2 * (n - 1);
    // Parameter 127 is the last of its sheet, so its neighbour is the one before it.
    const int neighbourN = n == 127 ? n - 1 : n + 1;
    const int neighbour = sheets[sheetIndex] + 2 * (neighbourN - 1);
    const int otherSheet = (sheetIndex + 1) % 4;
    const int sameNOtherSheet = sheets[otherSheet] + 2 * (n - 1);

    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    {
        // This client lives only inside the block. It has to be gone before the second one
        // connects, because the simulator serves one connection at a time.
        auto ctx = connectModbus(sim.port());
        QVERIFY(ctx);
        ReadResult r = readRegisters(ctx.get(), address, 2);
        QCOMPARE(r.error, 0);
        QCOMPARE(joinWords(r.regs[0], r.regs[1]), initialParameter(sheetIndex, n));

        // High word first, as joinWords() expects: -123456 is sent as 0xFFFE and 0x1DC0.
        const quint16 words[2] = {quint16(quint32(value) >> 16), quint16(quint32(value) & 0xFFFF)};
        QCOMPARE(modbus_write_registers(ctx.get(), address, 2, words), 2);

        r = readRegisters(ctx.get(), address, 2);
        QCOMPARE(r.error, 0);
        QCOMPARE(joinWords(r.regs[0], r.regs[1]), value);
        // The neighbour and the same n in another sheet must keep their start values, which
        // catches a write that lands at a wrong offset or in a wrong sheet.
        r = readRegisters(ctx.get(), neighbour, 2);
        QCOMPARE(joinWords(r.regs[0], r.regs[1]), initialParameter(sheetIndex, neighbourN));
        r = readRegisters(ctx.get(), sameNOtherSheet, 2);
        QCOMPARE(joinWords(r.regs[0], r.regs[1]), initialParameter(otherSheet, n));
    }
    // The gateway keeps what was written when the client reconnects.
    auto again = connectModbus(sim.port());
    QVERIFY(again);
    const ReadResult r = readRegisters(again.get(), address, 2);
    QCOMPARE(r.error, 0);
    QCOMPARE(joinWords(r.regs[0], r.regs[1]), value);
}

void TestSimulator::parametersKeptPerUnit_data()
{
    // Each row writes through one unit and reads the same address through another. Parameters in
    // the sheets are kept per unit, other registers are common to all units, and --per-module
    // makes those separate as well.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("writeUnit");
    QTest::addColumn<int>("readUnit");
    QTest::addColumn<int>("address");
    // One word: function 6; more: function 16.
    QTest::addColumn<QList<quint16>>("words");
    // True when the reading unit must see the written words, which includes rows where both units
    // are the same.
    QTest::addColumn<bool>("shared");

    const QStringList fixed{QStringLiteral("--fixed")};
    const QStringList perModule{QStringLiteral("--fixed"), QStringLiteral("--per-module")};
    // Parameter 5 of the first sheet, at 0x2108.
    const int p5 = 0x2100 + 2 * 4;
    const QList<quint16> pair{0x1234, 0x5678};
    QTest::newRow("parameter, unit 3 reads its own write") << fixed << 3 << 3 << p5 << pair << true;
    QTest::newRow("parameter, unit 4 keeps its own") << fixed << 3 << 4 << p5 << pair << false;
    QTest::newRow("parameter, unit 0 keeps its own") << fixed << 3 << 0 << p5 << pair << false;
    QTest::newRow("parameter, unit 255 keeps its own") << fixed << 3 << 255 << 0x2500 + 2 * 126 << pair << false;
    QTest::newRow("parameter, unit 0 ignores unit 255") << fixed << 255 << 0 << 0x2400 << pair << false;
    QTest::newRow("parameter, unit 63 ignores unit 0") << fixed << 0 << 63 << 0x2300 + 2 * 20 << pair << false;
    // The odd address is the low word of parameter 11, so a single-register write to half of a
    // pair must stay within its unit too.
    QTest::newRow("parameter fn 6, unit 62 ignores unit 63")
        << fixed << 63 << 62 << 0x2300 + 2 * 10 + 1 << QList<quint16>{0xBEEF} << false;
    QTest::newRow("parameter fn 6, unit 63 reads its own")
        << fixed << 63 << 63 << 0x2300 + 2 * 10 + 1 << QList<quint16>{0xBEEF} << true;
    QTest::newRow("dialog register is shared") << fixed << 3 << 4 << 0x0200 << QList<quint16>{0x4321} << true;
    // Parameter 127 ends at 0x25FD, so 0x25FE is the first register after the sheet and already
    // behaves like a dialog register.
    QTest::newRow("dialog register past the last sheet is shared")
        << fixed << 3 << 4 << 0x2500 + 2 * 127 << QList<quint16>{0x4321} << true;
    QTest::newRow("calibration bank is shared") << fixed << 3 << 0 << 0x0230 << QList<quint16>{0x0F0F, 0xF0F0} << true;
    // The written 2 differs from the selector's start value of 0, as the check before the write
    // requires.
    QTest::newRow("selector is shared") << fixed << 3 << 255 << Selector << QList<quint16>{2} << true;
    QTest::newRow("per module: dialog register kept per unit")
        << perModule << 3 << 4 << 0x0200 << QList<quint16>{0x4321} << false;
    QTest::newRow("per module: dialog register, unit 3 reads its own write")
        << perModule << 3 << 3 << 0x0200 << QList<quint16>{0x4321} << true;
    QTest::newRow("per module: unit 0 ignores unit 255's dialog register")
        << perModule << 255 << 0 << 0x0280 << QList<quint16>{0x4321} << false;
    QTest::newRow("per module: calibration bank kept per unit")
        << perModule << 3 << 0 << 0x0230 << QList<quint16>{0x0F0F, 0xF0F0} << false;
    QTest::newRow("per module: selector kept per unit")
        << perModule << 3 << 255 << Selector << QList<quint16>{2} << false;
    QTest::newRow("per module: parameter kept per unit") << perModule << 3 << 4 << p5 << pair << false;
}

void TestSimulator::parametersKeptPerUnit()
{
    QFETCH(QStringList, args);
    QFETCH(int, writeUnit);
    QFETCH(int, readUnit);
    QFETCH(int, address);
    QFETCH(QList<quint16>, words);
    QFETCH(bool, shared);
    const int count = int(words.size());
    Simulator sim(args);
    QVERIFY(sim.start());
    // Connects as the reading unit, because its view before the write is recorded first.
    auto ctx = connectModbus(sim.port(), readUnit);
    QVERIFY(ctx);

    const ReadResult before = readRegisters(ctx.get(), address, count);
    QCOMPARE(before.error, 0);
    // Otherwise a write that went nowhere would pass as one that showed.
    QVERIFY(before.regs != words);

    // Changes the unit on the same connection, so any separation seen below comes from the unit
    // byte and not from the connection.
    modbus_set_slave(ctx.get(), writeUnit);
    const int written = count == 1 ? modbus_write_register(ctx.get(), address, words[0])
                                   : modbus_write_registers(ctx.get(), address, count, words.data());
    QCOMPARE(written, count);
    // The writing unit must see its own write, otherwise unchanged values at the reading unit
    // would prove nothing.
    QCOMPARE(readRegisters(ctx.get(), address, count).regs, words);

    modbus_set_slave(ctx.get(), readUnit);
    // Function 4 here and function 3 below must give the same answer for the unit.
    QCOMPARE(readRegisters(ctx.get(), address, count, 4).regs, shared ? words : before.regs);
    QCOMPARE(readRegisters(ctx.get(), address, count, 3).regs, shared ? words : before.regs);
}

void TestSimulator::everyUnitHasItsOwnParameters()
{
    QList<int> units;
    // Units 0 to 63 are the modules; 255 is added as one more unit with parameters of its own, 65
    // in all.
    for (int unit = 0; unit < 64; ++unit)
        units.append(unit);
    units.append(255);
    const int sheetIndex = 1;
    const int n = 5;
    const int address = 0x2400 + 2 * (n - 1);
    // Gives a different negative value per unit: -1007 for unit 0 and -256007 for unit 255.
    auto valueFor = [](int unit) { return qint32(-1000 * (unit + 1) - 7); };

    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port());
    QVERIFY(ctx);

    for (int unit : units) {
        modbus_set_slave(ctx.get(), unit);
        // Read just before this unit's own write, so a change here means that a write of an
        // earlier unit leaked into it.
        const ReadResult r = readRegisters(ctx.get(), address, 2);
        QCOMPARE(r.error, 0);
        QCOMPARE(joinWords(r.regs[0], r.regs[1]), initialParameter(sheetIndex, n));
        const qint32 value = valueFor(unit);
        const quint16 words[2] = {quint16(quint32(value) >> 16), quint16(quint32(value) & 0xFFFF)};
        QCOMPARE(modbus_write_registers(ctx.get(), address, 2, words), 2);
    }
    // Read back only once all are written, so that a later write landing in
    // an earlier unit's set shows.
    for (int unit : units) {
        modbus_set_slave(ctx.get(), unit);
        // Covers parameters 4, 5 and 6 in one read, so the start values 2000004 and 2000006 must
        // still surround the written one.
        const ReadResult r = readRegisters(ctx.get(), address - 2, 6);
        QCOMPARE(r.error, 0);
        QCOMPARE(joinWords(r.regs[0], r.regs[1]), initialParameter(sheetIndex, n - 1));
        QCOMPARE(joinWords(r.regs[2], r.regs[3]), valueFor(unit));
        QCOMPARE(joinWords(r.regs[4], r.regs[5]), initialParameter(sheetIndex, n + 1));
    }
}

void TestSimulator::perModuleStartValues_data()
{
    // With --per-module a dialog register starts at its address plus 0x1000 per bank plus 0x0100
    // per unit, cut to 16 bits. Parameters start 1000 higher per unit, so parameter 1 of sheet
    // 0x2100 gives 1005001 for unit 5.
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("bank");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<quint16>>("expected");
    QTest::newRow("unit 0 reads as without the option") << 0 << 0 << 0x0200 << QList<quint16>{0x0200};
    QTest::newRow("unit 5, dialog register") << 5 << 0 << 0x0200 << QList<quint16>{0x0700};
    QTest::newRow("unit 5, a register without banks ignores its selector")
        << 5 << 2 << 0x0210 << QList<quint16>{0x0710};
    // Both registers are banked: 0x0230 + 0x1000 + 0x0500 gives 0x1730, and the next register one
    // more.
    QTest::newRow("unit 5, bank 1") << 5 << 1 << 0x0230 << QList<quint16>{0x1730, 0x1731};
    QTest::newRow("unit 63, bank 3, last banked register") << 63 << 3 << 0x024F << QList<quint16>{0x714F};
    // 0xFFFF + 0x3F00 is 0x13EFF, which leaves 0x3EFF in 16 bits.
    QTest::newRow("unit 63, the last register wraps") << 63 << 0 << 0xFFFF << QList<quint16>{0x3EFF};
    QTest::newRow("unit 255, bank 2") << 255 << 2 << 0x0240 << QList<quint16>{quint16(0x0240 + 0x2000 + 0xFF00)};
    // 1005001 and 4255127 as high and low word.
    QTest::newRow("unit 5, first parameter of sheet 1") << 5 << 0 << 0x2100 << QList<quint16>{0x000F, 0x55C9};
    QTest::newRow("unit 255, last parameter of sheet 4")
        << 255 << 3 << 0x2500 + 2 * 126 << QList<quint16>{0x0040, 0xED97};
}

void TestSimulator::perModuleStartValues()
{
    QFETCH(int, unit);
    QFETCH(int, bank);
    QFETCH(int, address);
    QFETCH(QList<quint16>, expected);
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--per-module")});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port(), unit);
    QVERIFY(ctx);

    // Done in bank 0 rows as well, so every row goes through the same steps.
    QCOMPARE(modbus_write_register(ctx.get(), Selector, bank), 1);
    // Another module picking another bank changes nothing here.
    modbus_set_slave(ctx.get(), unit == 7 ? 8 : 7);
    // The other unit takes the next bank, with 3 going round to 0, so it always differs from the
    // bank under test.
    QCOMPARE(modbus_write_register(ctx.get(), Selector, (bank + 1) % 4), 1);
    modbus_set_slave(ctx.get(), unit);
    // Read back before the data check, so a selector shared between units is told apart from wrong
    // start values.
    QCOMPARE(readRegisters(ctx.get(), Selector, 1).regs, QList<quint16>{quint16(bank)});
    QCOMPARE(readRegisters(ctx.get(), address, int(expected.size())).regs, expected);
}

void TestSimulator::selectorPicksDialogBank_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<bool>("banked");
    // 0x0230 and 0x024F are the two ends of the banked range.
    for (int reg : {0x0230, 0x0231, 0x0240, 0x024F})
        QTest::addRow("banked 0x%04X", reg) << reg << true;
    // 0x022F lies just below the banked range. The second entry is 0x0261, one past the live
    // register at 0x0260; the live registers cannot be used here because their values step with
    // every read.
    for (int reg : {0x022F, 0x0250 + 0x10 + 1, 0x0200, 0x1234, 0x0010, 0xFFFF})
        QTest::addRow("single 0x%04X", reg) << reg << false;
}

void TestSimulator::selectorPicksDialogBank()
{
    QFETCH(int, reg);
    QFETCH(bool, banked);
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port());
    QVERIFY(ctx);

    for (int bank : {0, 1, 2, 3}) {
        QCOMPARE(modbus_write_register(ctx.get(), Selector, bank), 1);
        ReadResult r = readRegisters(ctx.get(), Selector, 1);
        QCOMPARE(r.regs, QList<quint16>{quint16(bank)});
        r = readRegisters(ctx.get(), reg, 1);
        QCOMPARE(r.error, 0);
        // A register without banks must show its bank 0 value under every selection.
        QCOMPARE(r.regs[0], initialDialog(reg, banked ? bank : 0));
    }

    // A write lands in the selected bank only; a register without banks
    // keeps it whatever the selector says.
    QCOMPARE(modbus_write_register(ctx.get(), Selector, 2), 1);
    // Written while bank 2 is selected. For 0x0230, selecting bank 1 must then show 0x1230 again,
    // and going back to bank 2 must bring 0xBEEF back.
    QCOMPARE(modbus_write_register(ctx.get(), reg, 0xBEEF), 1);
    QCOMPARE(readRegisters(ctx.get(), reg, 1).regs, QList<quint16>{0xBEEF});
    QCOMPARE(modbus_write_register(ctx.get(), Selector, 1), 1);
    QCOMPARE(readRegisters(ctx.get(), reg, 1).regs, QList<quint16>{banked ? initialDialog(reg, 1) : quint16(0xBEEF)});
    QCOMPARE(modbus_write_register(ctx.get(), Selector, 2), 1);
    QCOMPARE(readRegisters(ctx.get(), reg, 1).regs, QList<quint16>{0xBEEF});

    // A refused selector value leaves the selection alone.
    QCOMPARE(modbus_write_register(ctx.get(), Selector, 4), -1);
    // errno has to be looked at before the next libmodbus call can change it.
    QCOMPARE(errno, EMBXILVAL);
    QCOMPARE(readRegisters(ctx.get(), Selector, 1).regs, QList<quint16>{2});
}

void TestSimulator::dialogRegisterWriteThenRead_data()
{
    // The values differ from the start value of their register, including the 0 written to 0x1234,
    // so a write that is acknowledged but not stored fails.
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("fn 6, 0x0010") << 6 << 0x0010 << QList<int>{0x55AA};
    QTest::newRow("fn 6, 0x1234") << 6 << 0x1234 << QList<int>{0};
    QTest::newRow("fn 16, one register") << 16 << 0x0100 << QList<int>{0xFFFF};
    QTest::newRow("fn 16, three registers") << 16 << 0x0200 << QList<int>{1, 2, 3};
}

void TestSimulator::dialogRegisterWriteThenRead()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<int>, values);
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port());
    QVERIFY(ctx);

    QList<quint16> words;
    // The column holds int while libmodbus takes 16-bit words.
    for (int v : values)
        words.append(quint16(v));
    const int count = int(words.size());
    if (function == 6)
        QCOMPARE(modbus_write_register(ctx.get(), address, words[0]), 1);
    else
        QCOMPARE(modbus_write_registers(ctx.get(), address, count, words.data()), count);

    // The write is read back with both read functions, as either may be used by a client.
    QCOMPARE(readRegisters(ctx.get(), address, count, 4).regs, words);
    QCOMPARE(readRegisters(ctx.get(), address, count, 3).regs, words);
    // The register after the write is untouched.
    QCOMPARE(readRegisters(ctx.get(), address + count, 1).regs, QList<quint16>{initialDialog(address + count, 0)});
}

void TestSimulator::exceptionReplies_data()
{
    // An expected errno of 0 means that the request must succeed. Such rows stand next to the
    // failing ones and pin down where a rule ends.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("unit");
    // Names the request to send; an unknown name fails the test instead of passing silently.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("address");
    // A register or bit count for reads and for write16, but the value to write for write6.
    QTest::addColumn<int>("countOrValue");
    QTest::addColumn<int>("expectedErrno");

    // A rule is written as address and code. It applies to any request whose range contains the
    // address, whether it reads or writes.
    const QStringList rule{QStringLiteral("--fixed"), QStringLiteral("--exception"), QStringLiteral("0x2302:2")};
    QTest::newRow("rule, exact pair") << rule << 255 << "read4" << 0x2302 << 2 << EMBXILADD;
    // Reads 0x2300 to 0x2303, so the rule's address lies in the middle of the range.
    QTest::newRow("rule, inside a longer read") << rule << 255 << "read4" << 0x2300 << 4 << EMBXILADD;
    QTest::newRow("rule, on a write") << rule << 255 << "write16" << 0x2302 << 2 << EMBXILADD;
    QTest::newRow("rule, next pair untouched") << rule << 255 << "read4" << 0x2304 << 2 << 0;
    QTest::newRow("rule, pair before untouched") << rule << 255 << "read4" << 0x2300 << 2 << 0;
    // 0x3327 is offset 39, the last register of a 40-register read from ModuleBase, so a check
    // that stops one short misses it.
    QTest::newRow("rule, in the 40-register block")
        << QStringList{QStringLiteral("--fixed"), QStringLiteral("--exception"), QStringLiteral("0x3327:6")} << 255
        << "read4" << ModuleBase << 40 << EMBXSBUSY;
    QTest::newRow("two rules, second one")
        << QStringList{QStringLiteral("--fixed"), QStringLiteral("--exception"), QStringLiteral("0x0200:4"),
                       QStringLiteral("--exception"), QStringLiteral("0x0300:5")}
        << 255 << "write6" << 0x0300 << 1 << EMBXACK;
    QTest::newRow("module area is read-only")
        << QStringList{QStringLiteral("--fixed")} << 255 << "write6" << ModuleBase << 7 << EMBXILADD;
    QTest::newRow("selector beyond 3") << QStringList{QStringLiteral("--fixed")} << 255 << "write6" << Selector << 4
                                       << EMBXILVAL;
    QTest::newRow("coils are not served")
        << QStringList{QStringLiteral("--fixed")} << 255 << "readbits" << 0 << 8 << EMBXILFUN;
    // Units 0 to 63 and 255 are served. Others get the gateway exception for a target that does
    // not respond, code 11.
    QTest::newRow("unit 64 is behind no module")
        << QStringList{QStringLiteral("--fixed")} << 64 << "read4" << ModuleBase << 5 << EMBXGTAR;
    QTest::newRow("unit 247") << QStringList{QStringLiteral("--fixed")} << 247 << "read4" << ModuleBase << 5
                              << EMBXGTAR;
    QTest::newRow("unit 0 is served") << QStringList{QStringLiteral("--fixed")} << 0 << "read4" << ModuleBase << 5 << 0;
    QTest::newRow("unit 63 is served") << QStringList{QStringLiteral("--fixed")} << 63 << "read4" << ModuleBase << 5
                                       << 0;
    const QStringList absentAndRule{QStringLiteral("--fixed"), QStringLiteral("--absent"), QStringLiteral("5"),
                                    QStringLiteral("--exception"), QStringLiteral("0x0200:4")};
    // Both conditions apply to this request. The absent module must win, so the answer is the
    // gateway exception and not code 4 from the rule.
    QTest::newRow("absent module before a rule") << absentAndRule << 5 << "write6" << 0x0200 << 1 << EMBXGTAR;
    QTest::newRow("rule for a module that is there") << absentAndRule << 4 << "write6" << 0x0200 << 1 << EMBXSFAIL;
    // The selector stays at 0 through all of these, which the check below reads.
    const QStringList refused{QStringLiteral("--fixed"), QStringLiteral("--refuse-write"), QStringLiteral("0x2067:6")};
    QTest::newRow("refused write, fn 6") << refused << 3 << "write6" << Selector << 2 << EMBXSBUSY;
    // Starts one register before the refused one with a count of 2, so the refusal has to look at
    // the whole range.
    QTest::newRow("refused write, inside a longer fn 16")
        << refused << 255 << "write16" << Selector - 1 << 2 << EMBXSBUSY;
    // --refuse-write applies to writes only, in contrast to an --exception rule.
    QTest::newRow("refused write, its register still read") << refused << 3 << "read4" << Selector << 1 << 0;
    QTest::newRow("refused write, the next register written") << refused << 3 << "write6" << Selector + 1 << 2 << 0;
    QTest::newRow("refused write, per module")
        << (refused + QStringList{QStringLiteral("--per-module")}) << 3 << "write6" << Selector << 1 << EMBXSBUSY;
}

void TestSimulator::exceptionReplies()
{
    QFETCH(QStringList, args);
    QFETCH(int, unit);
    QFETCH(QString, op);
    QFETCH(int, address);
    QFETCH(int, countOrValue);
    QFETCH(int, expectedErrno);
    Simulator sim(args);
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port(), unit);
    QVERIFY(ctx);

    int rc = 0;
    // Serves as the buffer for read4 and as the data for write16, where its zeros are what gets
    // sent. At least one element is kept so that data() points to storage for any count.
    QList<quint16> regs(qMax(countOrValue, 1));
    QList<quint8> bits(qMax(countOrValue, 1));
    errno = 0;
    if (op == QLatin1String("read4"))
        rc = modbus_read_input_registers(ctx.get(), address, countOrValue, regs.data());
    else if (op == QLatin1String("write6"))
        rc = modbus_write_register(ctx.get(), address, quint16(countOrValue));
    else if (op == QLatin1String("write16"))
        rc = modbus_write_registers(ctx.get(), address, countOrValue, regs.data());
    else if (op == QLatin1String("readbits"))
        rc = modbus_read_bits(ctx.get(), address, countOrValue, bits.data());
    else
        QFAIL("unknown op");
    // errno means something only after a failed call, so success is mapped to 0 explicitly.
    const int error = rc < 0 ? errno : 0;
    QCOMPARE(error, expectedErrno);

    // An exception is a complete answer: the connection goes on in step, and
    // a refused write changed nothing.
    modbus_set_slave(ctx.get(), 255);
    // Asked as unit 255, because the unit of the row may be one that gets exceptions for every
    // request.
    const ReadResult after = readRegisters(ctx.get(), ModuleBase, 5);
    QCOMPARE(after.error, 0);
    QCOMPARE(joinWords(after.regs[0], after.regs[1]), fixedGross(0));
    // 0 is the selector's start value, so a refused write to it that was stored after all shows
    // here.
    QCOMPARE(readRegisters(ctx.get(), Selector, 1).regs, QList<quint16>{0});
}

void TestSimulator::absentModules_data()
{
    // Modules named by --absent answer no request addressed to their unit, whatever the function.
    // This differs from --missing, which only changes what the module area shows.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("expectedErrno");

    const QStringList absent{QStringLiteral("--fixed"), QStringLiteral("--absent"), QStringLiteral("5,12,40-42")};
    QTest::newRow("absent 5, fn 4") << absent << 5 << "read4" << EMBXGTAR;
    QTest::newRow("absent 12, fn 3") << absent << 12 << "read3" << EMBXGTAR;
    QTest::newRow("absent 40, fn 6") << absent << 40 << "write6" << EMBXGTAR;
    QTest::newRow("absent 41, fn 16") << absent << 41 << "write16" << EMBXGTAR;
    // Coils are not served at all, so two exceptions would fit. The absent module is decided
    // first, and the row for unit 11 shows the code a present module gives.
    QTest::newRow("absent 42, coils get 11, not 1") << absent << 42 << "readbits" << EMBXGTAR;
    QTest::newRow("present 4, fn 4") << absent << 4 << "read4" << 0;
    QTest::newRow("present 6, fn 3") << absent << 6 << "read3" << 0;
    QTest::newRow("present 43, fn 6") << absent << 43 << "write6" << 0;
    QTest::newRow("present 0, fn 16") << absent << 0 << "write16" << 0;
    QTest::newRow("present 11, coils get 1") << absent << 11 << "readbits" << EMBXILFUN;
    // Unit 255 is not one of the modules, so a list of absent modules leaves it alone.
    QTest::newRow("unit 255, fn 16") << absent << 255 << "write16" << 0;
    QTest::newRow("none absent by default") << QStringList{QStringLiteral("--fixed")} << 5 << "write6" << 0;
    QTest::newRow("none absent") << QStringList{QStringLiteral("--fixed"), QStringLiteral("--absent"),
                                                QStringLiteral("none")}
                                 << 5 << "read4" << 0;
    QTest::newRow("first module absent") << QStringList{QStringLiteral("--fixed"), QStringLiteral("--absent"),
                                                        QStringLiteral("0")}
                                         << 0 << "write16" << EMBXGTAR;
    QTest::newRow("last module absent") << QStringList{QStringLiteral("--fixed"), QStringLiteral("--absent"),
                                                       QStringLiteral("63")}
                                        << 63 << "read4" << EMBXGTAR;
}

void TestSimulator::absentModules()
{
    QFETCH(QStringList, args);
    QFETCH(int, unit);
    QFETCH(QString, op);
    QFETCH(int, expectedErrno);
    // A dialog register is the same for every unit, so unit 255 shows
    // afterwards whether a write reached it.
    constexpr int address = 0x0200;
    // Both words differ from the start values 0x0200 and 0x0201, so a stored write cannot be
    // mistaken for an untouched register.
    const QList<quint16> written{0x1111, 0x2222};
    Simulator sim(args);
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port(), unit);
    QVERIFY(ctx);

    int rc = 0;
    QList<quint16> regs(2);
    QList<quint8> bits(8);
    errno = 0;
    if (op == QLatin1String("read4"))
        rc = modbus_read_input_registers(ctx.get(), address, 2, regs.data());
    else if (op == QLatin1String("read3"))
        rc = modbus_read_registers(ctx.get(), address, 2, regs.data());
    else if (op == QLatin1String("write6"))
        rc = modbus_write_register(ctx.get(), address, written[0]);
    else if (op == QLatin1String("write16"))
        rc = modbus_write_registers(ctx.get(), address, 2, written.data());
    else if (op == QLatin1String("readbits"))
        rc = modbus_read_bits(ctx.get(), 0, 8, bits.data());
    else
        QFAIL("unknown op");
    const int error = rc < 0 ? errno : 0;
    QCOMPARE(error, expectedErrno);
    // readbits is left out although its name starts with "read", because it fills bits and leaves
    // regs at 0.
    if (error == 0 && op.startsWith(QLatin1String("read")) && op != QLatin1String("readbits"))
        QCOMPARE(regs, (QList<quint16>{initialDialog(address, 0), initialDialog(address + 1, 0)}));

    modbus_set_slave(ctx.get(), 255);
    // Starts from the untouched values and replaces only what a successful write changed: one word
    // for write6, both for write16. After an exception both must still be the start values.
    QList<quint16> expected{initialDialog(address, 0), initialDialog(address + 1, 0)};
    if (error == 0 && op == QLatin1String("write6"))
        expected[0] = written[0];
    else if (error == 0 && op == QLatin1String("write16"))
        expected = written;
    QCOMPARE(readRegisters(ctx.get(), address, 2).regs, expected);

    // The poll of every module goes on as before, absent ones included.
    for (int start : {ModuleBase, ModuleBase + 40, ModuleBase + 200, ModuleBase + 280}) {
        // The four windows hold modules 0 to 7, 8 to 15, 40 to 47 and 56 to 63, which includes
        // every module the rows make absent. Read as unit 255, these show their normal fixed data.
        const ReadResult block = readRegisters(ctx.get(), start, 40);
        QCOMPARE(block.error, 0);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(block.regs[i], fixedModuleRegister(start + i));
    }
}

// ---- framing as seen on the wire -----------------------------------------

void TestSimulator::liveRegistersStepPerRead()
{
    // A 32-bit value in two registers that reads 100000 plus the step number when --fixed is
    // given.
    constexpr int Converter = 0x0250;
    // Reads 200 plus the step number modulo 50, so it comes back to 200 after 249.
    constexpr int Temperature = 0x0260;
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port(), 3);
    QVERIFY(ctx);

    // Every read request is one step, whichever live register it reads.
    for (int step = 0; step < 3; ++step) {
        // The steps count from 0 for a fresh process, so these three reads give 100000, 100001 and
        // 100002.
        const ReadResult r = readRegisters(ctx.get(), Converter, 2);
        QCOMPARE(r.error, 0);
        QCOMPARE(joinWords(r.regs[0], r.regs[1]), 100000 + step);
    }
    // The fourth read request is step 3, although it uses another register and function 3.
    QCOMPARE(readRegisters(ctx.get(), Temperature, 1, 3).regs, QList<quint16>{203});

    // One request spanning both sees them at the same step.
    const ReadResult window = readRegisters(ctx.get(), Converter, Temperature - Converter + 1);
    // This read is step 4. It spans 17 registers, from 0x0250 to 0x0260, and must show 100004 and
    // 204 together.
    QCOMPARE(window.error, 0);
    QCOMPARE(joinWords(window.regs[0], window.regs[1]), 100004);
    QCOMPARE(window.regs.last(), quint16(204));
    // The registers around them are ordinary dialog registers.
    QCOMPARE(window.regs[2], initialDialog(Converter + 2, 0));

    // Measurements: no bank of their own, and not writable.
    QCOMPARE(modbus_write_register(ctx.get(), Selector, 2), 1);
    // Step 5, so the write to the selector did not count as a step. A bank offset would show up in
    // this value as well.
    const ReadResult selected = readRegisters(ctx.get(), Converter, 2);
    QCOMPARE(joinWords(selected.regs[0], selected.regs[1]), 100005);
    QCOMPARE(modbus_write_register(ctx.get(), Temperature, 7), -1);
    QCOMPARE(errno, EMBXILADD);
    // Written as a pair to reach the converter with function 16, while the temperature above was
    // tried with function 6.
    const quint16 words[2] = {0, 1};
    QCOMPARE(modbus_write_registers(ctx.get(), Converter, 2, words), -1);
    QCOMPARE(errno, EMBXILADD);
    // Step 6: the two refused writes changed neither the value nor the count.
    const ReadResult after = readRegisters(ctx.get(), Converter, 2);
    QCOMPARE(joinWords(after.regs[0], after.regs[1]), 100006);

    // The temperature comes round again after 50 steps.
    QList<quint16> temperatures;
    for (int i = 0; i < 50; ++i)
        temperatures.append(readRegisters(ctx.get(), Temperature, 1).regs.value(0));
    // The first of these reads is step 7, hence 207. Index 42 is step 49 and gives 249, and index
    // 43 is step 50, where the value starts again at 200.
    QCOMPARE(temperatures.first(), quint16(207));
    QCOMPARE(temperatures.at(42), quint16(249));
    QCOMPARE(temperatures.at(43), quint16(200));
}

void TestSimulator::liveRegistersMoveWithoutFixed()
{
    Simulator sim({});
    QVERIFY(sim.start());
    auto ctx = connectModbus(sim.port(), 7);
    QVERIFY(ctx);

    // Sets keep only distinct values, so their sizes tell how often a register really changed.
    QSet<qint32> converter;
    QSet<quint16> temperature;
    // Stops as soon as enough different values were seen, after at most 200 rounds. The checks
    // behind the loop fail if the registers stood still for all of them.
    for (int i = 0; i < 200 && (converter.size() < 3 || temperature.size() < 2); ++i) {
        const ReadResult pair = readRegisters(ctx.get(), 0x0250, 2);
        QCOMPARE(pair.error, 0);
        const qint32 value = joinWords(pair.regs[0], pair.regs[1]);
        // Every sample has to lie within 40020 of 524288, from 484268 to 564308, and not just the
        // ones that happen to be new.
        QVERIFY2(value >= 524288 - 40020 && value <= 524288 + 40020, qPrintable(QString::number(value)));
        converter.insert(value);
        const ReadResult t = readRegisters(ctx.get(), 0x0260, 1);
        QCOMPARE(t.error, 0);
        QVERIFY2(t.regs[0] >= 214 && t.regs[0] <= 256, qPrintable(QString::number(t.regs[0])));
        temperature.insert(t.regs[0]);
    }
    QVERIFY(converter.size() >= 3);
    QVERIFY(temperature.size() >= 2);
}

void TestSimulator::echoesTransactionAndUnit_data()
{
    // Ids with high bits set in both bytes catch sign extension, and the row for unit 64 shows
    // that an exception must echo the header as well.
    QTest::addColumn<int>("tid");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("tag 04, counter 07, unit 5") << 0x0704 << 5 << fixedModuleReply(0x0704, 5, 3);
    QTest::newRow("all high bits, unit 255") << 0xFF80 << 255 << fixedModuleReply(0xFF80, 255, 3);
    QTest::newRow("tid 0, unit 0") << 0x0000 << 0 << fixedModuleReply(0x0000, 0, 3);
    QTest::newRow("unit 63") << 0x12AB << 63 << fixedModuleReply(0x12AB, 63, 3);
    QTest::newRow("unit 64 gets exception 11") << 0x0704 << 64 << exceptionReply(0x0704, 64, 4, 11);
}

void TestSimulator::echoesTransactionAndUnit()
{
    QFETCH(int, tid);
    QFETCH(int, unit);
    QFETCH(QByteArray, expected);
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));

    // 0x330F is offset 15, the start of module 3, which the expected frames are built for.
    QVERIFY(client.send(readRequest(tid, unit, 4, 0x330F, 5)));
    const QByteArray reply = client.read(int(expected.size()));
    // Compared as hex text so that a mismatch prints readable bytes.
    QCOMPARE(reply.toHex(' '), expected.toHex(' '));
    // Looks at the echoed fields by position, independent of frame(), which built the expected
    // bytes: the id is in bytes 0 and 1, the unit in byte 6.
    QCOMPARE(quint8(reply[0]), quint8(tid >> 8));
    QCOMPARE(quint8(reply[1]), quint8(tid & 0xFF));
    QCOMPARE(quint8(reply[6]), quint8(unit));
    // Shows that no byte follows the complete reply.
    QVERIFY(client.staysQuiet(200));
}

void TestSimulator::pipelinedRequestsAnsweredInOrder()
{
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));

    QByteArray requests;
    QByteArray expected;
    for (int m = 0; m < 6; ++m) {
        // Each request has its own id, from 0x0004 to 0x0504, and its own module, so a swapped or
        // repeated answer changes the stream.
        const int tid = (m << 8) | 0x04;
        requests += readRequest(tid, 255, 4, ModuleBase + 5 * m, 5);
        expected += fixedModuleReply(tid, 255, m);
    }
    // All six go out together, so the simulator has to separate requests that may arrive in a
    // single read.
    QVERIFY(client.send(requests));
    QCOMPARE(client.read(int(expected.size())).toHex(' '), expected.toHex(' '));
}

void TestSimulator::impossibleFrameClosesConnection_data()
{
    // The length field is the third 16-bit word. Lengths 0 and 1 leave no room for both unit and
    // function, and 300 exceeds the 254 bytes Modbus TCP allows after the length. There is no way
    // to find the next frame after any of these.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("length 0") << QByteArray::fromHex("000100000000ff04");
    QTest::newRow("length 1") << QByteArray::fromHex("000100000001ff04");
    QTest::newRow("length 300") << QByteArray::fromHex("00010000012cff04");
}

void TestSimulator::impossibleFrameClosesConnection()
{
    QFETCH(QByteArray, bytes);
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    RawClient bad;
    QVERIFY(bad.connectTo(sim.port()));
    QVERIFY(bad.send(bytes));
    // Only eight bytes were sent, so the simulator must judge the length field at once and not
    // wait for the announced bytes.
    QVERIFY(bad.waitForDisconnect());
    // The connection must end without any answer, not even an exception.
    QVERIFY(bad.read(1, 0).isEmpty());

    RawClient next;
    QVERIFY(next.connectTo(sim.port()));
    // A fresh connection works, so the bad frame ended only its own connection and not the
    // process.
    QVERIFY(next.send(readRequest(1, 255, 4, ModuleBase, 5)));
    QCOMPARE(next.read(19).toHex(' '), fixedModuleReply(1, 255, 0).toHex(' '));
}

void TestSimulator::servesNextClientWhenOneLeaves()
{
    Simulator sim({QStringLiteral("--fixed")});
    QVERIFY(sim.start());
    // On the heap so that the connection can be ended in the middle of the test.
    auto first = std::make_unique<RawClient>();
    QVERIFY(first->connectTo(sim.port()));
    QVERIFY(first->send(readRequest(1, 255, 4, ModuleBase, 5)));
    QCOMPARE(first->read(19), fixedModuleReply(1, 255, 0));

    // The second connection waits in the backlog while the first is served.
    RawClient second;
    QVERIFY(second.connectTo(sim.port()));
    QVERIFY(second.send(readRequest(2, 255, 4, ModuleBase + 5, 5)));
    // The request has been sent by now, so the silence means that the simulator is not serving
    // this connection yet.
    QVERIFY(second.staysQuiet(300));
    QVERIFY(first->send(readRequest(3, 255, 4, ModuleBase + 10, 5)));
    // The first client still gets its answers while another one is waiting.
    QCOMPARE(first->read(19), fixedModuleReply(3, 255, 2));

    first->socket().disconnectFromHost();
    first.reset();
    // No new request is sent here: the one sent while waiting must still be there and be answered
    // once the first client has gone.
    QCOMPARE(second.read(19).toHex(' '), fixedModuleReply(2, 255, 1).toHex(' '));
}

// ---- faults --------------------------------------------------------------

void TestSimulator::silentNeverAnswers()
{
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--silent"), QStringLiteral("--verbose")});
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));
    QVERIFY(client.send(readRequest(0x0704, 255, 4, 0x330F, 5)));

    // The request demonstrably arrived, so the quiet below means something.
    QVERIFY(sim.waitForLine(QRegularExpression(QStringLiteral("tid=0x0704 unit=255 fn=4 addr=0x330F count=5$"))));
    QVERIFY(client.staysQuiet(500));
    // staysQuiet() is also true after a close, so this check separates silence from a dropped
    // connection.
    QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
}

void TestSimulator::delayHoldsAnswerBack()
{
    // Well above the normal answer time, so a reply without the delay cannot pass by chance.
    constexpr int delayMs = 700;
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--delay"), QString::number(delayMs)});
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));

    // The second request shows that the delay applies to later answers on the connection too and
    // not only to the first.
    for (int tid : {1, 2}) {
        QElapsedTimer clock;
        // Started before the send, so the measured time can only be longer than the simulator's
        // own delay.
        clock.start();
        QVERIFY(client.send(readRequest(tid, 255, 4, ModuleBase + 15, 5)));
        QCOMPARE(client.read(19), fixedModuleReply(tid, 255, 3));
        QVERIFY2(clock.elapsed() >= delayMs, qPrintable(QString::number(clock.elapsed())));
    }
}

void TestSimulator::dropAfterClosesEachConnection()
{
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--drop-after"), QStringLiteral("3")});
    QVERIFY(sim.start());

    // The count starts again for every client.
    for (int connection = 0; connection < 2; ++connection) {
        RawClient client;
        QVERIFY(client.connectTo(sim.port()));
        for (int tid = 1; tid <= 3; ++tid) {
            // Seen before each of the three requests, so a close that comes too early fails here
            // with a clear state.
            QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
            QVERIFY(client.send(readRequest(tid, 255, 4, ModuleBase, 5)));
            // The third request is still answered in full; the close follows the answer.
            QCOMPARE(client.read(19), fixedModuleReply(tid, 255, 0));
        }
        QVERIFY(client.waitForDisconnect());
    }
}

void TestSimulator::dropWriteClosesInsteadOfAnswering_data()
{
    // Counted over writes only, starting at 1, and across connections of the same process.
    QTest::addColumn<int>("dropAt");
    QTest::addColumn<int>("function");
    // Every earlier write on a connection of its own.
    QTest::addColumn<bool>("reconnectEach");
    // The dropped write sent in one go between two reads.
    QTest::addColumn<bool>("pipelined");
    QTest::newRow("first write, fn 6") << 1 << 6 << false << false;
    QTest::newRow("first write, fn 16") << 1 << 16 << false << false;
    QTest::newRow("third write, one connection") << 3 << 16 << false << false;
    QTest::newRow("third write, a connection each") << 3 << 6 << true << false;
    QTest::newRow("fourth write, a connection each") << 4 << 16 << true << false;
    // The read in front of the dropped write must be answered, and the one behind it must not.
    QTest::newRow("second write, between two reads") << 2 << 16 << false << true;
}

void TestSimulator::dropWriteClosesInsteadOfAnswering()
{
    QFETCH(int, dropAt);
    QFETCH(int, function);
    QFETCH(bool, reconnectEach);
    QFETCH(bool, pipelined);
    constexpr int unit = 3;
    const int sheetIndex = 2;
    const int n = 10;
    // Parameter 10 of sheet 0x2300, at 0x2312. Its start value 3000010 is 0x002D and 0xC6CA as
    // words.
    const int target = 0x2300 + 2 * (n - 1);
    const qint32 start = initialParameter(sheetIndex, n);
    const QList<quint16> startWords{quint16(quint32(start) >> 16), quint16(quint32(start) & 0xFFFF)};
    const QList<int> values{0x0ABC, 0x0DEF};
    // Function 6 writes only the high word, so the low word stays at its start value and the pair
    // reads 0x0ABC, 0xC6CA.
    const QList<quint16> written = function == 6 ? QList<quint16>{quint16(values[0]), startWords[1]}
                                                 : QList<quint16>{0x0ABC, 0x0DEF};
    auto writeTarget = [&](int tid) {
        return function == 6 ? writeSingleRequest(tid, unit, target, values[0])
                             : writeMultipleRequest(tid, unit, target, values);
    };
    // Function 6 is answered by an echo of the request, function 16 by address and count.
    auto writeTargetReply = [&](int tid) {
        return function == 6 ? writeSingleRequest(tid, unit, target, values[0])
                             : writeMultipleReply(tid, unit, target, int(values.size()));
    };
    // Matches the whole log line including the write's number, so a drop at the wrong count is not
    // accepted.
    const QRegularExpression dropLine(QStringLiteral(
                                          "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} client \\S+: closed \\(drop-write ")
                                          + QString::number(dropAt) + QStringLiteral("\\)$"),
                                      QRegularExpression::MultilineOption);
    // Matches a drop at any count, for the final check that there was only one.
    const QRegularExpression anyDropLine(QStringLiteral("closed \\(drop-write"));

    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--verbose"), QStringLiteral("--drop-write"),
                   QString::number(dropAt)});
    QVERIFY(sim.start());

    auto client = std::make_unique<RawClient>();
    QVERIFY(client->connectTo(sim.port()));
    int tid = 0;
    // Sends the writes before the one to be dropped. They go to registers from 0x0301 on, away
    // from the target, and must all be answered.
    for (int k = 1; k < dropAt; ++k) {
        // The first write uses the connection opened above, so a new one is needed only from the
        // second on.
        if (reconnectEach && k > 1) {
            client = std::make_unique<RawClient>();
            QVERIFY(client->connectTo(sim.port()));
        }
        // Reads in between count for nothing.
        ++tid;
        QVERIFY(client->send(readRequest(tid, unit, 4, ModuleBase + 5, 5)));
        QCOMPARE(client->read(19).toHex(' '), fixedModuleReply(tid, unit, 1).toHex(' '));
        ++tid;
        const int reg = 0x0300 + k;
        // Odd writes use function 6 and even ones function 16, so both must count towards the
        // limit.
        const QByteArray request = k % 2 ? writeSingleRequest(tid, unit, reg, k)
                                         : writeMultipleRequest(tid, unit, reg, {k, k});
        const QByteArray reply = k % 2 ? request : writeMultipleReply(tid, unit, reg, 2);
        QVERIFY(client->send(request));
        QCOMPARE(client->read(12).toHex(' '), reply.toHex(' '));
    }
    // Gives the dropped write a connection of its own as well, so a count that started again with
    // each client would never reach the limit.
    if (reconnectEach && dropAt > 1) {
        client = std::make_unique<RawClient>();
        QVERIFY(client->connectTo(sim.port()));
    }

    const int dropTid = 0x0D00;
    QByteArray burst = writeTarget(dropTid);
    if (pipelined)
        burst = readRequest(0x0D01, unit, 4, ModuleBase + 10, 5) + burst + readRequest(0x0D02, unit, 4, ModuleBase, 5);
    QVERIFY(client->send(burst));
    if (pipelined)
        QCOMPARE(client->read(19).toHex(' '), fixedModuleReply(0x0D01, unit, 2).toHex(' '));
    // The close takes the place of the answer, so no byte of a reply may be left to read after it.
    QVERIFY(client->waitForDisconnect());
    QCOMPARE(client->read(1, 0).toHex(' '), QByteArray());
    // The write reached the simulator; it was the answer that never came.
    QVERIFY(sim.waitForLine(QRegularExpression(QStringLiteral(" tid=0x0D00 unit=3 fn=") + QString::number(function)
                                               + QStringLiteral(" "))));
    // The log line reaches the test through another pipe than the socket, so it may arrive after
    // the close was noticed.
    QTRY_COMPARE_WITH_TIMEOUT(countMatches(dropLine, sim.errors()), 1, Timeout);

    // Not applied: the next client still reads what was there.
    RawClient next;
    QVERIFY(next.connectTo(sim.port()));
    QVERIFY(next.send(readRequest(0x0E01, unit, 3, target, 2)));
    // The words are the start values, so the write was dropped before it was stored and not just
    // left unanswered.
    QCOMPARE(next.read(13).toHex(' '), registersReply(0x0E01, unit, 3, startWords).toHex(' '));
    // Only the one write is dropped: the same write again, and one more, go
    // through.
    QVERIFY(next.send(writeTarget(0x0E02)));
    QCOMPARE(next.read(12).toHex(' '), writeTargetReply(0x0E02).toHex(' '));
    QVERIFY(next.send(readRequest(0x0E03, unit, 3, target, 2)));
    // Now the repeated write shows, which proves that the address and the values of the dropped
    // one were valid.
    QCOMPARE(next.read(13).toHex(' '), registersReply(0x0E03, unit, 3, written).toHex(' '));
    QVERIFY(next.send(writeSingleRequest(0x0E04, unit, 0x0300, 0x7777)));
    QCOMPARE(next.read(12).toHex(' '), writeSingleRequest(0x0E04, unit, 0x0300, 0x7777).toHex(' '));
    QCOMPARE(next.socket().state(), QAbstractSocket::ConnectedState);
    // The later writes must not have caused another drop.
    QCOMPARE(countMatches(anyDropLine, sim.errors()), 1);
}

void TestSimulator::splitSendsAnswerInTwoParts_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");
    // Both a data answer of 19 bytes and an exception of 9 bytes are split, so the option does not
    // depend on the kind of answer.
    QTest::newRow("module block") << readRequest(0x0704, 255, 4, 0x330F, 5) << fixedModuleReply(0x0704, 255, 3);
    QTest::newRow("exception") << readRequest(0x0705, 99, 4, 0x330F, 5) << exceptionReply(0x0705, 99, 4, 11);
}

void TestSimulator::splitSendsAnswerInTwoParts()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    // Long pause, so that even a starved test process reads the halves apart.
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--split"), QStringLiteral("1000")});
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));

    QVERIFY(client.send(request));
    // Returns on the first arrival. The pause before the second part leaves time to read the head
    // on its own.
    QVERIFY(client.socket().waitForReadyRead(Timeout));
    const QByteArray head = client.socket().readAll();
    // An empty or complete head would mean that the answer was not split.
    QVERIFY2(!head.isEmpty() && head.size() < expected.size(), qPrintable(QString::number(head.size())));
    // Asks only for what is missing, and the quiet check that follows catches bytes beyond the
    // answer.
    const QByteArray tail = client.read(int(expected.size() - head.size()));
    QCOMPARE((head + tail).toHex(' '), expected.toHex(' '));
    QVERIFY(client.staysQuiet(200));
}

void TestSimulator::mergeSendsAnswersInPairs()
{
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--merge")});
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));

    // The answers must keep the order of the requests inside the joined write.
    const QByteArray expected = fixedModuleReply(0x0104, 255, 1) + fixedModuleReply(0x0204, 255, 2);
    QVERIFY(
        client.send(readRequest(0x0104, 255, 4, ModuleBase + 5, 5) + readRequest(0x0204, 255, 4, ModuleBase + 10, 5)));
    // Both requests went out in one write, so the second answer is available as a partner for the
    // first.
    QVERIFY(client.socket().waitForReadyRead(Timeout));
    // Both answers were in one write, so the first read has all of them.
    QCOMPARE(client.socket().readAll().toHex(' '), expected.toHex(' '));
}

void TestSimulator::mergeFlushesLoneAnswer()
{
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--merge")});
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));

    // Started before the send, so the time the answer is held is contained in the measured time.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(client.send(readRequest(0x0104, 255, 4, ModuleBase, 5)));
    QCOMPARE(client.read(19).toHex(' '), fixedModuleReply(0x0104, 255, 0).toHex(' '));
    // Held for a partner that never came before it went out alone.
    QVERIFY2(clock.elapsed() >= 190, qPrintable(QString::number(clock.elapsed())));
}

void TestSimulator::garbageAfterInjectsOncePerConnection()
{
    // The five extra bytes are expected after the second answer of a connection.
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--garbage-after"), QStringLiteral("2")});
    QVERIFY(sim.start());

    // The second round shows that the count starts again for a new client.
    for (int connection = 0; connection < 2; ++connection) {
        RawClient client;
        QVERIFY(client.connectTo(sim.port()));
        QByteArray stream;
        for (int tid = 1; tid <= 3; ++tid) {
            QVERIFY(client.send(readRequest(tid, 255, 4, ModuleBase + 5 * tid, 5)));
            // Takes 24 bytes for the second request, the answer and the garbage, so the third read
            // starts at the third answer.
            stream += client.read(tid == 2 ? 19 + 5 : 19);
        }
        QVERIFY(client.staysQuiet(300));

        // The layout is two answers at offsets 0 and 19, garbage from 38 to 42 and the third
        // answer from 43, 62 bytes in total.
        QCOMPARE(int(stream.size()), 3 * 19 + 5);
        QCOMPARE(stream.left(19).toHex(' '), fixedModuleReply(1, 255, 1).toHex(' '));
        QCOMPARE(stream.mid(19, 19).toHex(' '), fixedModuleReply(2, 255, 2).toHex(' '));
        const QByteArray garbage = stream.mid(38, 5);
        // Bytes 2 and 3 stand where a Modbus TCP header has its protocol id, which is 0. A value
        // other than 0 there lets a client recognise that this is no frame.
        QVERIFY2(garbage[2] != 0 || garbage[3] != 0, garbage.toHex(' ').constData());
        QCOMPARE(stream.mid(43).toHex(' '), fixedModuleReply(3, 255, 3).toHex(' '));
    }
}

namespace {

// The first group captures the time stamp, which closeEveryClosesIdleConnection() compares with
// that of the connect line. The multiline option makes the anchors work on single lines of the
// collected stderr text.
const QRegularExpression
    closedEveryLine(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}) client \\S+: closed \\(close-every\\)$"),
                    QRegularExpression::MultilineOption);
const QRegularExpression connectedLine(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}) client \\S+ connected$"),
                                       QRegularExpression::MultilineOption);

} // namespace

void TestSimulator::closeEveryClosesIdleConnection_data()
{
    // The other faults act on requests or answers. The connection here stays idle, so they must
    // neither hold back nor hasten the close.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("alone") << QStringList{QStringLiteral("--fixed")};
    QTest::newRow("with delay, split and merge")
        << QStringList{QStringLiteral("--fixed"), QStringLiteral("--delay"), QStringLiteral("200"),
                       QStringLiteral("--split"), QStringLiteral("100"),     QStringLiteral("--merge")};
    QTest::newRow("with silent and drop-after")
        << QStringList{QStringLiteral("--silent"), QStringLiteral("--drop-after"), QStringLiteral("2")};
}

void TestSimulator::closeEveryClosesIdleConnection()
{
    QFETCH(QStringList, args);
    constexpr int closeMs = 500;
    Simulator sim(
        args + QStringList{QStringLiteral("--verbose"), QStringLiteral("--close-every"), QString::number(closeMs)});
    QVERIFY(sim.start());

    // Started before the connect, so the simulator's accept comes later and
    // its deadline cannot fall before closeMs on this clock.
    QElapsedTimer clock;
    clock.start();
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));
    // No request is ever sent, so the close has to come from the simulator's own timer.
    QVERIFY(client.waitForDisconnect());
    QVERIFY2(clock.elapsed() >= closeMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(client.read(1, 0).isEmpty());

    // stderr may lag behind the close seen on the socket.
    QTRY_COMPARE_WITH_TIMEOUT(countMatches(closedEveryLine, sim.errors()), 1, Timeout);
    // Exactly one connect line, so the stamps compared below belong to the same connection.
    QCOMPARE(countMatches(connectedLine, sim.errors()), 1);
    // The simulator's own stamps tell the same: closed a full period after
    // the accept (a millisecond lost to each stamp's truncation).
    const QTime connectedAt = QTime::fromString(connectedLine.match(sim.errors()).captured(1),
                                                QStringLiteral("HH:mm:ss.zzz"));
    const QTime closedAt = QTime::fromString(closedEveryLine.match(sim.errors()).captured(1),
                                             QStringLiteral("HH:mm:ss.zzz"));
    QVERIFY(connectedAt.isValid() && closedAt.isValid());
    // The stamps carry no date, so a run across midnight gives a negative difference. From
    // 23:59:59.800 to 00:00:00.300 it is -86399500, and adding a day before the modulo makes it
    // 500.
    const int gap = (connectedAt.msecsTo(closedAt) + 86400000) % 86400000;
    QVERIFY2(gap >= closeMs - 1, qPrintable(sim.errors()));
}

void TestSimulator::closeEveryFinishesAnswerUnderWay()
{
    constexpr int closeMs = 1000;
    // The answer is due well after the deadline, so the deadline passes
    // while it is under way.
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--verbose"), QStringLiteral("--delay"),
                   QStringLiteral("2000"), QStringLiteral("--close-every"), QString::number(closeMs)});
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));
    QVERIFY(client.send(readRequest(1, 255, 4, ModuleBase + 5, 5)));
    // Waits until the request has been read, because only an answer under way is to be finished
    // after the deadline.
    QVERIFY(sim.waitForLine(QRegularExpression(QStringLiteral(" tid=0x0001 "))));

    // The request was read after the accept, so once this clock has run a
    // full period the deadline is behind us.
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    // Keeps the event loop running for a little over one period; the first answer is still held
    // back by its 2000 ms delay.
    QTRY_VERIFY_WITH_TIMEOUT(sinceRequest.elapsed() > closeMs, closeMs + Timeout);
    // The result is ignored on purpose: the connection may be about to close, and what counts is
    // that this request never appears in the log.
    client.send(readRequest(2, 255, 4, ModuleBase + 10, 5));

    // The first answer arrives complete, although the deadline passed before it was due.
    QCOMPARE(client.read(19).toHex(' '), fixedModuleReply(1, 255, 1).toHex(' '));
    QVERIFY(client.waitForDisconnect());
    // Nothing comes between the first answer and the end of the connection.
    QCOMPARE(client.read(19).toHex(' '), QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(countMatches(closedEveryLine, sim.errors()), 1, Timeout);
    // Too late to be read at all, let alone answered.
    QCOMPARE(int(sim.lines().filter(QStringLiteral(" tid=0x0002 ")).size()), 0);
}

void TestSimulator::closeEveryLetsPollingClientReconnect()
{
    // Long enough that even a starved client gets its first poll in.
    constexpr int closeMs = 1500;
    Simulator sim({QStringLiteral("--fixed"), QStringLiteral("--verbose"), QStringLiteral("--close-every"),
                   QString::number(closeMs)});
    QVERIFY(sim.start());

    // Added up over both connections, for comparison with the number of logged requests at the
    // end.
    int answeredTotal = 0;
    // Continues across the connections, so every request in the log has its own id.
    int tid = 0;
    for (int connection = 1; connection <= 2; ++connection) {
        QElapsedTimer clock;
        clock.start();
        RawClient client;
        QVERIFY(client.connectTo(sim.port()));
        int answered = 0;
        // The extra limit ends the loop if the simulator never closes, and the wait for the
        // disconnect then reports the failure.
        while (client.socket().state() == QAbstractSocket::ConnectedState && clock.elapsed() < closeMs + Timeout) {
            ++tid;
            // A failed send or an empty reply is how the close shows when it falls between two
            // polls, so neither counts as an error. A reply cut short does, since the comparison
            // below sees it.
            if (!client.send(readRequest(tid, 255, 4, ModuleBase + 15, 5)))
                break;
            const QByteArray reply = client.read(19);
            if (reply.isEmpty())
                break;
            QCOMPARE(reply.toHex(' '), fixedModuleReply(tid, 255, 3).toHex(' '));
            ++answered;
            // A polling cadence, and the event loop keeps reading the
            // simulator's request lines: a full pipe would stall it.
            QTest::qWait(20);
        }
        QVERIFY(client.waitForDisconnect());
        // Each connection gets its own full period, the second one too.
        QVERIFY2(clock.elapsed() >= closeMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(answered > 0, "the connection was never served");
        // The text from stderr accumulates, so the count must equal the number of connections so
        // far.
        QTRY_COMPARE_WITH_TIMEOUT(countMatches(closedEveryLine, sim.errors()), connection, Timeout);
        // The newline in the pattern limits the count to lines that end with the word.
        QCOMPARE(int(sim.errors().count(QStringLiteral(" connected\n"))), connection);
        answeredTotal += answered;
    }
    // Every request the simulator read before a deadline was answered; the
    // ones sent after it were never read.
    QTRY_COMPARE_WITH_TIMEOUT(int(sim.lines().filter(QStringLiteral(" tid=0x")).size()), answeredTotal, Timeout);
}

void TestSimulator::verboseLogsEachRequest_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("request");
    // Size of the complete answer: 9 + 2 * 40 for the long read, 12 for writes and 9 for an
    // exception.
    QTest::addColumn<int>("replySize");
    // The part of the line after the time stamp. An empty text means that no request line may
    // appear.
    QTest::addColumn<QString>("expectedLine");

    const QStringList verbose{QStringLiteral("--fixed"), QStringLiteral("--verbose")};
    QTest::newRow("read input registers")
        << verbose << readRequest(0x0704, 5, 4, 0x330F, 5) << 19 << "tid=0x0704 unit=5 fn=4 addr=0x330F count=5";
    QTest::newRow("read holding registers") << verbose << readRequest(0xFF01, 255, 3, 0x3300, 40) << 9 + 80
                                            << "tid=0xFF01 unit=255 fn=3 addr=0x3300 count=40";
    QTest::newRow("write single register") << verbose << writeSingleRequest(0x0A01, 255, Selector, 2) << 12
                                           << "tid=0x0A01 unit=255 fn=6 addr=0x2067 count=1 value=0x0002";
    QTest::newRow("write multiple registers") << verbose << writeMultipleRequest(0x0B02, 1, 0x2100, {1, 2}) << 12
                                              << "tid=0x0B02 unit=1 fn=16 addr=0x2100 count=2 values=0x0001,0x0002";
    // The request gets an exception, but it was received and so must be logged like the others.
    QTest::newRow("refused unit still logged")
        << verbose << readRequest(0x0C03, 200, 4, 0x3300, 5) << 9 << "tid=0x0C03 unit=200 fn=4 addr=0x3300 count=5";
    QTest::newRow("quiet without --verbose")
        << QStringList{QStringLiteral("--fixed")} << readRequest(0x0704, 5, 4, 0x330F, 5) << 19 << QString();
}

void TestSimulator::verboseLogsEachRequest()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, request);
    QFETCH(int, replySize);
    QFETCH(QString, expectedLine);
    Simulator sim(args);
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.connectTo(sim.port()));

    const int requests = 3;
    // The same request is sent three times and its answer read each time, so the log must hold
    // three equal lines.
    for (int i = 0; i < requests; ++i) {
        QVERIFY(client.send(request));
        QCOMPARE(int(client.read(replySize).size()), replySize);
    }

    // Describes any request line, with one value for function 6 and a list for function 16. It
    // finds surplus or malformed lines that the exact pattern would pass over.
    const QRegularExpression anyRequest(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} tid=0x[0-9A-F]{4} unit=\\d+ fn=\\d+ "
                       "addr=0x[0-9A-F]{4} count=\\d+( value=0x[0-9A-F]{4}| values=0x[0-9A-F]{4}(,0x[0-9A-F]{4})*)?$"));
    if (expectedLine.isEmpty()) {
        // Each line is flushed before its answer goes out, so by now any
        // line would be on its way.
        sim.process().waitForReadyRead(300);
        // The pattern covers request lines only, so the listening line on the same stream does not
        // disturb the count.
        QCOMPARE(int(sim.lines().filter(anyRequest).size()), 0);
        return;
    }
    // The expected text is escaped and anchored, so extra fields at the end of the line are a
    // mismatch.
    const QRegularExpression exact(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ")
                                   + QRegularExpression::escape(expectedLine) + QStringLiteral("$"));
    // Waits because the lines come through the stdout pipe and may trail behind the answers.
    QTRY_COMPARE_WITH_TIMEOUT(int(sim.lines().filter(exact).size()), requests, Timeout);
    // Nothing else looks like a request line: one line per request, no more.
    QCOMPARE(int(sim.lines().filter(anyRequest).size()), requests);
}

// ---- lifetime ------------------------------------------------------------

void TestSimulator::stopsCleanlyOnSignal_data()
{
    // Each signal is tried on an idle simulator and on one that is holding back an answer.
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("withClient");
    QTest::newRow("SIGTERM, idle") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, idle") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, answer pending") << int(SIGTERM) << true;
    QTest::newRow("SIGINT, answer pending") << int(SIGINT) << true;
}

void TestSimulator::stopsCleanlyOnSignal()
{
    QFETCH(int, signal);
    QFETCH(bool, withClient);
    // The delay of 60 s is far longer than Timeout, so the process can only end in time if the
    // signal interrupts the wait for a pending answer.
    Simulator sim(
        {QStringLiteral("--fixed"), QStringLiteral("--delay"), QStringLiteral("60000"), QStringLiteral("--verbose")});
    QVERIFY(sim.start());
    RawClient client;
    if (withClient) {
        QVERIFY(client.connectTo(sim.port()));
        QVERIFY(client.send(readRequest(1, 255, 4, ModuleBase, 5)));
        // Makes sure that the request has been read before the signal is sent, so the answer
        // really is pending.
        QVERIFY(sim.waitForLine(QRegularExpression(QStringLiteral("tid=0x0001 "))));
    }

    QCOMPARE(::kill(pid_t(sim.process().processId()), signal), 0);
    QVERIFY(sim.process().waitForFinished(Timeout));
    // A process killed by the signal itself would be reported as a crash, so this shows that the
    // simulator handled the signal and left through a normal exit.
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    // The client's connection must end together with the process. Without a client the socket was
    // never connected, so there is nothing to check.
    if (withClient)
        QVERIFY(client.waitForDisconnect());
}

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
