/*
 * Loads the configuration first, since no other part is created without it, then builds the link,
 * the remembered address, the core, the pages, the window and the dialogs, and joins them by
 * signals. Button clicks, finished requests and module changes all end in the dialog manager.
 * Stopping hands over an address still being typed before the parts are destroyed.
 */
#include "app/application.h"

#include "core/bus/buscore.h"
#include "core/config/configsearch.h"
#include "core/config/configuration.h"
#include "core/link/gatewaylink.h"
#include "core/platform/logging.h"
#include "core/settings/rememberedaddress.h"
#include "gui/dialogs/dialogmanager.h"
#include "gui/grid/modulegrid.h"
#include "gui/link/linkbinding.h"
#include "gui/live/livepage.h"
#include "gui/mainwindow.h"

#include <QDir>
#include <QStandardPaths>

Application::Application() = default;

Application::~Application()
{
    // Member destruction alone would skip handing over an address still being typed.
    stop();
}

QStringList Application::configFolders()
{
    return configSearchFolders(QDir::currentPath(),
                               QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation));
}

bool Application::start(QString *error)
{
    // A second call neither rereads the configuration nor touches error.
    if (running())
        return true;
    const QStringList folders = configFolders();
    const QString path = findConfigFile(folders, QLatin1String(Configuration::FileName));
    if (path.isEmpty()) {
        qCWarning(lcApp).noquote() << "No" << Configuration::FileName << "in" << folders.join(QLatin1String(", "));
        if (error) {
            // The user's own folder is the one to copy the example into.
            const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                       + QLatin1String("/Korvane");
            *error = missingConfigMessage(QLatin1String(Configuration::FileName), folders, userFolder,
                                          installedExampleConfig());
        }
        return false;
    }
    // Kept local until it has loaded, so a failed load leaves every member null and start() can be
    // called again.
    auto configuration = std::make_unique<Configuration>();
    if (!configuration->load(path, error))
        return false;
    m_configuration = std::move(configuration);

    m_link = std::make_unique<GatewayLink>();
    // The address comes first: the core taking the link's handlers starts
    // the first connection attempt.
    m_address = std::make_unique<RememberedAddress>(*m_link);
    // A problem with the stored address does not end the start; its text is passed to the window
    // instead.
    QString addressProblem;
    m_address->load(&addressProblem);
    m_core = std::make_unique<BusCore>(m_link.get());
    m_livePage = std::make_unique<LivePage>(m_configuration.get());
    m_moduleGrid = std::make_unique<ModuleGrid>();
    m_window = std::make_unique<MainWindow>(*m_configuration, *m_link, *m_core, *m_livePage, *m_moduleGrid,
                                            addressProblem);
    m_dialogs = std::make_unique<DialogManager>(*m_core, m_window.get());
    // Qt drops these connections when either end is destroyed, so stop() has none to undo.
    QObject::connect(m_livePage.get(), &LivePage::buttonClicked, m_dialogs.get(), &DialogManager::openDialogFor);
    QObject::connect(m_core.get(), &BusCore::requestFinished, m_dialogs.get(), &DialogManager::dispatchOutcome);
    QObject::connect(m_core->moduleSelection(), &ModuleSelection::changed, m_dialogs.get(),
                     &DialogManager::followModule);
    qCInfo(lcApp) << "Started";
    return true;
}

void Application::stop()
{
    if (running())
        qCInfo(lcApp) << "Stopping";
    // Resetting a null pointer does nothing, so stop() may run twice or without a start, as it
    // does when the destructor follows an explicit stop().
    m_dialogs.reset();
    // Typing the window closed on is what the operator settled on last.
    if (m_window && m_address && m_window->addressTyping() && m_window->addressTyping()->pending())
        m_address->typedAtClose(m_window->addressTyping()->text());
    m_window.reset();
    m_moduleGrid.reset();
    m_livePage.reset();
    m_core.reset();
    m_address.reset(); // writes the address back
    m_link.reset();
    m_configuration.reset();
}
