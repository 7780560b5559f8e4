#pragma once

#include "app/application.h"
#include "core/bus/buscore.h"
#include "core/config/configuration.h"
#include "core/link/gatewaylink.h"
#include "core/platform/pause.h"
#include "core/settings/addressstore.h"
#include "core/settings/registry.h"
#include "gui/dialogs/dialogmanager.h"
#include "gui/grid/modulegrid.h"
#include "gui/live/livepage.h"
#include "gui/mainwindow.h"
#include "gui/platform/messagebox.h"
#include "support/loopbackgateway.h"
#include "support/windowparts.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A whole program in the test process: configuration in a temporary working
// directory, the remembered address in a temporary store, a loopback gateway
// on the port the link uses, message boxes recorded, pauses skipped.
class AppFixture
{
public:
    explicit AppFixture(const QByteArray &config = QByteArray(), bool storeAddress = true)
        : m_previousDir(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        qputenv("KORVANE_REGISTRY_DIR", (m_dir.path() + QLatin1String("/registry")).toLocal8Bit());
        // A configuration of the user's or the machine's must not stand in
        // for the one a test means to give, or to leave out.
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QLatin1String("/user-config")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", (m_dir.path() + QLatin1String("/system-config")).toLocal8Bit());
        if (!config.isNull()) {
            QFile file(m_dir.filePath(QStringLiteral("Korvane.conf")));
            if (file.open(QIODevice::WriteOnly))
                file.write(config);
        }
        gatewayListening = gateway.listen();
        qputenv("KORVANE_GATEWAY_PORT", QByteArray::number(gateway.port()));
        if (storeAddress)
            rememberAddress(QStringLiteral("127.0.0.1"));
        setPauseHandler([this](int ms) { pauses.append(ms); });
        setMessageBoxHandler([this](const MessageBoxRequest &r) { boxes.append(r); });
    }

    ~AppFixture()
    {
        form = nullptr;
        application.stop();
        setPauseHandler(nullptr);
        setMessageBoxHandler(nullptr);
        qunsetenv("KORVANE_GATEWAY_PORT");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
        QDir::setCurrent(m_previousDir);
    }

    static void rememberAddress(const QString &address)
    {
        platform::Registry reg(platform::Registry::RootKey::LocalMachine);
        if (reg.openKey(QLatin1String(AddressStore::MachineKey), true))
            reg.writeString(QLatin1String(AddressStore::ValueName), address);
    }

    // The program's parts and its window, not yet shown.
    bool create()
    {
        QString error;
        if (!application.start(&error)) {
            startError = error;
            return false;
        }
        form = application.mainWindow();
        return true;
    }

    // Shown and connected to the loopback gateway.
    bool createShownAndConnected()
    {
        if (!gatewayListening || !create())
            return false;
        form->show();
        return QTest::qWaitFor(
            [this] {
                return gateway.peer() != nullptr
                       && partOf<QLabel>(form, QStringLiteral("StatusPanel0"))->text() == QLatin1String("Connected");
            },
            10000);
    }

    QString workingDir() const { return m_dir.path(); }

    // The parts the application built; null before create().
    GatewayLink *link() const { return application.link(); }
    BusCore *core() const { return application.core(); }
    LivePage *livePage() const { return application.livePage(); }
    ModuleGrid *moduleGrid() const { return application.moduleGrid(); }
    DialogManager *dialogs() const { return application.dialogManager(); }

    QTemporaryDir m_dir;
    QString m_previousDir;
    LoopbackGateway gateway;
    bool gatewayListening = false;
    Application application;
    MainWindow *form = nullptr;
    QString startError;
    QList<int> pauses;
    QList<MessageBoxRequest> boxes;
};
