#include "connection/core_process.h"

#include <QProcess>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "base/debug_log.h"
#include "base/log_filter.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "connection/core_pid_file.h"
#include "connection/process_runner.h"
#include "platform/platform.h"

namespace {

// How long a core asked to end may take before it is killed.
constexpr int kStopGraceMs = 3000;
// What the tunnel core prints on standard output once traffic flows through the adapter.
constexpr QLatin1String kTunnelReady("zrt: tunnel ready");

// Copies one output stream of the core to the debug log, line by line, leaving out the access
// lines (each names an address the user visits; the debug log drops them too). The decoder keeps a
// UTF-8 sequence that is split across two reads intact; a partial line waits for its end. `onLine`
// also sees each line.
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
    return LogFilter::isAccessLine(line);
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

bool CoreProcess::saysWhenReady(const CorePlatform& platform, bool tunnel) {
    return tunnel && platform.os == CorePlatform::Os::Linux;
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
    return !m_process.isNull();
}

qint64 CoreProcess::processId() const {
    return m_process ? m_process->processId() : 0;
}

TrafficEndpoint CoreProcess::trafficEndpoint() const {
    return isRunning() ? m_traffic : TrafficEndpoint();
}

bool CoreProcess::start(const QString& config) {
    // Two cores would fight over the local ports; the caller waits for exited() first.
    if (isRunning()) return false;
    const CorePlatform platform = CorePlatform::current();
    if (!platform.runsCores()) {
        QTimer::singleShot(
            0, this, [this] { emit failedToStart(QStringLiteral("no core for this system")); });
        return true;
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

    m_saysReady = saysWhenReady(platform, tunnel);
    m_tunnel = tunnel;
    const QString dir = m_dir.isEmpty() ? platform.runDirectory() : m_dir;
    QString handed = config;
    m_traffic = {};
    if (!tunnel) {
        auto prepared = TrafficStats::addStatsApi(config, TrafficStats::freeLoopbackPort());
        handed = std::move(prepared.config);
        m_traffic = prepared.endpoint;
    } else if (m_saysReady) {
        // Our own engine keeps its counts in its directory.
        m_traffic.kind = TrafficEndpoint::CountersFile;
        m_traffic.path = dir + QLatin1Char('/') + QLatin1String(TrafficStats::kTunnelCountersFile);
    }
    launch(commandFor(platform, tunnel, dir), handed);
    return true;
}

void CoreProcess::launch(const Command& command, const QString& config) {
    // Start-up ends it already; this covers a connect that comes first.
    static bool leftoverChecked = false;
    if (!leftoverChecked) {
        leftoverChecked = true;
        CorePidFile::endLeftover();
    }
    ProcessRunner& runner = m_runner ? *m_runner : ProcessRunner::standard();
    QProcess* p = runner.create(command.program, command.arguments, this);
    m_process = p;
    m_pid = 0;

    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        VLOG() << "core failed to start:" << p->program() << p->errorString();
        const QString why = p->errorString();
        if (m_process == p) m_process = nullptr;
        p->deleteLater();
        emit failedToStart(why);
    });
    connect(p, &QProcess::started, this, [this, p, config] {
        // Written once, then end of input: the core reads to the end before it starts.
        p->write(config.toUtf8() + '\n');
        p->closeWriteChannel();
        m_pid = p->processId();  // processId() reads 0 once it has ended
        CorePidFile::record(m_pid);
        emit started(m_saysReady);
    });
    connect(p, &QProcess::finished, this, [this, p](int exitCode, QProcess::ExitStatus status) {
        VLOG() << "core ended, exit code" << exitCode
               << (status == QProcess::CrashExit ? "(crashed)" : "");
        CorePidFile::clear(m_pid);
        if (m_process == p) m_process = nullptr;
        p->deleteLater();
        emit exited(status == QProcess::NormalExit ? exitCode : -1);
    });
    logStream(p, QProcess::StandardError);
    logStream(p, QProcess::StandardOutput, [this](const QString& line) {
        if (line.contains(kTunnelReady)) emit ready();
    });

    VLOG() << "starting core" << command.program << command.arguments.join(QLatin1Char(' '));
    p->start();
}

void CoreProcess::stop() {
    QProcess* p = m_process;
    if (!p) return;
    if (m_killAtStop) {
        p->kill();
    } else {
        p->terminate();
    }
    // A core that ignores the request must not hold its ports, nor the stop, for long.
    QTimer::singleShot(kStopGraceMs, p, [p] {
        if (p->state() == QProcess::NotRunning) return;
        VLOG() << "core did not end on request, killing it";
        p->kill();
    });
}

bool CoreProcess::restoreSystemProxy() {
    return m_backup.restore(Platform::systemProxy(), CorePlatform::current().proxyAddress);
}

void CoreProcess::terminateNow(int graceMs) {
    QProcess* p = m_process;
    if (!p) return;
    p->terminate();
    if (!p->waitForFinished(graceMs)) {
        p->kill();
        p->waitForFinished(1000);
    }
}
