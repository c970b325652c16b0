/*
 * Loads the device list in two steps, first from the stored copy and then, when signed in, from
 * the service. Deleting does not touch the list locally: a successful answer runs the whole load
 * again, and the row goes when the new list arrives. Requests end in callbacks, so nothing is
 * settled when these methods return.
 */
#include "pages/devices/devices_state.h"

#include <QPointer>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/app_config.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/s.h"

DevicesState::DevicesState(QObject* parent) : SignedInState(parent) {
    initDevices();
}

void DevicesState::initDevices() {
    // Shared with the answer's callback, which runs after this function has returned and still
    // needs the cache.
    auto cache = std::make_shared<CachedJson>(PrefKeys::API_USER_DEVICES);
    restoreList(*cache, m_devices, "devices");
    if (!Utils::islogin()) return;

    Feedback::instance().showLoading();
    APIClient::create(this)->devices(
        accountAnswer<ResultDevices>("device list", [this, cache](const ResultDevices& r) {
            // An answer without a list means no devices, stored as [].
            if (r.code == 200) replaceList(*cache, m_devices, r.entities.value_or(QList<Device>()));
        }));
}

void DevicesState::deleteDevices(const QString& did) {
    Feedback::instance().showLoading();
    DelDevice body;
    body.did = did;
    QPointer<DevicesState> self(this);
    APIClient::create(this)->delDevice(body, [self](ApiResult<Result> answer) {
        // Done before the check on self, so the overlay does not outlive a closed screen.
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
