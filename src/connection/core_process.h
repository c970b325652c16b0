#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "connection/core_platform.h"
#include "connection/proxy_backup.h"
#include "connection/traffic_stats.h"

class ProcessRunner;
class QProcess;

// Runs the core for the current interface mode, one process at a time, and keeps the system
// proxy in step with it. It only reports what the process does; what that means for the
// connection is the connection controller's to decide.
class CoreProcess : public QObject {
    Q_OBJECT
  public:
    // The local HTTP proxy that the proxy core serves and the system proxy points at on Linux
    // and Windows (CorePlatform::proxyAddress has every platform's).
    static const QString PROXY_ADDRESS;

    struct Command {
        QString program;
        QStringList arguments;
    };
    // A line of the core's access log, which the debug log never gets.
    static bool isAccessLine(const QString& line);

    // The executable and complete argument vector for a mode, run from `dir`; an empty program
    // where no core runs.
    static Command commandFor(const CorePlatform& platform, bool tunnel, const QString& dir);
    static Command commandFor(bool tunnel, const QString& dir) {
        return commandFor(CorePlatform::current(), tunnel, dir);
    }
    // Whether that core says on standard output when traffic flows (our Linux tunnel engine);
    // the others are taken as up once they run.
    static bool saysWhenReady(const CorePlatform& platform, bool tunnel);

    explicit CoreProcess(QObject* parent = nullptr);
    ~CoreProcess() override;  // ends a running core as terminateNow() does

    // Tests: another process maker (not owned; nullptr restores the standard one) and another
    // core directory (empty restores coreDirectory()).
    void setProcessRunner(ProcessRunner* runner);
    void setCoreDirectory(const QString& dir);

    // Backs the user's proxy settings up before the first change, switches an enabled system
    // proxy off; in system-proxy mode points it at the platform's proxy address and switches it
    // on; starts the core (after a core a dead run left) and gives it `config` plus a line feed
    // on standard input, then closes it; the proxy core's configuration gains its statistics API
    // (TrafficStats::addStatsApi). Then started() or failedToStart(), later exited().
    // Refuses (false, nothing done) while a core is still running.
    bool start(const QString& config);
    // Asks a running core to end (at once on Windows), and kills it when it has not after a
    // grace period; exited() follows. Nothing when no core runs.
    void stop();
    // Puts the user's proxy settings back (see ProxyBackup::restore); whether that worked.
    bool restoreSystemProxy();
    bool proxyChangeOutstanding() const { return m_backup.held(); }
    // Tests: where the backup of the user's settings is kept (empty: ProxyBackup::defaultPath()).
    void setProxyBackupPath(const QString& path) { m_backup = ProxyBackup(path); }
    // For program exit: terminate, wait briefly, then kill. Does not touch the system proxy.
    void terminateNow(int graceMs = 1500);

    // A core has been started and has not been reported gone (by exited or failedToStart).
    bool isRunning() const;
    // The running core is the tunnel's, which carries every connection of the machine.
    bool runsTunnel() const { return isRunning() && m_tunnel; }
    // The running core's process id, 0 when none runs.
    qint64 processId() const;
    // Where the running core's byte counters can be read; None when none runs or it has none.
    TrafficEndpoint trafficEndpoint() const;

  signals:
    // The core runs and has its configuration; `saysReady`: ready() follows once traffic flows.
    void started(bool saysReady);
    void ready();
    // The core could not be started; no core runs.
    void failedToStart(const QString& why);
    // A started core has ended, asked to or not; `exitCode` is -1 after a crash.
    void exited(int exitCode);

  private:
    void launch(const Command& command, const QString& config);

    ProcessRunner* m_runner = nullptr;
    QString m_dir;
    QPointer<QProcess> m_process;
    qint64 m_pid = 0;          // of m_process, kept for its record after it has ended
    bool m_saysReady = false;  // of m_process
    bool m_tunnel = false;     // of m_process
    bool m_killAtStop = false;
    TrafficEndpoint m_traffic;  // of m_process
    ProxyBackup m_backup;
};
