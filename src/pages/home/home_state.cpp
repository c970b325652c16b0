#include "pages/home/home_state.h"

#include <QCoreApplication>
#include <QPointer>

#include "event/app_config.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_process.h"
#include "event/events.h"
#include "http/api_client.h"
#include "http/model/json_read.h"
#include "http/model/json_writer.h"
#include "http/rest_client.h"
#include "l10n/s.h"
#include "platform/platform.h"
#include "base/debug_log.h"
#include "event/feedback.h"
#include "connection/utils.h"

namespace {

// How long the way out waits for proxy changes still being written (KDE runs a tool per key).
constexpr int kExitProxyFlushMs = 3000;

}  // namespace

HomeState::HomeState(CoreProcess* core, QObject* parent) : QObject(parent), m_core(core) {
    if (!m_core) {
        m_core = new CoreProcess(this);
        m_ownsCore = true;
    }
    m_exit = [](int code) { QCoreApplication::exit(code); };
    connect(m_core, &CoreProcess::coreExited, this, &HomeState::onCoreExited);
    connect(m_core, &CoreProcess::coreFailed, this,
            [](const QString& message) { Feedback::instance().snack(message); });
    initConnectionMode();
    initLines();
    auto& bus = AppConfig::GLOBAL_EVENT_BUS();
    bus.on<UserLoggedInEvent>(this, [this] { initLines(); });
    bus.on<ExitAppEvent>(this, [this] { exitApp(); });
}

HomeState::~HomeState() {
    m_disposed = true;
}

void HomeState::redraw() {
    if (!m_disposed) emit changed();
}

void HomeState::setStatus(Status s) {
    m_status = s;
    emit statusChanged(s);
    redraw();
}

void HomeState::initConnectionMode() {
    const auto stored = Preferences::instance().getString(PrefKeys::API_USER_CONNECTION_MODE);
    if (stored && *stored != m_mode && !m_disposed) {
        m_mode = *stored;
        redraw();
    }
}

void HomeState::initLines() {
    auto& prefs = Preferences::instance();
    const auto name = prefs.getString(PrefKeys::API_USER_SELECTED_LINE_NAME);
    const auto lid = prefs.getString(PrefKeys::API_USER_SELECTED_LINE_LID);
    if (name && lid && !m_disposed) {
        m_selectedName = name;
        m_selectedLid = lid;
        redraw();
    }

    auto cache = std::make_shared<CachedJson>(PrefKeys::API_USER_LINES);
    if (const auto doc = cache->restore(); doc && doc->isArray()) {
        if (auto cached = readList<Line>(doc->array()); cached && !m_disposed) {
            m_lines = *cached;
            redraw();
        }
    }
    if (!Utils::islogin()) return;

    QPointer<HomeState> self(this);
    APIClient::create(this)->lines([self, cache](ApiResult<ResultLines> answer) {
        if (!self) return;
        if (!answer.ok()) {
            VLOG() << "line list refresh failed:" << answer.error().message;
            return;
        }
        const ResultLines& r = answer.value();
        if (r.code != 200) return;
        const QList<Line> fresh = r.entities.value_or(QList<Line>());
        if (!cache->replaceIfChanged(writeList(fresh))) return;
        if (!self->m_disposed) {
            self->m_lines = fresh;
            self->redraw();
        }
    });
}

void HomeState::selectLine(const QString& lid, const QString& name) {
    auto& prefs = Preferences::instance();
    prefs.setString(PrefKeys::API_USER_SELECTED_LINE_NAME, name);
    prefs.setString(PrefKeys::API_USER_SELECTED_LINE_LID, lid);
    const std::optional<QString> previous = m_selectedLid;
    if (!m_disposed) {
        m_selectedLid = lid;
        m_selectedName = name;
        redraw();
    }
    if (previous != lid) restartVPN();
}

void HomeState::selectConnectionMode(const QString& mode) {
    Preferences::instance().setString(PrefKeys::API_USER_CONNECTION_MODE, mode);
    const QString previous = m_mode;
    m_mode = mode;
    redraw();
    if (previous != mode && m_status == Connected) restartVPN();
}

void HomeState::restartVPN() {
    VLOG() << "restart........." << int(m_status);
    if (m_status == Connected || m_status == Connecting) {
        QPointer<HomeState> self(this);
        stopVPN([self] {
            if (self) self->startVPN();
        });
    } else {
        startVPN();
    }
}

void HomeState::startVPN() {
    const quint64 attempt = ++m_attempt;
    setStatus(Connecting);
    if (!m_selectedLid) {
        setStatus(Disconnected);
        Feedback::instance().snack(S().please_select_a_line());
        return;
    }
    const auto& prefs = Preferences::instance();
    const qint64 ads = prefs.getInt(PrefKeys::SETTING_BLOCK_ADS).value_or(PrefDefaults::BLOCK_ADS);
    const auto interfaceMode = prefs.getInt(PrefKeys::SETTING_INTERFACE_MODE);

    LineConnect request;
    request.lid = *m_selectedLid;
    request.mode = m_mode;
    request.ads = static_cast<int>(ads);
    request.interfaces = interfaceMode == 0 ? QStringLiteral("tun") : QStringLiteral("proxy");

    QPointer<HomeState> self(this);
    auto fail = [self](const QString& why) {
        VLOG() << "connect failed:" << why;
        self->setStatus(Disconnected);
        self->stopVPN();
    };
    APIClient::create(this)->lineConnect(
        request, [self, attempt, fail](ApiResult<ResultLine> answer) {
            // A newer connect or a stop has taken over since this request was sent.
            if (!self || attempt != self->m_attempt) return;
            if (!answer.ok()) return fail(answer.error().message);
            const ResultLine& r = answer.value();
            if (r.result != true || !r.entities || !r.entities->data) {
                return fail(QStringLiteral("refused or without a configuration"));
            }
            // From here the core process may switch the system proxy on (not in tunnel mode).
            if (Preferences::instance().getInt(PrefKeys::SETTING_INTERFACE_MODE) != 0)
                self->m_proxyMayBeOn = true;
            self->m_core->startProxy(*r.entities->data,
                                     [self, attempt, fail](bool ok, const QString& error) {
                                         if (!self || attempt != self->m_attempt) return;
                                         if (!ok) return fail(error);
                                         self->setStatus(Connected);
                                     });
        });
}

void HomeState::stopVPN(std::function<void()> then) {
    const quint64 attempt = ++m_attempt;
    setStatus(Disconnecting);
    QPointer<HomeState> self(this);
    m_core->stopProxy([self, attempt, then](bool proxyOff) {
        // A connect begun since (a restart during Disconnecting) owns the status now; this
        // stop's Disconnected, or the start it was to run, would undo it.
        if (!self || attempt != self->m_attempt) return;
        // The core has been told to end either way; a proxy that could not be switched off is
        // logged rather than leaving the control stuck in Disconnecting.
        if (!proxyOff) VLOG() << "system proxy could not be switched off";
        if (proxyOff) self->m_proxyMayBeOn = false;
        self->setStatus(Disconnected);
        if (then) then();
    });
}

void HomeState::onCoreExited() {
    // A core that died on its own carries nothing: say so instead of showing Connected.
    if (m_status == Connected || m_status == Connecting) {
        VLOG() << "core ended by itself; stopping";
        stopVPN();
    }
}

void HomeState::shutdownNow() {
    ++m_attempt;
    m_core->terminateNow();
    if (m_proxyMayBeOn || m_core->proxyChangeOutstanding()) {
        m_core->restoreSystemProxy();
        m_proxyMayBeOn = false;
    }
    // Also a restore from an earlier stop that is still on its way.
    if (!Platform::systemProxy().flush(kExitProxyFlushMs))
        VLOG() << "system proxy: not every change landed before the program ended";
}

void HomeState::exitApp() {
    QPointer<HomeState> self(this);
    m_core->stopProxy([self](bool) {
        if (!self) return;
        self->m_core->terminateNow();
        self->m_exit(0);
    });
}
