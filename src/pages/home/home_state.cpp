/*
 * Feeds the home page from stored preferences, the server's line list, the connection controller
 * and the session events. Stored values are shown first, and a fetched list replaces the cached
 * one only when it differs. A new line or mode is stored and then applied by a restart, for which
 * the controller gets its request from connectRequest(). Latency is measured only while the line
 * panel is open and no tunnel can distort it, and a single-shot timer wakes the expiry notice at
 * its next change.
 */
#include "pages/home/home_state.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_process.h"
#include "connection/traffic_meter.h"
#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"
#include "http/api_client.h"
#include "http/model/json_read.h"
#include "http/model/json_writer.h"
#include "http/rest_client.h"
#include "http/session.h"
#include "platform/platform.h"

HomeState::HomeState(ConnectionController& controller, QObject* parent)
    : QObject(parent),
      m_controller(controller),
      m_status(controller.status()),
      m_latency(new LatencyProbe(this)),
      m_expiryTimer(new QTimer(this)) {
    // A connection already up at this point has no known start here, so its duration counts from
    // now.
    if (m_status == Connected) m_connectedSince = TrafficClock::nowMs();
    // Built when called, so a restart after selectLine() gets the new line and not a copy captured
    // here.
    m_controller.setRequestSource(this, [this] { return connectRequest(); });
    connect(&m_controller, &ConnectionController::statusChanged, this, &HomeState::setStatus);
    connect(&m_controller, &ConnectionController::killSwitchChanged, this, &HomeState::redraw);
    // Figures come in eights; the list is told once per turn of the event loop.
    m_latencyNews = new QTimer(this);
    m_latencyNews->setSingleShot(true);
    m_latencyNews->setInterval(0);
    connect(m_latencyNews, &QTimer::timeout, this, [this] {
        if (!m_disposed) emit latencyChanged();
    });
    connect(m_latency, &LatencyProbe::changed, this, [this] {
        if (!m_latencyNews->isActive()) m_latencyNews->start();
    });
    m_expiryTimer->setSingleShot(true);
    m_expiryTimer->setTimerType(Qt::VeryCoarseTimer);
    connect(m_expiryTimer, &QTimer::timeout, this, &HomeState::updateExpiry);
    // These need the probe and both timers, so they come after the set-up above.
    initConnectionMode();
    initLines();
    updateExpiry();
    auto& bus = AppConfig::GLOBAL_EVENT_BUS();
    // A signed-out initLines() stops at the cache; signing in runs it again to fetch the list.
    bus.on<UserLoggedInEvent>(this, [this] {
        initLines();
        updateExpiry();
    });
    bus.on<UserLoggedOutEvent>(this, [this] { updateExpiry(); });
    bus.on<UserExpiryChangedEvent>(this, [this] { updateExpiry(); });
}

HomeState::~HomeState() {
    m_disposed = true;
}

void HomeState::redraw() {
    if (!m_disposed) emit changed();
}

// A repeated Connected keeps the first start time; any other status clears it.
void HomeState::setStatus(Status s) {
    if (s != Connected)
        m_connectedSince.reset();
    else if (m_status != Connected || !m_connectedSince)
        m_connectedSince = TrafficClock::nowMs();
    // Set before the signal and before latencyShown(), which reads it.
    m_status = s;
    emit statusChanged(s);
    // A connect under way or finished may have put the tunnel in the way: figures taken from
    // here on, or still coming, would be its.
    if (!latencyShown()) {
        m_latency->reset();
        m_latencyNews->stop();
        if (!m_disposed) emit latencyChanged();
    } else {
        measureLatency();
    }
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
    // Half a stored selection, a name without an id or the reverse, is ignored.
    if (name && lid && !m_disposed) {
        m_selectedName = name;
        m_selectedLid = lid;
        redraw();
    }

    // Shared with the reply callback, which runs after this function has returned.
    auto cache = std::make_shared<CachedJson>(PrefKeys::API_USER_LINES);
    if (const auto doc = cache->restore(); doc && doc->isArray()) {
        if (auto cached = readList<Line>(doc->array()); cached && !m_disposed) {
            m_lines = *cached;
            measureLatency();
            redraw();
        }
    }
    if (!Utils::islogin()) return;

    // The answer may come after this object is deleted, which the pointer shows; m_disposed covers
    // a page that still exists but is closing.
    QPointer<HomeState> self(this);
    APIClient::create(this)->lines([self, cache](ApiResult<ResultLines> answer) {
        if (!self) return;
        if (!answer.ok()) {
            VLOG() << "line list refresh failed:" << answer.error().message;
            return;
        }
        const ResultLines& r = answer.value();
        if (r.code != 200) return;
        // An answer without a list counts as an empty one and clears the rows.
        const QList<Line> fresh = r.entities.value_or(QList<Line>());
        // Updated even for a disposed page; an unchanged list ends here, without a new measurement
        // or redraw.
        if (!cache->replaceIfChanged(writeList(fresh))) return;
        if (!self->m_disposed) {
            self->m_lines = fresh;
            self->measureLatency();
            self->redraw();
        }
    });
}

void HomeState::selectLine(const QString& lid, const QString& name) {
    auto& prefs = Preferences::instance();
    prefs.setString(PrefKeys::API_USER_SELECTED_LINE_NAME, name);
    prefs.setString(PrefKeys::API_USER_SELECTED_LINE_LID, lid);
    // Copied before the member is overwritten, since the comparison below needs the old id.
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
    // Without a connection there is nothing to restart: the next connectRequest() carries the new
    // mode.
    if (previous != mode && m_status == Connected) restartVPN();
}

void HomeState::restartVPN() {
    VLOG() << "restart........." << int(m_status);
    m_controller.restart();
}

void HomeState::startVPN() {
    m_controller.start();
}

void HomeState::stopVPN() {
    m_controller.stop();
}

// Only a stored 0 gives "tun"; an unset interface mode compares unequal to 0 and gives "proxy".
std::optional<LineConnect> HomeState::connectRequest() const {
    if (!m_selectedLid) return std::nullopt;
    const auto& prefs = Preferences::instance();
    const qint64 ads = prefs.getInt(PrefKeys::SETTING_BLOCK_ADS).value_or(PrefDefaults::BLOCK_ADS);
    LineConnect request;
    request.lid = *m_selectedLid;
    request.mode = m_mode;
    request.ads = static_cast<int>(ads);
    request.interfaces = prefs.getInt(PrefKeys::SETTING_INTERFACE_MODE) == 0
                             ? QStringLiteral("tun")
                             : QStringLiteral("proxy");
    return request;
}

void HomeState::setLinePanelOpen(bool open) {
    m_panelOpen = open;
    measureLatency();
}

// A core that runs the tunnel hides the figures whatever the status says. Otherwise Disconnected
// shows them, and any other status depends on the interface mode, where 0 is the tunnel.
bool HomeState::latencyShown() const {
    if (m_controller.core().runsTunnel()) return false;
    if (m_status == Disconnected) return true;
    return Preferences::instance()
               .getInt(PrefKeys::SETTING_INTERFACE_MODE)
               .value_or(PrefDefaults::INTERFACE_MODE) != 0;
}

std::optional<Latency> HomeState::latency(const Line& line) const {
    if (!latencyShown()) return std::nullopt;
    return m_latency->result(latencyTarget(line));
}

void HomeState::measureLatency() {
    if (!m_panelOpen || m_disposed || !latencyShown()) return;
    QList<LatencyTarget> targets;
    targets.reserve(m_lines.size());
    for (const Line& line : std::as_const(m_lines)) targets << latencyTarget(line);
    m_latency->measure(targets);
}

// The notice period is 259200 seconds. With an end at 1000000, the result is None up to 740799,
// EndsSoon from 740800 to 999999 and Ended from 1000000 on.
HomeState::Expiry HomeState::expiryFor(bool signedIn, std::optional<qint64> expiredAt,
                                       qint64 nowSecs) {
    if (!signedIn || !expiredAt) return Expiry::None;
    if (nowSecs >= *expiredAt) return Expiry::Ended;
    if (nowSecs >= *expiredAt - kExpiryNoticeSecs) return Expiry::EndsSoon;
    return Expiry::None;
}

void HomeState::updateExpiry() {
    const std::optional<qint64> at = Session::expiryAt();
    const bool signedIn = Utils::islogin();
    const qint64 now = Platform::clock().nowMs() / 1000;
    const Expiry e = expiryFor(signedIn, at, now);

    // Woken again when the notice is due to change; a timer holds about 24 days at most.
    m_expiryTimer->stop();
    if (signedIn && at && e != Expiry::Ended) {
        // With 30 days left the notice is 27 days off, 2332800000 ms, which is too much for an
        // int. The clamp cuts it to 24 days, 2073600000 ms, and that wake-up computes the rest.
        const qint64 next = e == Expiry::None ? *at - kExpiryNoticeSecs : *at;
        constexpr qint64 kLongestMs = 24LL * 24 * 3600 * 1000;
        m_expiryTimer->start(int(std::clamp<qint64>((next - now) * 1000, 1000, kLongestMs)));
    }
    // Comes after the timer is armed, because a wake-up from a shortened wait finds nothing
    // changed and must still set the next one.
    if (e == m_expiry && at == m_expiredAt) return;
    m_expiry = e;
    m_expiredAt = at;
    redraw();
}
