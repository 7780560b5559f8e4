/*
 * Keeps keys and their values in one text file per root. An object remembers only its root, the
 * open key and whether it may write; each lookup loads the file afresh and each change saves it
 * whole, so separate objects see each other's saved changes. Values are reached through an open
 * key, and writing needs one opened with openKey. Paths and value names are compared in lower
 * case, while the file keeps a path as first written.
 */
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace platform {

namespace {
const QString kTextType = QStringLiteral("sz");

// Values are stored as type:data on one line; data escapes backslash and
// line ends so that any text survives a round trip.
QString escape(const QString &data)
{
    QString out;
    out.reserve(data.size());
    for (QChar c : data) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

// Undoes escape in a single pass from left to right, since separate replacements would misread
// neighbours: C:\new is stored as C:\\new, and its second backslash followed by n must not become
// a line feed. A backslash before another character yields that character, and a lone one at the
// end stays.
QString unescape(const QString &data)
{
    QString out;
    out.reserve(data.size());
    for (int i = 0; i < data.size(); ++i) {
        const QChar c = data.at(i);
        if (c == QLatin1Char('\\') && i + 1 < data.size()) {
            const QChar n = data.at(++i);
            out += n == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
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
    // The open path belongs to the old root's file and means nothing in the new one.
    closeKey();
    m_root = root;
}

QString Registry::storeDirectory()
{
    // Read on each call, so a change of the variable takes effect with the next load or save.
    const QByteArray overridden = qgetenv("KORVANE_REGISTRY_DIR");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    // A machine-wide place is not writable for ordinary users here, so both
    // roots live with the user's configuration.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QLatin1String("/Korvane");
}

QString Registry::storePath(RootKey root)
{
    return storeDirectory()
           + (root == RootKey::LocalMachine ? QLatin1String("/local-machine.reg")
                                            : QLatin1String("/current-user.reg"));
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

Registry::Store Registry::load() const
{
    Store store;
    QFile file(storePath(m_root));
    // A file that is absent or cannot be opened counts as a store without keys, so a first start
    // needs no special case.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return store;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString current;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = line.mid(1, line.size() - 2);
            current = normalise(path);
            // A section that appears twice is merged into one key under its first spelling; a
            // value name given again replaces the earlier value.
            if (!store.contains(current))
                store.insert(current, Key{path, {}});
            continue;
        }
        // Split at the first equals sign, so later ones belong to the data: NAME=sz:a=b gives the
        // name and sz:a=b. Lines before the first section, without a sign or without a name are
        // skipped, and the next save does not write them back.
        const int eq = line.indexOf(QLatin1Char('='));
        if (current.isEmpty() || eq <= 0)
            continue;
        store[current].values.insert(line.left(eq).toLower(), line.mid(eq + 1));
    }
    return store;
}

bool Registry::save(const Store &store) const
{
    if (!QDir().mkpath(storeDirectory()))
        return false;
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failure on
    // the way leaves the previous store intact.
    QSaveFile file(storePath(m_root));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    for (const Key &key : store) {
        out << '[' << key.path << "]\n";
        for (auto it = key.values.cbegin(); it != key.values.cend(); ++it)
            out << it.key().toUpper() << '=' << it.value() << '\n';
    }
    // The stream buffers its text, which has to reach the file before commit puts it in place.
    out.flush();
    return file.commit();
}

bool Registry::openKeyReadOnly(const QString &key)
{
    // Closing first means that a failed open leaves no key open, instead of the previous one that
    // the caller no longer means.
    closeKey();
    const QString path = normalise(key);
    if (path.isEmpty() || !load().contains(path))
        return false;
    m_current = path;
    // This flag makes writeRaw refuse.
    m_writable = false;
    return true;
}

bool Registry::openKey(const QString &key, bool canCreate)
{
    closeKey();
    const QString path = normalise(key);
    if (path.isEmpty())
        return false;
    Store store = load();
    if (!store.contains(path)) {
        if (!canCreate)
            return false;
        // A new key is saved at once and counts as open only if that succeeds. It is stored under
        // the tidied path with its capitals, while the lower-case path serves for lookup.
        store.insert(path, Key{tidyPath(key), {}});
        if (!save(store))
            return false;
    }
    m_current = path;
    m_writable = true;
    return true;
}

// Only makes sure that the key exists; one already there is a success too. It does not open the
// key, so a write needs openKey afterwards.
bool Registry::createKey(const QString &key)
{
    const QString path = normalise(key);
    if (path.isEmpty())
        return false;
    Store store = load();
    if (store.contains(path))
        return true;
    store.insert(path, Key{tidyPath(key), {}});
    return save(store);
}

bool Registry::deleteKey(const QString &key)
{
    const QString path = normalise(key);
    if (path.isEmpty())
        return false;
    Store store = load();
    // A key exists only if it was created itself: with nothing but a\b stored, deleting a finds no
    // key and returns false.
    if (!store.contains(path))
        return false;
    // The backslash limits the match to real subkeys: deleting a\b takes a\b\c along but leaves
    // a\bc.
    const QString prefix = path + QLatin1Char('\\');
    for (auto it = store.begin(); it != store.end();) {
        if (it.key() == path || it.key().startsWith(prefix))
            it = store.erase(it);
        else
            ++it;
    }
    // An open key that has just been removed must not stay current.
    if (m_current == path || m_current.startsWith(prefix))
        closeKey();
    return save(store);
}

// Nothing is written here, because each change was saved when it was made.
void Registry::closeKey()
{
    m_current.clear();
    m_writable = false;
}

// Tells a missing value from an empty one, which readString does not.
bool Registry::valueExists(const QString &name) const
{
    if (m_current.isEmpty())
        return false;
    const Store store = load();
    return store.value(m_current).values.contains(name.toLower());
}

bool Registry::readString(const QString &name, QString *value, QString *error) const
{
    // Cleared first, so on failure the caller holds empty text and no leftover.
    value->clear();
    if (m_current.isEmpty()) {
        if (error)
            *error = QStringLiteral("No key is open to read \"%1\"").arg(name);
        return false;
    }
    const Store store = load();
    const auto key = store.constFind(m_current);
    if (key == store.cend() || !key->values.contains(name.toLower()))
        return true; // a missing value reads as empty text
    const QString stored = key->values.value(name.toLower());
    // Only the first colon separates type from data: sz:a:b reads as a:b. Without a colon the type
    // is empty, and the value is refused as not being text.
    const int colon = stored.indexOf(QLatin1Char(':'));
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
    if (m_current.isEmpty() || !m_writable)
        return false;
    Store store = load();
    // The key may have been deleted through another object since it was opened; the write then
    // fails and does not bring it back.
    if (!store.contains(m_current))
        return false;
    // The type is stored unescaped and must hold no colon, since readString takes the first one as
    // its end.
    store[m_current].values.insert(name.toLower(), type + QLatin1Char(':') + escape(data));
    return save(store);
}

} // namespace platform
