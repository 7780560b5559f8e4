#pragma once

#include "support/appfixture.h"
#include "support/simprocess.h"
#include "support/windowparts.h"

#include <QLabel>

// The whole program in this process against korvane-sim as a process of its
// own in fixed mode, where every value is known: true once it is connected.
inline bool startWithSimulator(SimProcess &sim, AppFixture &app, const QStringList &options = {}, int waitMs = 15000)
{
    if (!sim.start(QStringList{QStringLiteral("--fixed"), QStringLiteral("--verbose")} + options))
        return false;
    qputenv("KORVANE_GATEWAY_PORT", QByteArray::number(sim.port()));
    if (!app.create())
        return false;
    app.form->show();
    return QTest::qWaitFor(
        [&app] {
            return partOf<QLabel>(app.form, QStringLiteral("StatusPanel0"))->text() == QLatin1String("Connected");
        },
        waitMs);
}
