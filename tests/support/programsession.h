#pragma once

#include "support/automationclient.h"
#include "support/programprocess.h"
#include "support/simprocess.h"

#include <QTest>

// The simulator and the program as processes of their own, the program
// driven through its automation socket: both up, polls flowing (at least
// polls of them by the simulator's log), the socket connected.
inline bool startProgramAndSimulator(SimProcess &sim, ProgramProcess &program, AutomationClient &client,
                                     const QByteArray &config, const QStringList &simOptions = {}, int polls = 5)
{
    program.writeConfig(config);
    if (!sim.start(QStringList{QStringLiteral("--verbose"), QStringLiteral("--fixed")} + simOptions))
        return false;
    if (!program.start(sim.port()) || !client.connectToProgram())
        return false;
    const QString poll = QStringLiteral("unit=255 fn=4 addr=0x3300 count=5");
    return QTest::qWaitFor([&] { return sim.requests(poll).size() >= polls; }, 20000);
}

// A command the program must take; what it said instead is printed.
inline bool sendCommand(AutomationClient &client, const QString &line)
{
    const QString answer = client.command(line);
    if (!answer.startsWith(QStringLiteral("ok")))
        qWarning("%s -> %s", qPrintable(line), qPrintable(answer));
    return answer.startsWith(QStringLiteral("ok"));
}
