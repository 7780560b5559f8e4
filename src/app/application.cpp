#include "app/application.h"

#include "core/config/configsearch.h"

#include "core/config/configuration.h"
#include "gui/dialogs/dialogmanager.h"
#include "core/link/gatewaylink.h"
#include "gui/grid/modulegrid.h"
#include "gui/live/livepage.h"

#include <QDir>
#include <QStandardPaths>

Application::~Application()
{
    stop();
}

QStringList Application::configFolders()
{
    return configSearchFolders(QDir::currentPath(),
                               QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation));
}

bool Application::start(QString *error)
{
    if (m_running)
        return true;
    const QStringList folders = configFolders();
    const QString path = findConfigFile(folders, QLatin1String(Configuration::FileName));
    if (path.isEmpty()) {
        if (error) {
            // The user's own folder is the one to copy the example into.
            const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                       + QLatin1String("/Korvane");
            *error = missingConfigMessage(QLatin1String(Configuration::FileName), folders, userFolder,
                                          installedExampleConfig());
        }
        return false;
    }
    ModConf = new Configuration;
    if (!ModConf->load(path, error)) {
        delete ModConf;
        ModConf = nullptr;
        return false;
    }
    Velkfunc = new LivePage;
    ModBus = new GatewayLink;
    ModDialogs = new DialogManager;
    BusDataPanel = new ModuleGrid;
    m_running = true;
    return true;
}

void Application::stop()
{
    if (!m_running)
        return;
    m_running = false;
    delete BusDataPanel;
    BusDataPanel = nullptr;
    delete ModDialogs;
    ModDialogs = nullptr;
    delete ModBus; // writes the address back
    ModBus = nullptr;
    delete Velkfunc;
    Velkfunc = nullptr;
    delete ModConf;
    ModConf = nullptr;
}
