#pragma once

#include <QByteArray>
#include <QString>

// Where the gateway address is remembered between runs: one value in the
// machine's key of the settings store, moved there once from the per-user
// key older versions wrote. The names are here alone; tests use them too.
class AddressStore final
{
public:
    static constexpr const char *MachineKey = "\\SOFTWARE\\Dremholt\\Korvane";
    static constexpr const char *UserKey = "Korvane";
    static constexpr const char *ValueName = "IPADDR";

    struct Loaded
    {
        // Empty when nothing usable is stored.
        QString address;
        // Why a stored value could not be read; empty otherwise.
        QString problem;
    };

    static Loaded load();
    // An empty address is nobody's choice and is not written.
    static void save(const QString &address);

    // A whole store file that remembers address, as a program started by a
    // test finds it.
    static QByteArray storeFileText(const QByteArray &address)
    {
        return QByteArray("[") + QByteArray(MachineKey).mid(1) + "]\n" + ValueName + "=sz:" + address + "\n";
    }
};
