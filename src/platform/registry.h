#pragma once

#include <QMap>
#include <QString>

namespace platform {

// A small hierarchical key/value store standing in for the system registry
// the address has always been remembered in. Each root key is one text file
// in the user's configuration directory (KORVANE_REGISTRY_DIR moves it).
class Registry final
{
public:
    enum class RootKey { LocalMachine, CurrentUser };

    explicit Registry(RootKey root = RootKey::CurrentUser);

    RootKey rootKey() const { return m_root; }
    void setRootKey(RootKey root);

    bool openKeyReadOnly(const QString &key);
    bool openKey(const QString &key, bool canCreate);
    bool createKey(const QString &key);
    // Removes the key and every key below it.
    bool deleteKey(const QString &key);
    void closeKey();
    bool hasCurrentKey() const { return !m_current.isEmpty(); }

    bool valueExists(const QString &name) const;
    // Missing values read as empty text. A value stored as anything but text
    // is an error: false, with the reason in *error.
    bool readString(const QString &name, QString *value, QString *error) const;
    bool writeString(const QString &name, const QString &value);
    // Only for tests and administrators' tooling: stores a value of another type.
    bool writeRaw(const QString &name, const QString &type, const QString &data);

    static QString storeDirectory();
    static QString storePath(RootKey root);

private:
    struct Key
    {
        QString path; // as first created, for the file
        QMap<QString, QString> values; // name -> "type:data"
    };
    using Store = QMap<QString, Key>; // lower-case path -> key

    static QString normalise(const QString &key);
    Store load() const;
    bool save(const Store &store) const;

    RootKey m_root;
    QString m_current; // normalised path of the open key, empty when none
    bool m_writable = false;
};

} // namespace platform
