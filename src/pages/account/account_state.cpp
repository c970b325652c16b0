#include "pages/account/account_state.h"

#include <QDateTime>
#include <QPointer>

#include "base/debug_log.h"
#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "http/session.h"
#include "l10n/s.h"
#include "platform/platform.h"

AccountState::AccountState(QObject* parent) : SignedInState(parent) {
    init();
}

AccountState::~AccountState() = default;

void AccountState::redraw() {
    emit changed();
}

// The notices are fetched whether or not someone is signed in; the user record needs a sign-in.
void AccountState::init() {
    if (Utils::islogin()) updateUserInfo();
    initNotifications();
}

void AccountState::updateUserInfo() {
    // Each refresh starts from what is stored now: a sign-out may have removed it meanwhile.
    auto cache = std::make_shared<CachedJson>(PrefKeys::API_USER_INFO);
    m_user = UserInfo();
    if (const auto doc = cache->restore()) {
        QString why = QStringLiteral("not an object");
        std::optional<UserInfo> stored;
        if (doc->isObject()) stored = UserInfo::fromJson(doc->object(), &why);
        if (stored)
            m_user = *stored;
        else
            VLOG() << "stored user record unreadable, not shown:" << why;
    } else if (Preferences::instance().contains(PrefKeys::API_USER_INFO)) {
        VLOG() << "stored user record is not JSON, not shown";
    }
    redraw();

    APIClient::create(this)->userInfo(
        accountAnswer<ResultUser>("user record", [this, cache](const ResultUser& r) {
            if (r.code != 200 || !r.entities) return;
            // A later refresh owns the cache now; this answer still shows if it is news.
            if (cache->replaceIfChanged(r.entities->toJsonText())) {
                m_user = *r.entities;
                redraw();
                // The record carries the subscription's end, which the home screen shows.
                AppConfig::GLOBAL_EVENT_BUS().fire<UserExpiryChangedEvent>();
            }
        }));
}

void AccountState::initNotifications() {
    auto cache = std::make_shared<CachedJson>(PrefKeys::API_USER_NOTIFICATIONS);
    restoreList(*cache, m_notices, "notices");

    QPointer<AccountState> self(this);
    APIClient::create(this)->notifications([self, cache](ApiResult<ResultNotice> answer) {
        if (!self) return;
        if (!answer.ok()) {
            VLOG() << "notice refresh failed:" << answer.error().message;
        } else if (const ResultNotice& r = answer.value(); r.code == 200) {
            self->replaceList(*cache, self->m_notices, r.entities.value_or(QList<Notice>()));
        }
        emit self->requestFinished();
    });
}

// Nothing is cached here: each call shows the loading indicator and sends a new request, and the
// callback removes the indicator again on success and failure alike.
void AccountState::inviteCode() {
    Feedback::instance().showLoading();
    QPointer<AccountState> self(this);
    APIClient::create(this)->inviteCode([self](ApiResult<ResultInviteCode> answer) {
        Feedback::instance().dismissLoading();
        if (!self) return;
        if (!answer.ok()) {
            VLOG() << "referral request failed:" << answer.error().message;
        } else if (const ResultInviteCode& r = answer.value(); r.code == 200) {
            if (r.entities)
                emit self->referralReady(*r.entities);
            else
                VLOG() << "referral answer without a record; no dialog";
        }
        emit self->requestFinished();
    });
}

// The order of the tests matters: the expired flag wins over a date, even one in the future. A
// missing flag counts as not expired, and a missing date gives an empty text.
QString AccountState::expiryText() const {
    const S s;
    if (!signedIn()) return s.please_login();
    if (m_user.expired.value_or(false)) return s.Account_has_expired();
    if (!m_user.expired_at) return QString();
    // The value is in seconds and shown in the machine's time zone: 0 reads 1970-01-01 00:00 in
    // UTC.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*m_user.expired_at, Qt::LocalTime);
    return s.expired_at() + QLatin1Char(' ') + at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Returns three entries whatever the record lacks; absent numbers count as 0. The time arrives in
// seconds and is shown in hours with two decimals, so 5400 becomes 1.50.
QStringList AccountState::referralLines(const InviteCode& invite) {
    const S s;
    const double hours = double(invite.received_time.value_or(0)) / 3600.0;
    return {invite.msg.value_or(QString()),
            s.invited_number() + QStringLiteral(": ") +
                QString::number(invite.invited_number.value_or(0)),
            s.recevied_time() + QStringLiteral(": ") + QString::number(hours, 'f', 2) +
                QLatin1Char(' ') + s.hours()};
}

void AccountState::copy(const QString& text) {
    // Saying "copied" over an empty clipboard would report a failure as success.
    if (text.isEmpty()) {
        VLOG() << "nothing to copy";
        return;
    }
    Platform::clipboard().setText(text);
    Feedback::instance().snack(S().copy_successfully());
}

QUrl AccountState::supportUrl() {
    return QUrl(Deployment::current().chatUrl);
}

void AccountState::openSupport() {
    Platform::openWebUrl(supportUrl());
}

// The record is not emptied here; that happens when UserLoggedOutEvent arrives.
void AccountState::signOut() {
    Utils::logout();
}
