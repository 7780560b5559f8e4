#pragma once

#include "cli/clioptions.h"
#include "core/params/paramcompare.h"
#include "core/params/parameterlist.h"
#include "core/params/paramfile.h"
#include "core/params/transferreport.h"

#include <QObject>
#include <QTextStream>
#include <QTimer>

#include <memory>

class BusCore;
class GatewayLink;
class ParameterTransfer;

// Carries out one korvane-cli command with the program's own link, core and
// transfer, and says when it is done with the exit status.
class CliRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CliRunner)
public:
    enum ExitStatus { ExitOk = 0, ExitFailed = 1, ExitBadInput = 2 };
    // How long the gateway is given to accept the connection.
    static constexpr int ConnectTimeoutMs = 5000;

    CliRunner(CliOptions options, QTextStream &out, QTextStream &err, QObject *parent = nullptr);
    ~CliRunner() override;

    // Starts the command; finished follows, also for one refused at once.
    void start();
    // Ctrl+C: a read stops, a copy stops after the write in flight and
    // reports what was written; the exit status is then 1.
    void cancel();

Q_SIGNALS:
    void finished(int exitStatus);

private:
    bool prepare();
    bool loadConfiguration();
    void connectGateway();
    void onLinkUp();
    void onConnectTimeout();
    void onReadFinished(int module, const ModuleValues &values, bool complete, bool cancelled);
    void onWriteFinished(const QVector<ModuleReport> &reports, bool cancelled);
    void save(const ModuleValues &values, bool complete);
    void compare(const ModuleValues &values);
    void startWrites(const QVector<int> &modules, const QVector<RowWrite> &writes);
    void printUnknownRows(const Comparison &comparison);
    void done(int status);
    void fail(int status, const QString &message);

    CliOptions m_options;
    QTextStream &m_out;
    QTextStream &m_err;
    ParameterList m_list;
    ParamFile m_file;
    Comparison m_comparison;
    bool m_running = false;
    bool m_connected = false;
    bool m_cancelled = false;
    QString m_lastStatus;
    QTimer m_connectTimer;
    std::unique_ptr<GatewayLink> m_link;
    std::unique_ptr<BusCore> m_core;
    std::unique_ptr<ParameterTransfer> m_transfer;
};
