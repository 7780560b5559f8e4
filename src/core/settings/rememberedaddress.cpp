/*
 * Moves the gateway address between the store and the link. load() hands the stored text to the
 * link, the addressChanged handler saves each new address at once, and the destructor saves once
 * more. They share m_toStore; typedAtClose() changes only that field, so its text reaches the
 * store when the object is destroyed.
 */
#include "core/settings/rememberedaddress.h"

#include "core/link/gatewayaddress.h"
#include "core/link/gatewaylink.h"
#include "core/settings/addressstore.h"
#include "core/settings/registry.h"

const QString RememberedAddress::NoAddress = QStringLiteral("0.0.0.0");

RememberedAddress::RememberedAddress(GatewayLink &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
{
    // Remembered at once, so that a program killed later still has it.
    connect(&m_link, &GatewayLink::addressChanged, this, [this] {
        m_toStore = m_link.ipAddress();
        AddressStore::save(m_toStore);
    });
}

RememberedAddress::~RememberedAddress()
{
    AddressStore::save(m_toStore);
}

QString RememberedAddress::load(QString *problem)
{
    const AddressStore::Loaded stored = AddressStore::load();
    if (problem && !stored.problem.isEmpty())
        *problem = stored.problem;
    QString shown = stored.address.isEmpty() ? NoAddress : stored.address;
    m_link.useAddress(shown);
    // A stored text that cannot be used stays stored until another is
    // settled on: writing back nothing keeps it.
    m_toStore = stored.address.isEmpty() ? QString() : m_link.ipAddress();
    // The store's own problem comes first: the link's complaint is reported only while *problem is
    // still empty.
    if (!m_link.addressProblem().isEmpty() && problem && problem->isEmpty()) {
        *problem = QStringLiteral("The remembered gateway address \"%1\" cannot be used (%2, in %3). "
                                  "Type the address into the \"IP Addr.\" field.")
                       .arg(shown, m_link.addressProblem(),
                            platform::Registry::storePath(platform::Registry::RootKey::LocalMachine));
    }
    return shown;
}

void RememberedAddress::typedAtClose(const QString &text)
{
    const QString settled = text.trimmed();
    if (settled == m_link.addressInUse())
        return;
    // Text that does not parse empties m_toStore, so the destructor leaves the stored address
    // alone.
    m_toStore = parseGatewayAddress(settled).ok ? settled : QString();
}
