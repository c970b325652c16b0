#include "http/session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "http/model/payload_records.h"
#include "l10n/s.h"

bool Session::signedIn() {
    const auto& prefs = Preferences::instance();
    const auto uid = prefs.getInt(PrefKeys::API_USER_UID);
    return prefs.getString(PrefKeys::API_USER_TOKEN).has_value() &&
           prefs.getString(PrefKeys::API_USER_EMAIL).has_value() && uid.value_or(-1) != 0;
}

void Session::signOut() {
    auto& prefs = Preferences::instance();
    for (const QLatin1String key :
         {PrefKeys::API_USER_EMAIL, PrefKeys::API_USER_TOKEN, PrefKeys::API_USER_UID,
          PrefKeys::API_USER_EXPIRED_AT, PrefKeys::API_USER_INFO, PrefKeys::API_USER_DEVICES}) {
        prefs.remove(key);
    }
    AppConfig::GLOBAL_EVENT_BUS().fire<UserLoggedOutEvent>();
}

bool Session::storeSignIn(const UserInfo& user) {
    if (!user.email || !user.token || !user.uid || !user.expired_at) return false;
    auto& prefs = Preferences::instance();
    prefs.setString(PrefKeys::API_USER_EMAIL, *user.email);
    prefs.setString(PrefKeys::API_USER_TOKEN, *user.token);
    prefs.setInt(PrefKeys::API_USER_UID, *user.uid);
    prefs.setInt(PrefKeys::API_USER_EXPIRED_AT, *user.expired_at);
    return true;
}

std::optional<qint64> Session::expiryAt() {
    const auto& prefs = Preferences::instance();
    if (const auto record = prefs.getString(PrefKeys::API_USER_INFO)) {
        const QJsonValue at =
            QJsonDocument::fromJson(record->toUtf8()).object().value(QLatin1String("expired_at"));
        if (at.isDouble()) return qint64(at.toDouble());
    }
    return prefs.getInt(PrefKeys::API_USER_EXPIRED_AT);
}

bool Session::acceptSignIn(const ResultUser& answer) {
    if (!answer.entities || !storeSignIn(*answer.entities)) {
        // Treated like a refused sign-in.
        VLOG() << "sign-in answer lacks the account values; nothing stored";
        Feedback::instance().snack(S().network_error_check_network());
        return false;
    }
    AppConfig::GLOBAL_EVENT_BUS().fire<UserLoggedInEvent>();
    return true;
}
