#include "pages/devices/devices_state.h"

#include <QPointer>

#include "event/app_config.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/events.h"
#include "http/api_client.h"
#include "http/model/json_writer.h"
#include "http/model/lenient_list.h"
#include "http/rest_client.h"
#include "l10n/s.h"
#include "base/debug_log.h"
#include "event/feedback.h"
#include "connection/utils.h"

DevicesState::DevicesState(QObject* parent) : QObject(parent) {
    initDevices();
    auto& bus = AppConfig::GLOBAL_EVENT_BUS();
    bus.on<UserLoggedInEvent>(this, [this] { initDevices(); });
    bus.on<UserLoggedOutEvent>(this, [this] {
        ++m_session;
        m_devices.clear();
        emit changed();
    });
}

void DevicesState::initDevices() {
    auto cache = std::make_shared<CachedJson>(PrefKeys::API_USER_DEVICES);
    if (const auto doc = cache->restore()) {
        if (doc->isArray()) {
            QStringList dropped;
            m_devices = readEachRecord<Device>(doc->array(), &dropped);
            if (!dropped.isEmpty())
                VLOG() << "stored devices: dropped" << dropped.join(QStringLiteral(", "));
            emit changed();
        } else {
            VLOG() << "stored devices are not a list, not shown";
        }
    }
    if (!Utils::islogin()) return;

    Feedback::instance().showLoading();
    QPointer<DevicesState> self(this);
    const quint64 session = m_session;
    APIClient::create(this)->devices([self, cache, session](ApiResult<ResultDevices> answer) {
        Feedback::instance().dismissLoading();
        if (!self) return;
        if (!answer.ok()) {
            VLOG() << "device list refresh failed:" << answer.error().message;
        } else if (session != self->m_session || !Utils::islogin()) {
            // Signed out meanwhile: sign-out removed the stored list and it stays removed.
            VLOG() << "device list answered after sign-out; dropped";
        } else if (const ResultDevices& r = answer.value(); r.code == 200) {
            // An answer without a list means no devices, stored as [].
            const QList<Device> fresh = r.entities.value_or(QList<Device>());
            if (cache->replaceIfChanged(writeList(fresh))) {
                self->m_devices = fresh;
                emit self->changed();
            }
        }
        emit self->requestFinished();
    });
}

void DevicesState::deleteDevices(const QString& did) {
    Feedback::instance().showLoading();
    DelDevice body;
    body.did = did;
    QPointer<DevicesState> self(this);
    APIClient::create(this)->delDevice(body, [self](ApiResult<Result> answer) {
        Feedback::instance().dismissLoading();
        if (!self) return;
        if (!answer.ok()) {
            VLOG() << "device unbinding failed:" << answer.error().message;
        } else if (answer.value().code == 200) {
            self->initDevices();
            Feedback::instance().snack(S().delete_successfully());
        }
        emit self->requestFinished();
    });
}
