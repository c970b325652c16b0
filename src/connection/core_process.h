#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "connection/core_platform.h"
#include "connection/proxy_backup.h"

class ProcessRunner;
class QProcess;

// Runs the core for the current interface mode and keeps the system proxy in step with it.
// One instance per run, held by the connection controller.
class CoreProcess : public QObject {
    Q_OBJECT
  public:
    using StartDone = std::function<void(bool ok, const QString& error)>;
    using StopDone = std::function<void(bool proxyOff)>;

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

    explicit CoreProcess(QObject* parent = nullptr);
    ~CoreProcess() override;  // ends a running core as terminateNow() does

    // Tests: another process maker (not owned; nullptr restores the standard one) and another
    // core directory (empty restores coreDirectory()).
    void setProcessRunner(ProcessRunner* runner);
    void setCoreDirectory(const QString& dir);

    // Backs the user's proxy settings up before the first change, switches an enabled system
    // proxy off; in system-proxy mode points it at the platform's proxy address and switches it
    // on; starts the core (after a previous one has ended, and after a core a dead run left) and
    // gives it `config` plus a line feed on standard input, then closes it. `done(true, {})`
    // once the process has started (the tunnel core: once it says the tunnel is up);
    // `done(false, why)` when it could not be started (the tunnel core: ended or silent before
    // that, also told by coreFailed).
    void startProxy(const QString& config, StartDone done);
    // Asks a running core to terminate (not awaited), puts the user's proxy settings back (see
    // ProxyBackup::restore) and yields whether that worked. A start still waiting to launch is
    // called off (it yields false).
    void stopProxy(StopDone done);
    // For every way out: puts the user's proxy settings back now, when a change is outstanding.
    bool restoreSystemProxy();
    bool proxyChangeOutstanding() const { return m_backup.held(); }
    // Tests: where the backup of the user's settings is kept (empty: ProxyBackup::defaultPath()).
    void setProxyBackupPath(const QString& path) { m_backup = ProxyBackup(path); }
    // For program exit: terminate, wait briefly, then kill. Does not touch the system proxy.
    void terminateNow(int graceMs = 1500);

    bool isRunning() const;
    // The running core's process id, 0 when none runs.
    qint64 processId() const;

  signals:
    // The core ended without having been asked to (crash, bad configuration, port in use).
    void coreExited(int exitCode);
    // The tunnel core could not bring the tunnel up; `message` is for the user.
    void coreFailed(const QString& message);

  private:
    void launch(const Command& command, bool awaitReady, const QString& config, StartDone done);
    void retire(QProcess* p, std::function<void()> then);
    static void markStopping(QProcess* p);

    ProcessRunner* m_runner = nullptr;
    // Bumped by every start, stop and terminateNow(): a start still waiting for the previous
    // core to end launches only if nothing came after it.
    quint64 m_generation = 0;
    QString m_dir;
    QPointer<QProcess> m_process;
    bool m_killAtStop = false;
    ProxyBackup m_backup;
};
