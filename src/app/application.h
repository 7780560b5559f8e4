#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class BusCore;
class Configuration;
class DialogManager;
class GatewayLink;
class LivePage;
class MainWindow;
class ModuleGrid;
class RememberedAddress;

// Builds the program's parts in order and hands each what it needs: the
// configuration, the link to the gateway, the core that polls and routes,
// the pages, the main window and the dialog manager. They go in the reverse
// order, so each outlives whatever it was handed to. Kept out of static
// initialisation so that a whole start-up and shut-down can run more than
// once in a process.
class Application final
{
public:
    Application();
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // False, with a message naming the file and where it was looked for,
    // when the configuration cannot be read; nothing is left created then.
    // The window is made, not shown.
    bool start(QString *error);
    void stop();
    bool running() const { return m_window != nullptr; }

    // Where the configuration is looked for, in order.
    static QStringList configFolders();

    // Null unless running.
    Configuration *configuration() const { return m_configuration.get(); }
    GatewayLink *link() const { return m_link.get(); }
    BusCore *core() const { return m_core.get(); }
    LivePage *livePage() const { return m_livePage.get(); }
    ModuleGrid *moduleGrid() const { return m_moduleGrid.get(); }
    MainWindow *mainWindow() const { return m_window.get(); }
    DialogManager *dialogManager() const { return m_dialogs.get(); }

private:
    std::unique_ptr<Configuration> m_configuration;
    std::unique_ptr<GatewayLink> m_link;
    std::unique_ptr<RememberedAddress> m_address;
    std::unique_ptr<BusCore> m_core;
    std::unique_ptr<LivePage> m_livePage;
    std::unique_ptr<ModuleGrid> m_moduleGrid;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<DialogManager> m_dialogs;
};
