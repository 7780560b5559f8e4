#pragma once

#include "core/bus/buscore.h"
#include "core/link/gatewaylink.h"
#include "core/platform/pause.h"
#include "core/platform/tickclock.h"
#include "support/loopbackgateway.h"

#include <QMap>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The core between a real link and a loopback gateway, without a window: its
// clocks tick only when the test says so, pauses are recorded rather than
// slept, and everything it emits is kept as a view would show it.
class CoreFixture
{
public:
    static constexpr int Wait = 10000;

    CoreFixture()
    {
        qputenv("KORVANE_REGISTRY_DIR", (m_dir.path() + QLatin1String("/registry")).toLocal8Bit());
        setPauseHandler([this](int ms) { pauses.append(ms); });
        gatewayListening = gateway.listen();
        link = std::make_unique<GatewayLink>();
        link->clientSocket()->setPort(gateway.port());
        link->clientSocket()->setAddress(QStringLiteral("127.0.0.1"));
        QObject::connect(link.get(), &GatewayLink::statusChanged, link.get(), [this](const QString &t) { status = t; });
    }

    ~CoreFixture()
    {
        core.reset();
        link.reset();
        setPauseHandler(nullptr);
    }

    // The core made and bound, the page shown; true once the link is
    // connected. Scanning is off meanwhile, so that the first poll is the one
    // a test ticks rather than the one that goes out as the link comes up.
    bool start(int page = BusCore::VelkDataPage)
    {
        make();
        const bool scanWanted = scan;
        setScan(false);
        core->showPage(page);
        const bool up = waitConnected();
        setScan(scanWanted);
        return up;
    }

    // The core made and bound, its link connecting, no page shown yet.
    void make()
    {
        auto pollClock = std::make_unique<ManualClock>();
        auto paramClock = std::make_unique<ManualClock>();
        poll = pollClock.get();
        param = paramClock.get();
        core = std::make_unique<BusCore>(link.get(), nullptr, std::move(pollClock), std::move(paramClock));
        core->setScanning(scan);
        core->setSheetRows(sheetRows);
        BusCore *c = core.get();
        QObject::connect(c, &BusCore::liveAnswer, c, [this](const QByteArray &f, int m) {
            live.append(f);
            liveModules.append(m);
        });
        QObject::connect(c, &BusCore::gridAnswer, c, [this](const QByteArray &f) { grid.append(f); });
        QObject::connect(c, &BusCore::frameRouted, c, [this](const QByteArray &f) { routed.append(f); });
        QObject::connect(c, &BusCore::paramValue, c,
                         [this](int s, int e, const QString &t) { rows[qMakePair(s, e)] = t; });
        QObject::connect(c, &BusCore::paramEmptied, c,
                         [this](int s, int e) { rows[qMakePair(s, e)] = QStringLiteral("<empty>"); });
        QObject::connect(c, &BusCore::countersChanged, c, [this](const QString &t) { counters = t; });
        QObject::connect(c, &BusCore::logLine, c, [this](const QString &t) { log.append(t); });
        QObject::connect(c, &BusCore::statusText, c, [this](const QString &t) { status = t; });
    }

    bool waitConnected() const
    {
        return gatewayListening
               && QTest::qWaitFor([this] { return link->clientSocket()->active() && gateway.peer(); }, Wait);
    }

    const BusCore::State &state() const { return core->state(); }
    const ParamReader::State &paramState() const { return core->paramState(); }

    // "Scan Modules" as the operator sets it.
    void setScan(bool on)
    {
        scan = on;
        if (core)
            core->setScanning(on);
    }

    // Waits until the gateway holds n frames; the last of them, or an empty
    // array when they did not come.
    QByteArray waitForFrames(int n) const
    {
        if (!QTest::qWaitFor([this, n] { return gateway.frames().size() >= n; }, Wait))
            return QByteArray();
        return gateway.frames().at(n - 1);
    }

    // Sends an answer and waits until the core has taken it.
    bool answer(const QByteArray &frame)
    {
        const int before = core->state().rxCount;
        gateway.send(frame);
        return QTest::qWaitFor([this, before] { return core->state().rxCount > before; }, Wait);
    }

    QTemporaryDir m_dir;
    LoopbackGateway gateway;
    bool gatewayListening = false;
    std::unique_ptr<GatewayLink> link;
    std::unique_ptr<BusCore> core;
    ManualClock *poll = nullptr;
    ManualClock *param = nullptr;
    QList<int> pauses;

    // What the window would push: "Scan Modules", the rows of each sheet.
    bool scan = true;
    QList<int> sheetRows;

    // What the views would show.
    QList<QByteArray> live;
    // The module each live answer was shown for.
    QList<int> liveModules;
    QList<QByteArray> grid;
    QList<QByteArray> routed;
    QMap<QPair<int, int>, QString> rows;
    QString counters;
    QStringList log;
    QString status;
};
