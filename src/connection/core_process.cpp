#include "connection/core_process.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "connection/core_pid_file.h"
#include "connection/process_runner.h"
#include "connection/tunnel_texts.h"
#include "platform/platform.h"
#include "base/debug_log.h"

namespace {

constexpr const char* kStopping = "vantiro_core_stopping";
constexpr const char* kPid = "vantiro_core_pid";
constexpr int kRetireGraceMs = 3000;
// What the tunnel core prints on standard output once traffic flows through the adapter.
constexpr QLatin1String kTunnelReady("zrt: tunnel ready");
// The engine gives up on the proxy engine after 15 s; this only catches a core that hangs.
constexpr int kTunnelReadyTimeoutMs = 30000;

// Copies one output stream of the core to the debug log, line by line, leaving out the access
// lines (each names an address the user visits). The decoder keeps a UTF-8 sequence that is
// split across two reads intact; a partial line waits for its end. `onLine` also sees each line.
void logStream(QProcess* p, QProcess::ProcessChannel channel,
               std::function<void(const QString&)> onLine = {}) {
    auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    auto pending = std::make_shared<QString>();
    const auto signal = channel == QProcess::StandardError ? &QProcess::readyReadStandardError
                                                           : &QProcess::readyReadStandardOutput;
    QObject::connect(p, signal, p, [p, channel, decoder, pending, onLine] {
        const QByteArray bytes = channel == QProcess::StandardError ? p->readAllStandardError()
                                                                    : p->readAllStandardOutput();
        *pending += decoder->decode(bytes);
        // A core that never ends a line must not grow this without bound.
        if (pending->size() > 64 * 1024) *pending += QLatin1Char('\n');
        const qsizetype end = pending->lastIndexOf(QLatin1Char('\n'));
        if (end < 0) return;
        const QStringList lines = pending->left(end).split(QLatin1Char('\n'));
        pending->remove(0, end + 1);
        for (const QString& line : lines) {
            if (!line.trimmed().isEmpty() && !CoreProcess::isAccessLine(line))
                VLOG() << "core:" << line.trimmed();
            if (onLine) onLine(line);
        }
    });
}

}  // namespace

const QString CoreProcess::PROXY_ADDRESS = QStringLiteral("http://127.0.0.1:10809");

bool CoreProcess::isAccessLine(const QString& line) {
    // "2026/12/15 10:00:00 127.0.0.1:39644 accepted tcp:example.com:443 [proxy]"
    static const QRegularExpression access(QStringLiteral(
        R"(^\s*\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}(\.\d+)? \S+ (accepted|rejected)\s)"));
    return access.match(line).hasMatch();
}

CoreProcess::Command CoreProcess::commandFor(const CorePlatform& platform, bool tunnel,
                                             const QString& dir) {
    if (!platform.runsCores()) return {};
    if (tunnel) {
        return {dir + QLatin1Char('/') + platform.tunnelCore,
                {QStringLiteral("-D"), dir, QStringLiteral("run"), QStringLiteral("-c"),
                 QStringLiteral("stdin")}};
    }
    return {dir + QLatin1Char('/') + platform.proxyCore, {QStringLiteral("run")}};
}

CoreProcess::CoreProcess(QObject* parent) : QObject(parent) {}

CoreProcess::~CoreProcess() {
    terminateNow();
}

void CoreProcess::setProcessRunner(ProcessRunner* runner) {
    m_runner = runner;
}
void CoreProcess::setCoreDirectory(const QString& dir) {
    m_dir = dir;
}

bool CoreProcess::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 CoreProcess::processId() const {
    return isRunning() ? m_process->processId() : 0;
}

void CoreProcess::markStopping(QProcess* p) {
    p->setProperty(kStopping, true);
}

void CoreProcess::startProxy(const QString& config, StartDone done) {
    const CorePlatform platform = CorePlatform::current();
    if (!platform.runsCores()) {
        QTimer::singleShot(0, this,
                           [done] { done(false, QStringLiteral("no core for this system")); });
        return;
    }
    m_killAtStop = platform.killAtStop;
    SystemProxy& proxy = Platform::systemProxy();
    const qint64 mode = Preferences::instance()
                            .getInt(PrefKeys::SETTING_INTERFACE_MODE)
                            .value_or(PrefDefaults::INTERFACE_MODE);
    const bool tunnel = mode == 0;
    // An enabled proxy, ours or another program's, never outlives a new start; whatever the
    // user had comes back from the backup at stop.
    const bool enabled = proxy.isEnabled();
    if (enabled || !tunnel) m_backup.saveBeforeChange(proxy);
    if (enabled) proxy.setEnabled(false);

    if (!tunnel) {
        // Results deliberately unchecked: a desktop without a proxy setting still gets the core.
        proxy.setServer(platform.proxyAddress);
        proxy.setEnabled(true);
    }

    // Our Linux tunnel engine says when traffic flows; other systems' cores are taken as up once
    // they run.
    const bool awaitReady = tunnel && platform.os == CorePlatform::Os::Linux;
    const Command command =
        commandFor(platform, tunnel, m_dir.isEmpty() ? platform.runDirectory() : m_dir);

    // A core still ending (a stop is not awaited) would hold the local ports the new one needs.
    const quint64 generation = ++m_generation;
    retire(m_process,
           [this, guard = QPointer<CoreProcess>(this), generation, command, awaitReady, config, done] {
               if (!guard) return;
               if (generation != m_generation) {
                   done(false, QStringLiteral("core start called off by a later stop or start"));
                   return;
               }
               launch(command, awaitReady, config, done);
           });
}

void CoreProcess::launch(const Command& command, bool awaitReady, const QString& config,
                         StartDone done) {
    // Start-up ends it already; this covers a connect that comes first.
    static bool leftoverChecked = false;
    if (!leftoverChecked) {
        leftoverChecked = true;
        CorePidFile::endLeftover();
    }
    ProcessRunner& runner = m_runner ? *m_runner : ProcessRunner::standard();
    QProcess* p = runner.create(command.program, command.arguments, this);
    m_process = p;
    auto answered = std::make_shared<bool>(false);

    connect(p, &QProcess::errorOccurred, this, [this, p, done, answered](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || *answered) return;
        *answered = true;
        VLOG() << "core failed to start:" << p->program() << p->errorString();
        const QString why = p->errorString();
        if (m_process == p) m_process = nullptr;
        p->deleteLater();
        done(false, why);
    });
    connect(p, &QProcess::started, this, [this, p, awaitReady, config, done, answered] {
        if (*answered) return;
        // Written once, then end of input: the core reads to the end before it starts.
        p->write(config.toUtf8() + '\n');
        p->closeWriteChannel();
        p->setProperty(kPid, p->processId());  // processId() reads 0 once it has ended
        CorePidFile::record(p->processId());
        if (!awaitReady) {
            *answered = true;
            done(true, QString());
            return;
        }
        // A tunnel that is not up carries nothing: Connected waits for the core to say so.
        QTimer::singleShot(kTunnelReadyTimeoutMs, this, [p = QPointer<QProcess>(p), answered] {
            if (p && !*answered) {
                VLOG() << "tunnel core did not bring the tunnel up in time";
                p->kill();
            }
        });
    });
    connect(p, &QProcess::finished, this,
            [this, p, awaitReady, done, answered](int exitCode, QProcess::ExitStatus status) {
                VLOG() << "core ended, exit code" << exitCode
                       << (status == QProcess::CrashExit ? "(crashed)" : "");
                CorePidFile::clear(p->property(kPid).toLongLong());
                const bool expected = p->property(kStopping).toBool();
                const bool current = m_process == p;
                p->deleteLater();
                if (awaitReady && !*answered) {
                    *answered = true;
                    if (current) m_process = nullptr;
                    if (!expected) {
                        emit coreFailed(
                            TunnelTexts::forExit(status == QProcess::NormalExit ? exitCode : -1));
                    }
                    done(false, QStringLiteral("the tunnel core ended before the tunnel was up"));
                    return;
                }
                if (!expected && current) emit coreExited(exitCode);
            });
    logStream(p, QProcess::StandardError);
    auto ready = [done, answered](const QString& text) {
        if (*answered || !text.contains(kTunnelReady)) return;
        *answered = true;
        done(true, QString());
    };
    logStream(p, QProcess::StandardOutput,
              awaitReady ? std::function<void(const QString&)>(ready)
                     : std::function<void(const QString&)>());

    VLOG() << "starting core" << command.program << command.arguments.join(QLatin1Char(' '));
    p->start();
}

void CoreProcess::retire(QProcess* p, std::function<void()> then) {
    if (!p || p->state() == QProcess::NotRunning) {
        then();
        return;
    }
    markStopping(p);
    p->terminate();
    auto fired = std::make_shared<bool>(false);
    auto proceed = [fired, then] {
        if (*fired) return;
        *fired = true;
        then();
    };
    connect(p, &QProcess::finished, this, proceed);
    QTimer::singleShot(kRetireGraceMs, this, [p = QPointer<QProcess>(p), proceed] {
        if (p && p->state() != QProcess::NotRunning) {
            VLOG() << "core did not end on request, killing it";
            p->kill();
            p->waitForFinished(1000);
        }
        proceed();
    });
}

void CoreProcess::stopProxy(StopDone done) {
    ++m_generation;
    if (isRunning()) {
        markStopping(m_process);
        if (m_killAtStop) {
            m_process->kill();
        } else {
            m_process->terminate();
        }
    }
    const bool off = restoreSystemProxy();
    QTimer::singleShot(0, this, [done, off] { done(off); });
}

bool CoreProcess::restoreSystemProxy() {
    return m_backup.restore(Platform::systemProxy(), CorePlatform::current().proxyAddress);
}

void CoreProcess::terminateNow(int graceMs) {
    ++m_generation;
    if (!isRunning()) return;
    QProcess* p = m_process;
    markStopping(p);
    p->terminate();
    if (!p->waitForFinished(graceMs)) {
        p->kill();
        p->waitForFinished(1000);
    }
}
