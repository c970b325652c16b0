#include "pages/home/home_state.h"

#include <QPointer>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/traffic_meter.h"
#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"
#include "http/api_client.h"
#include "http/model/json_read.h"
#include "http/model/json_writer.h"
#include "http/rest_client.h"

HomeState::HomeState(ConnectionController& controller, QObject* parent)
    : QObject(parent), m_controller(controller), m_status(controller.status()) {
    if (m_status == Connected) m_connectedSince = TrafficClock::nowMs();
    m_controller.setRequestSource(this, [this] { return connectRequest(); });
    connect(&m_controller, &ConnectionController::statusChanged, this, &HomeState::setStatus);
    initConnectionMode();
    initLines();
    AppConfig::GLOBAL_EVENT_BUS().on<UserLoggedInEvent>(this, [this] { initLines(); });
}

HomeState::~HomeState() {
    m_disposed = true;
}

void HomeState::redraw() {
    if (!m_disposed) emit changed();
}

void HomeState::setStatus(Status s) {
    if (s != Connected)
        m_connectedSince.reset();
    else if (m_status != Connected || !m_connectedSince)
        m_connectedSince = TrafficClock::nowMs();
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
    m_controller.restart();
}

void HomeState::startVPN() {
    m_controller.start();
}

void HomeState::stopVPN() {
    m_controller.stop();
}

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
