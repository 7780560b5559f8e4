/*
 * Checks how parseGatewayAddress splits the operator's text into host and port, and which words it
 * gives when it refuses. Each row of parse_data holds the input with either the expected host and
 * port or the expected problem, and parse compares them. Inputs with several faults fix which one
 * is reported, so the order of the parser's checks matters as much as the checks themselves.
 */
#include "core/link/gatewayaddress.h"

#include <QTest>

// What the operator may type into "IP Addr.", and what is refused in words.
class TestGatewayAddress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
};

void TestGatewayAddress::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // 0: none named
    QTest::addColumn<QString>("problem");

    const QString badPort = QStringLiteral("port must be 1 to 65535");
    const QString ipv4 = QStringLiteral("IPv4 address must be four numbers 0 to 255");
    const QString notAName = QStringLiteral("not a valid host name");
    const QString nameCharacters = QStringLiteral("host name may hold only letters, digits, '-' and '.'");

    QTest::newRow("host") << "gateway"
                          << "gateway" << 0 << QString();
    QTest::newRow("host with domain") << "gw-2.plant.example"
                                      << "gw-2.plant.example" << 0 << QString();
    QTest::newRow("host with the root's dot") << "gw.example."
                                              << "gw.example." << 0 << QString();
    QTest::newRow("host:port") << "gw.local:1502"
                               << "gw.local" << 1502 << QString();
    QTest::newRow("ip") << "192.168.1.20"
                        << "192.168.1.20" << 0 << QString();
    QTest::newRow("ip:port") << "192.168.1.20:1502"
                             << "192.168.1.20" << 1502 << QString();
    // The host comes back as typed, with its zeros, so the text is checked but not rewritten.
    QTest::newRow("zero-padded ip") << "192.168.001.020"
                                    << "192.168.001.020" << 0 << QString();
    QTest::newRow("no address yet, refused only by the socket") << "0.0.0.0"
                                                                << "0.0.0.0" << 0 << QString();
    QTest::newRow("port 1") << "10.0.0.1:1"
                            << "10.0.0.1" << 1 << QString();
    QTest::newRow("port 65535") << "10.0.0.1:65535"
                                << "10.0.0.1" << 65535 << QString();
    // Leading zeros are read as decimal: 0502 gives 502, not an octal value.
    QTest::newRow("port with leading zeros") << "10.0.0.1:0502"
                                             << "10.0.0.1" << 502 << QString();
    QTest::newRow("blanks around") << "  gw.local:502 \t"
                                   << "gw.local" << 502 << QString();

    QTest::newRow("port 0") << "10.0.0.1:0" << QString() << 0 << badPort;
    QTest::newRow("port 00000") << "10.0.0.1:00000" << QString() << 0 << badPort;
    QTest::newRow("port 65536") << "10.0.0.1:65536" << QString() << 0 << badPort;
    QTest::newRow("port 70000") << "gw:70000" << QString() << 0 << badPort;
    // The number is larger than 32 bits can hold, so it has to be refused as a port and not wrap
    // round into the valid range.
    QTest::newRow("port of many digits") << "gw:100000000000502" << QString() << 0 << badPort;
    QTest::newRow("port in letters") << "gw:abc" << QString() << 0 << badPort;
    QTest::newRow("port with a sign") << "gw:+502" << QString() << 0 << badPort;
    QTest::newRow("trailing colon") << "10.0.0.1:" << QString() << 0 << QStringLiteral("port missing after ':'");
    QTest::newRow("empty host with a port") << ":502" << QString() << 0 << QStringLiteral("host missing before ':'");
    // Host and port are both missing here; the missing host is the one reported.
    QTest::newRow("colon alone") << ":" << QString() << 0 << QStringLiteral("host missing before ':'");
    // Two colons alone do not make an IPv6 address: this text gets its own message, while "::1"
    // further down is named as IPv6.
    QTest::newRow("two ports") << "gw:502:503" << QString() << 0 << QStringLiteral("more than one ':'");
    QTest::newRow("empty") << "" << QString() << 0 << QStringLiteral("no address");
    QTest::newRow("blanks only") << "   " << QString() << 0 << QStringLiteral("no address");
    // Taken apart at its dots this would also fail as an IPv4 address, but the blank is what the
    // operator is told about.
    QTest::newRow("blank inside") << "192.168. 1.20" << QString() << 0 << QStringLiteral("blanks inside the address");
    QTest::newRow("blank before the port")
        << "gw :502" << QString() << 0 << QStringLiteral("blanks inside the address");
    QTest::newRow("bracketed IPv6") << "[fe80::1]:502" << QString() << 0
                                    << QStringLiteral("IPv6 addresses are not supported");
    QTest::newRow("bare IPv6") << "::1" << QString() << 0 << QStringLiteral("IPv6 addresses are not supported");
    QTest::newRow("three numbers") << "192.168.1" << QString() << 0 << ipv4;
    QTest::newRow("five numbers") << "192.168.1.2.3" << QString() << 0 << ipv4;
    QTest::newRow("number too big") << "192.168.1.256" << QString() << 0 << ipv4;
    // Splitting at the dots gives four parts, one of them empty. Digits and dots alone are judged
    // as an IPv4 address, so the message is about numbers, whereas "gw..local" below is judged as
    // a name.
    QTest::newRow("empty number") << "192..1.2:502" << QString() << 0 << ipv4;
    QTest::newRow("number the resolver would read") << "0x7f.1" << QString() << 0 << notAName;
    QTest::newRow("empty part of a name") << "gw..local" << QString() << 0 << notAName;
    QTest::newRow("name begins with '-'") << "-gw" << QString() << 0 << notAName;
    QTest::newRow("underscore") << "gw_1" << QString() << 0 << nameCharacters;
    QTest::newRow("letters beyond ASCII") << QStringLiteral("w\u00e4ge") << QString() << 0 << nameCharacters;
}

void TestGatewayAddress::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, problem);
    const GatewayAddress address = parseGatewayAddress(text);
    QCOMPARE(address.problem, problem);
    QCOMPARE(address.ok, problem.isEmpty());
    // After a refusal host and port are not compared, so the empty host and the 0 in the refused
    // rows are fillers and promise nothing about those fields.
    if (address.ok) {
        QCOMPARE(address.host, host);
        QCOMPARE(int(address.port), port);
    }
}

QTEST_GUILESS_MAIN(TestGatewayAddress)
#include "tst_gatewayaddress.moc"
