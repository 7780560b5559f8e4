/*
 * Brings the program's units up and down as one set. Starting finds and loads the configuration,
 * and only then makes the other units; stopping deletes them in the opposite order. m_running ties
 * the two together, so a repeated start or stop does nothing, and the destructor can call stop()
 * at any point.
 */
#include "app/units.h"

#include "app/configsearch.h"

#include "config/modconf.h"
#include "dialogs/moddialogs.h"
#include "link/modbusunit.h"
#include "views/busdata.h"
#include "views/velkfunc.h"

#include <QDir>
#include <QStandardPaths>

KorvaneUnits::~KorvaneUnits()
{
    stop();
}

QStringList KorvaneUnits::configFolders()
{
    return configSearchFolders(QDir::currentPath(),
                               QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation));
}

bool KorvaneUnits::start(QString *error)
{
    if (m_running)
        return true;
    const QStringList folders = configFolders();
    const QString path = findConfigFile(folders, QLatin1String(TModConf::FileName));
    if (path.isEmpty()) {
        if (error) {
            // The user's own folder is the one to copy the example into.
            const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                       + QLatin1String("/Korvane");
            *error = missingConfigMessage(QLatin1String(TModConf::FileName), folders, userFolder,
                                          installedExampleConfig());
        }
        return false;
    }
    ModConf = new TModConf;
    // Loading comes before the other units are made, so a failed load has only ModConf to undo.
    // m_running is still false then, and start() can be called again.
    if (!ModConf->load(path, error)) {
        delete ModConf;
        ModConf = nullptr;
        return false;
    }
    Velkfunc = new TVelkfunc;
    ModBus = new TModBus;
    ModDialogs = new TModDialogs;
    BusDataPanel = new TBusDataPanel;
    m_running = true;
    return true;
}

void KorvaneUnits::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Last made, first deleted: ModConf goes last because it was there before the others.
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
