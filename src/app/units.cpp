#include "app/units.h"

#include "config/modconf.h"
#include "dialogs/moddialogs.h"
#include "link/modbusunit.h"
#include "views/busdata.h"
#include "views/velkfunc.h"

#include <QDir>

KorvaneUnits::~KorvaneUnits()
{
    stop();
}

QString KorvaneUnits::configPath()
{
    return QDir::current().absoluteFilePath(QLatin1String(TModConf::FileName));
}

bool KorvaneUnits::start(QString *error)
{
    if (m_running)
        return true;
    ModConf = new TModConf;
    if (!ModConf->load(configPath(), error)) {
        if (error)
            *error += QStringLiteral("\nKorvane reads Korvane.conf from the folder it is started in (%1); "
                                     "there is no built-in configuration.")
                          .arg(QDir::toNativeSeparators(QDir::currentPath()));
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
