#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// A small hierarchical key/value store standing in for the system registry
// the address has always been remembered in. Each root key is one text file
// in the user's configuration directory (KORVANE_REGISTRY_DIR moves it).
//
// An administrator may write that file by hand, so a change touches only the
// lines it concerns: comments, unknown lines, the case of names, the line
// ends, a byte-order mark and bytes in another code page stay as they are.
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

    // Value names are matched without regard to letter case.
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
    struct Line
    {
        enum class Kind { Other, Header, Value };
        QByteArray raw; // as in the file, line end included
        Kind kind = Kind::Other;
        QString key;    // normalised path of a header
        QString name;   // lower-case name of a value
        QString stored; // "type:data" of a value
    };
    struct Document
    {
        QByteArray original;
        QByteArray bom;
        QList<Line> lines;
        QByteArray lineEnd() const;
    };

    static QString normalise(const QString &key);
    static Line parseLine(const QByteArray &raw);
    static bool hasKey(const Document &doc, const QString &path);
    static int findValue(const Document &doc, const QString &path, const QString &lowerName);
    Document load() const;
    bool save(const Document &doc) const;

    RootKey m_root;
    QString m_current; // normalised path of the open key, empty when none
    bool m_writable = false;
};

} // namespace platform
