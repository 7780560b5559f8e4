/*
 * Splits an operator's text into host and optional port, or says why it cannot be an address.
 * Checks run from the whole text to its parts, and the first one that fails decides the problem
 * reported. A host of digits and dots alone must be a full dotted quad; any other host must pass
 * as a name. Nothing is resolved or connected here.
 */
#include "core/link/gatewayaddress.h"

#include "core/link/clientsocket.h"

#include <QHostAddress>

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(const QString &text)
{
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// Leading zeros are read as the decimal they look like: an operator who
// writes 0502 means 502.
int portNumber(const QString &text)
{
    // allDigits() is true for an empty text, so emptiness needs its own test.
    if (text.isEmpty() || !allDigits(text))
        return -1;
    qsizetype first = 0;
    while (first < text.size() - 1 && text.at(first) == QLatin1Char('0'))
        ++first;
    const QString digits = text.mid(first);
    // The length limit keeps toInt() from overflowing, which would yield 0. Five digits such as
    // 99999 still pass here; the caller checks the range.
    return digits.size() > 5 ? -1 : digits.toInt();
}

// Only digits and dots: meant as an IPv4 address, whatever the resolver
// would make of it otherwise ("127.1" is 127.0.0.1 to it).
bool looksNumeric(const QString &host)
{
    for (QChar c : host)
        if (!isAsciiDigit(c) && c != QLatin1Char('.'))
            return false;
    return true;
}

bool isDottedQuad(const QString &host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // Relies on looksNumeric() having passed: toInt() gives 0 for letters, so "a.b.c.d" would
    // count as a quad here.
    for (const QString &part : parts)
        if (part.isEmpty() || part.size() > 3 || part.toInt() > 255)
            return false;
    return true;
}

bool nameCharacter(QChar c)
{
    // isLetterOrNumber() accepts letters of every script, hence the ASCII limit.
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.'));
}

GatewayAddress refused(const QString &problem)
{
    GatewayAddress address;
    address.problem = problem;
    return address;
}
} // namespace

GatewayAddress parseGatewayAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refused(QStringLiteral("no address"));
    for (QChar c : trimmed)
        if (c.isSpace())
            return refused(QStringLiteral("blanks inside the address"));
    // Tested before the colons are counted, so that "::1" is refused as IPv6 and not for its
    // colons. The bracket needs its own test because QHostAddress does not parse "[::1]:502".
    if (trimmed.startsWith(QLatin1Char('[')) || QHostAddress(trimmed).protocol() == QAbstractSocket::IPv6Protocol)
        return refused(QStringLiteral("IPv6 addresses are not supported"));
    if (trimmed.count(QLatin1Char(':')) > 1)
        return refused(QStringLiteral("more than one ':'"));

    GatewayAddress address;
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    address.host = colon < 0 ? trimmed : trimmed.left(colon);
    if (colon >= 0) {
        if (address.host.isEmpty())
            return refused(QStringLiteral("host missing before ':'"));
        const QString portText = trimmed.mid(colon + 1);
        if (portText.isEmpty())
            return refused(QStringLiteral("port missing after ':'"));
        const int port = portNumber(portText);
        if (port < 1 || port > 65535)
            return refused(QStringLiteral("port must be 1 to 65535"));
        // The range check above makes the cast lossless and keeps a written port from being 0,
        // which stands for no port given.
        address.port = quint16(port);
    }

    if (looksNumeric(address.host)) {
        if (!isDottedQuad(address.host))
            return refused(QStringLiteral("IPv4 address must be four numbers 0 to 255"));
    } else {
        for (QChar c : address.host)
            if (!nameCharacter(c))
                return refused(QStringLiteral("host name may hold only letters, digits, '-' and '.'"));
        if (!platform::ClientSocket::isHostName(address.host))
            return refused(QStringLiteral("not a valid host name"));
    }
    address.ok = true;
    return address;
}
