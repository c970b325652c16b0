/*
 * Prepares a demo user for screenshots of the account pages and operates those pages once they are
 * shown. The constructor points the current deployment at a loopback address, opens the given
 * preferences store and starts a service there; for a signed-in user it then creates the account
 * on the service and writes the matching sign-in values to the store. The pages find both sides in
 * agreement when they are built, so construction has to come first. The static helpers work later
 * on the finished widget tree.
 */
#include "account_sample.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "pages/account/account.h"
#include "pages/account/account_card.h"
#include "pages/account/notice_tile.h"
#include "pages/account/referral_dialog.h"
#include "platform/platform.h"
#include "reference_service.h"

namespace {
// Away from 127.0.0.1, where a demo service may already be running.
const char* kHost = "127.0.0.69";
const char* kEmail = "demo@vantiro.test";
}  // namespace

AccountSample::AccountSample(bool signedIn, const QTemporaryDir& prefsDir, qint64 expiresAt) {
    Deployment d = Deployment::current();
    // Only the first host is replaced, which is why the stored host index is set to 0 below.
    d.apiHosts[0] = QLatin1String(kHost);
    d.chatUrl = QStringLiteral("http://%1:5087/chat.html").arg(QLatin1String(kHost));
    Deployment::setCurrent(d);
    Preferences::openAt(prefsDir.filePath(QStringLiteral("preferences.json")));
    auto& prefs = Preferences::instance();
    prefs.setInt(PrefKeys::API_HOST_INDEX, 0);

    m_service = std::make_unique<ReferenceService>(d);
    // The addresses above name port 5087, so any other result is a failure. ok() then stays false
    // and no account is created.
    if (m_service->listen(5087, QHostAddress(QLatin1String(kHost))) != 5087) return;
    m_ok = true;
    // A signed-out sample is complete here: the service runs and ok() is true, but the store has
    // no user.
    if (!signedIn) return;

    const qint64 uid =
        m_service->createAccount(QLatin1String(kEmail), QStringLiteral("demo1234"), expiresAt);
    // The same id goes into the device list and the token, so the sign-in belongs to the first
    // listed device.
    const QString did = Platform::deviceIdSource().deviceId().value_or(QStringLiteral("this-pc"));
    m_service->addDevice(QLatin1String(kEmail), did, QStringLiteral("Office PC"),
                         QStringLiteral("win"));
    m_service->addDevice(QLatin1String(kEmail), QStringLiteral("mac-1"),
                         QStringLiteral("MacBook Air"), QStringLiteral("darwin"));
    m_service->addDevice(QLatin1String(kEmail), QStringLiteral("ios-1"),
                         QStringLiteral("iPhone 15"), QStringLiteral("ios"));
    m_service->addDevice(QLatin1String(kEmail), QStringLiteral("and-1"), QStringLiteral("Pixel 8"),
                         QStringLiteral("android"));
    m_service->setReferralRecord(QLatin1String(kEmail), 3, 5400);
    prefs.setString(PrefKeys::API_USER_EMAIL, QLatin1String(kEmail));
    prefs.setString(PrefKeys::API_USER_TOKEN, m_service->issueToken(QLatin1String(kEmail), did));
    prefs.setInt(PrefKeys::API_USER_UID, uid);
    prefs.setInt(PrefKeys::API_USER_EXPIRED_AT, expiresAt);
}

// Defined here because ReferenceService is only declared in the header, and unique_ptr needs the
// full type to delete it.
AccountSample::~AccountSample() = default;

// Runs a nested event loop instead of sleeping, so replies and timers are handled during the wait.
void AccountSample::settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool AccountSample::expandNotice(QWidget* root, int index) {
    auto* account = root->findChild<Account*>();
    if (!account || index < 0 || index >= account->noticeTiles().size()) return false;
    account->noticeTiles().at(index)->setExpanded(true);
    return true;
}

bool AccountSample::openReferral(QWidget* root) {
    auto* account = root->findChild<Account*>();
    if (!account) return false;
    account->card()->referralButton()->click();
    // The dialog need not exist right after the click. This waits up to 50 times 100 ms, about 5
    // seconds, and stops as soon as it is there.
    for (int i = 0; i < 50 && !account->referralDialog(); ++i) settle(100);
    return account->referralDialog() != nullptr;
}
