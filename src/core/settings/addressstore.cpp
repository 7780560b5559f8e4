/*
 * Looks for the gateway address under the machine key and turns to the per-user key only when the
 * machine key is absent. An address found there is moved across, after which later loads end at
 * the first step. Saving writes to the machine key alone.
 */
#include "core/settings/addressstore.h"

#include "core/settings/registry.h"

using platform::Registry;

AddressStore::Loaded AddressStore::load()
{
    Loaded loaded;
    Registry reg(Registry::RootKey::LocalMachine);
    if (reg.openKeyReadOnly(QLatin1String(MachineKey))) {
        QString error;
        if (!reg.readString(QLatin1String(ValueName), &loaded.address, &error)) {
            loaded.address.clear();
            loaded.problem = QStringLiteral("The remembered gateway address cannot be used (%1, in %2). "
                                            "Type the address into the \"IP Addr.\" field.")
                                 .arg(error, Registry::storePath(Registry::RootKey::LocalMachine));
        }
        // An existing machine key ends the search even when its value is missing or unreadable, so
        // an old per-user address cannot override it.
        return loaded;
    }
    reg.setRootKey(Registry::RootKey::CurrentUser);
    if (!reg.openKeyReadOnly(QLatin1String(UserKey))
        || !reg.readString(QLatin1String(ValueName), &loaded.address, nullptr))
        return loaded;
    // An address from the older per-user place moves to the machine place
    // once; any failure leaves it where it is for the next start.
    if (!loaded.address.isEmpty()) {
        // A Registry works on one root at a time, and reg must stay on the user's to delete the
        // old key.
        Registry machine(Registry::RootKey::LocalMachine);
        reg.closeKey();
        if (machine.createKey(QLatin1String(MachineKey)) && reg.deleteKey(QLatin1String(UserKey))
            && machine.openKey(QLatin1String(MachineKey), true)) {
            machine.writeString(QLatin1String(ValueName), loaded.address);
        }
    }
    return loaded;
}

void AddressStore::save(const QString &address)
{
    if (address.isEmpty())
        return;
    Registry reg(Registry::RootKey::LocalMachine);
    if (reg.openKey(QLatin1String(MachineKey), true))
        reg.writeString(QLatin1String(ValueName), address);
}
