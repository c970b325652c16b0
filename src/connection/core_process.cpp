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
#include "platform/platform.h"
#include "util/debug_log.h"

namespace {

constexpr const char* kStopping = "vantiro_core_stopping";
constexpr const char* kPid = "vantiro_core_pid";
constexpr int kRetireGraceMs = 3000;

// Copies one output stream of the core to the debug log, line by line, leaving out the access
// lines (each names an address the user visits). The decoder keeps a UTF-8 sequence that is
// split across two reads intact; a partial line waits for its end.
void logStream(QProcess* p, QProcess::ProcessChannel channel) {
    auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    auto pending = std::make_shared<QString>();
    const auto signal = channel == QProcess::StandardError ? &QProcess::readyReadStandardError
                                                           : &QProcess::readyReadStandardOutput;
    QObject::connect(p, signal, p, [p, channel, decoder, pending] {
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

CoreProcess::Command CoreProcess::commandFor(bool tunnel, const QString& dir) {
    if (tunnel) {
        return {dir + QStringLiteral("/zrt"),
                {QStringLiteral("-D"), dir, QStringLiteral("run"), QStringLiteral("-c"),
                 QStringLiteral("stdin")}};
    }
    return {dir + QStringLiteral("/zrp"), {QStringLiteral("run")}};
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

void CoreProcess::markStopping(QProcess* p) {
    p->setProperty(kStopping, true);
}

void CoreProcess::startProxy(const QString& config, StartDone done) {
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
        proxy.setServer(PROXY_ADDRESS);
        proxy.setEnabled(true);
    }

    const Command command = commandFor(tunnel, m_dir.isEmpty() ? coreDirectory() : m_dir);
    // A core still ending (a stop is not awaited) would hold the local ports the new one needs.
    const quint64 generation = ++m_generation;
    retire(m_process,
           [this, guard = QPointer<CoreProcess>(this), generation, command, config, done] {
               if (!guard) return;
               if (generation != m_generation) {
                   done(false, QStringLiteral("core start called off by a later stop or start"));
                   return;
               }
               launch(command, config, done);
           });
}

void CoreProcess::launch(const Command& command, const QString& config, StartDone done) {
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
    connect(p, &QProcess::started, this, [p, config, done, answered] {
        if (*answered) return;
        *answered = true;
        // Written once, then end of input: the core reads to the end before it starts.
        p->write(config.toUtf8() + '\n');
        p->closeWriteChannel();
        p->setProperty(kPid, p->processId());  // processId() reads 0 once it has ended
        CorePidFile::record(p->processId());
        done(true, QString());
    });
    connect(p, &QProcess::finished, this, [this, p](int exitCode, QProcess::ExitStatus status) {
        VLOG() << "core ended, exit code" << exitCode
               << (status == QProcess::CrashExit ? "(crashed)" : "");
        CorePidFile::clear(p->property(kPid).toLongLong());
        const bool expected = p->property(kStopping).toBool();
        const bool current = m_process == p;
        p->deleteLater();
        if (!expected && current) emit coreExited(exitCode);
    });
    logStream(p, QProcess::StandardError);
    logStream(p, QProcess::StandardOutput);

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
        m_process->terminate();
    }
    const bool off = m_backup.restore(Platform::systemProxy(), PROXY_ADDRESS);
    QTimer::singleShot(0, this, [done, off] { done(off); });
}

bool CoreProcess::restoreSystemProxy() {
    return m_backup.restore(Platform::systemProxy(), PROXY_ADDRESS);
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
