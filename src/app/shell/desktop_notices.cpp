/*
 * Turns two sources of news into desktop notices: the controller's recovery signal and the home
 * state's expiry. Recoveries are heard from construction on, while the expiry is followed once
 * start() has run, through changes of the home state and a one-shot timer for the next local day.
 * A date kept in the preferences holds the expiry notice to one a day.
 */
#include "app/shell/desktop_notices.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "l10n/s.h"
#include "pages/home/expiry_notice.h"
#include "pages/home/home_state.h"
#include "platform/platform.h"

namespace {

bool switchedOn(QLatin1String key) {
    return Preferences::instance().getInt(key).value_or(PrefDefaults::NOTIFY) != 0;
}

}  // namespace

DesktopNotices::DesktopNotices(ConnectionController& controller, HomeState* home, QObject* parent)
    : QObject(parent), m_home(home), m_nextDay(new QTimer(this)) {
    m_nextDay->setSingleShot(true);
    m_nextDay->setTimerType(Qt::VeryCoarseTimer);
    connect(m_nextDay, &QTimer::timeout, this, &DesktopNotices::checkExpiry);
    connect(&controller, &ConnectionController::recovery, this, &DesktopNotices::onRecovery);
}

void DesktopNotices::start() {
    // exchange() returns the old flag, so a second call ends here and does not connect
    // HomeState::changed twice.
    if (std::exchange(m_started, true)) return;
    if (m_home) connect(m_home, &HomeState::changed, this, &DesktopNotices::checkExpiry);
    checkExpiry();
}

void DesktopNotices::onRecovery(ConnectionController::Recovery what) {
    using R = ConnectionController::Recovery;
    const bool back = what == R::Restored;
    // Restored goes by its own switch; a drop and a failed restore share the other.
    if (!switchedOn(back ? PrefKeys::SETTING_NOTIFY_BACK : PrefKeys::SETTING_NOTIFY_DROPPED))
        return;
    const S s;
    const QString summary = what == R::Dropped ? s.connection_dropped()
                            : back             ? s.connection_back()
                                               : s.connection_lost();
    const QString line = m_home ? m_home->selectedName().value_or(QString()) : QString();
    Platform::desktopNotifier().notify(connectionTag(), summary, line);
}

void DesktopNotices::checkExpiry() {
    // The home screen's own rule: from three days before the end until it.
    if (!m_home || m_home->expiry() != HomeState::Expiry::EndsSoon) {
        m_nextDay->stop();
        return;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Platform::clock().nowMs());
    // A single-shot timer is already inactive when its timeout arrives, so that check sets the
    // next one. Changes in between leave a running timer alone.
    if (!m_nextDay->isActive()) {
        const QDateTime nextDay(now.date().addDays(1), QTime(0, 0, 5));
        constexpr qint64 kDayMs = 24LL * 3600 * 1000;
        // At 23:00:00 this waits 3,605,000 ms, to five seconds past midnight. On a 25-hour day the
        // cap may end the wait before midnight; the check then just sets the timer again.
        m_nextDay->start(int(std::clamp<qint64>(now.msecsTo(nextDay), 1000, kDayMs)));
    }
    // Asked only after the timer is set, so a switch turned on later is noticed by the next day's
    // check at the latest.
    if (!switchedOn(PrefKeys::SETTING_NOTIFY_EXPIRY)) return;
    auto& prefs = Preferences::instance();
    const QString today = now.date().toString(Qt::ISODate);
    if (prefs.getString(PrefKeys::EXPIRY_NOTIFIED_DAY) == today) return;
    prefs.setString(PrefKeys::EXPIRY_NOTIFIED_DAY, today);
    Platform::desktopNotifier().notify(
        expiryTag(), S().subscription_ends_within_three_days(),
        ExpiryNotice::text(HomeState::Expiry::EndsSoon, m_home->expiredAt()));
}
