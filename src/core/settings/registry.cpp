#include "core/settings/registry.h"

#include "core/platform/lineescape.h"
#include "core/platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

namespace platform {

namespace {
const QString kTextType = QStringLiteral("sz");

// Values are stored as type:data on one line; data escapes backslash and
// line ends (escapeLineEnds) so that any text survives a round trip.
QString unescape(const QString &data)
{
    QString out;
    out.reserve(data.size());
    for (int i = 0; i < data.size(); ++i) {
        const QChar c = data.at(i);
        if (c == QLatin1Char('\\') && i + 1 < data.size()) {
            const QChar n = data.at(++i);
            out += n == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                   : n == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                           : n;
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

Registry::Registry(RootKey root)
    : m_root(root)
{
}

void Registry::setRootKey(RootKey root)
{
    closeKey();
    m_root = root;
}

QString Registry::storeDirectory()
{
    const QByteArray overridden = qgetenv("KORVANE_REGISTRY_DIR");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    // A machine-wide place is not writable for ordinary users here, so both
    // roots live with the user's configuration.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/Korvane");
}

QString Registry::storePath(RootKey root)
{
    return storeDirectory()
           + (root == RootKey::LocalMachine ? QLatin1String("/local-machine.reg") : QLatin1String("/current-user.reg"));
}

namespace {
// The key as written, without leading, trailing or doubled backslashes.
QString tidyPath(const QString &key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}
} // namespace

QString Registry::normalise(const QString &key)
{
    return tidyPath(key).toLower();
}

Registry::Line Registry::parseLine(const QByteArray &raw)
{
    Line line;
    line.raw = raw;
    QByteArray body = raw;
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    // Lines written here are UTF-8; a line typed in an 8-bit code page is
    // read as Latin-1 rather than turned into replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(body);
    if (utf8.hasError())
        text = QString::fromLatin1(body);

    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return line;
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
        line.kind = Line::Kind::Header;
        line.key = normalise(trimmed.mid(1, trimmed.size() - 2));
        return line;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? QString() : text.left(eq).trimmed();
    if (name.isEmpty())
        return line;
    line.kind = Line::Kind::Value;
    line.name = name.toLower();
    line.stored = text.mid(eq + 1);
    return line;
}

QByteArray Registry::Document::lineEnd() const
{
    // New lines follow the file's own convention.
    for (const Line &line : lines) {
        if (line.raw.endsWith("\r\n"))
            return QByteArrayLiteral("\r\n");
        if (line.raw.endsWith('\n'))
            return QByteArrayLiteral("\n");
    }
    return QByteArrayLiteral("\n");
}

Registry::Document Registry::load() const
{
    Document doc;
    QFile file(storePath(m_root));
    if (!file.open(QIODevice::ReadOnly))
        return doc;
    doc.original = file.readAll();
    QByteArray bytes = doc.original;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.bom = bytes.left(3);
        bytes.remove(0, 3);
    }
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        doc.lines.append(parseLine(bytes.mid(start, end - start)));
        start = end;
    }
    return doc;
}

bool Registry::save(const Document &doc) const
{
    QByteArray bytes = doc.bom;
    for (const Line &line : doc.lines)
        bytes += line.raw;
    if (bytes == doc.original)
        return true; // an administrator's read-only file stays quiet when nothing changes

    const QString path = storePath(m_root);
    QString reason;
    if (!QDir().mkpath(storeDirectory())) {
        reason = QStringLiteral("its folder cannot be created");
    } else if (saveFileAtomically(path, bytes, &reason)) {
        return true;
    }
    // Exit writes the address every time; one line per store is enough to
    // tell the administrator, a line per attempt would bury it.
    static QSet<QString> reported;
    if (!reported.contains(path)) {
        reported.insert(path);
        qWarning("Korvane: the address store %s cannot be written: %s", qPrintable(path), qPrintable(reason));
    }
    return false;
}

bool Registry::hasKey(const Document &doc, const QString &path)
{
    for (const Line &line : doc.lines) {
        if (line.kind == Line::Kind::Header && line.key == path)
            return true;
    }
    return false;
}

// The last line of that name under any header of the key: the one a reader
// sees, since a later line overrides an earlier one.
int Registry::findValue(const Document &doc, const QString &path, const QString &lowerName)
{
    int found = -1;
    bool inKey = false;
    for (int i = 0; i < doc.lines.size(); ++i) {
        const Line &line = doc.lines.at(i);
        if (line.kind == Line::Kind::Header)
            inKey = line.key == path;
        else if (inKey && line.kind == Line::Kind::Value && line.name == lowerName)
            found = i;
    }
    return found;
}

namespace {
// A line appended after one that has no line end would join it.
void endLine(QByteArray &raw, const QByteArray &lineEnd)
{
    if (!raw.isEmpty() && !raw.endsWith('\n'))
        raw += lineEnd;
}
} // namespace

bool Registry::openKeyReadOnly(const QString &key)
{
    closeKey();
    const QString path = normalise(key);
    if (path.isEmpty() || !hasKey(load(), path))
        return false;
    m_current = path;
    m_writable = false;
    return true;
}

bool Registry::openKey(const QString &key, bool canCreate)
{
    closeKey();
    const QString path = normalise(key);
    if (path.isEmpty())
        return false;
    if (!hasKey(load(), path) && !(canCreate && createKey(key)))
        return false;
    m_current = path;
    m_writable = true;
    return true;
}

bool Registry::createKey(const QString &key)
{
    const QString path = normalise(key);
    if (path.isEmpty())
        return false;
    Document doc = load();
    if (hasKey(doc, path))
        return true;
    const QByteArray lineEnd = doc.lineEnd();
    if (!doc.lines.isEmpty())
        endLine(doc.lines.last().raw, lineEnd);
    doc.lines.append(parseLine('[' + tidyPath(key).toUtf8() + ']' + lineEnd));
    return save(doc);
}

bool Registry::deleteKey(const QString &key)
{
    const QString path = normalise(key);
    if (path.isEmpty())
        return false;
    Document doc = load();
    if (!hasKey(doc, path))
        return false;
    const QString prefix = path + QLatin1Char('\\');
    // Everything from a header of the key or a subkey up to the next header
    // goes, comments between them included: they belonged to that key.
    bool inDeleted = false;
    for (auto it = doc.lines.begin(); it != doc.lines.end();) {
        if (it->kind == Line::Kind::Header)
            inDeleted = it->key == path || it->key.startsWith(prefix);
        if (inDeleted)
            it = doc.lines.erase(it);
        else
            ++it;
    }
    if (m_current == path || m_current.startsWith(prefix))
        closeKey();
    return save(doc);
}

void Registry::closeKey()
{
    m_current.clear();
    m_writable = false;
}

bool Registry::valueExists(const QString &name) const
{
    if (m_current.isEmpty())
        return false;
    return findValue(load(), m_current, name.toLower()) >= 0;
}

bool Registry::readString(const QString &name, QString *value, QString *error) const
{
    value->clear();
    if (m_current.isEmpty()) {
        if (error)
            *error = QStringLiteral("No key is open to read \"%1\"").arg(name);
        return false;
    }
    const Document doc = load();
    const int index = findValue(doc, m_current, name.toLower());
    if (index < 0)
        return true; // a missing value reads as empty text
    const QString stored = doc.lines.at(index).stored;
    const qsizetype colon = stored.indexOf(QLatin1Char(':'));
    const QString type = colon < 0 ? QString() : stored.left(colon);
    if (type != kTextType) {
        if (error)
            *error = QStringLiteral("the stored value \"%1\" is not text").arg(name);
        return false;
    }
    *value = unescape(stored.mid(colon + 1));
    return true;
}

bool Registry::writeString(const QString &name, const QString &value)
{
    return writeRaw(name, kTextType, value);
}

bool Registry::writeRaw(const QString &name, const QString &type, const QString &data)
{
    if (m_current.isEmpty() || !m_writable || name.trimmed().isEmpty())
        return false;
    Document doc = load();
    if (!hasKey(doc, m_current))
        return false;
    const QByteArray stored = (type + QLatin1Char(':') + escapeLineEnds(data)).toUtf8();
    const int index = findValue(doc, m_current, name.trimmed().toLower());
    if (index >= 0) {
        // The name keeps its spelling and the line its end; only the text
        // after "=" is ours to change.
        Line &line = doc.lines[index];
        const qsizetype eq = line.raw.indexOf('=');
        QByteArray end = line.raw.endsWith("\r\n") ? QByteArrayLiteral("\r\n")
                         : line.raw.endsWith('\n') ? QByteArrayLiteral("\n")
                                                   : QByteArray();
        line = parseLine(line.raw.left(eq + 1) + stored + end);
        return save(doc);
    }
    // A new value goes after the key's last value, or under its header.
    int after = -1;
    bool inKey = false;
    for (int i = 0; i < doc.lines.size(); ++i) {
        const Line &line = doc.lines.at(i);
        if (line.kind == Line::Kind::Header) {
            if (inKey)
                break;
            inKey = line.key == m_current;
            if (inKey)
                after = i;
        } else if (inKey && line.kind == Line::Kind::Value) {
            after = i;
        }
    }
    const QByteArray lineEnd = doc.lineEnd();
    endLine(doc.lines[after].raw, lineEnd);
    doc.lines.insert(after + 1, parseLine(name.trimmed().toUtf8() + '=' + stored + lineEnd));
    return save(doc);
}

} // namespace platform
