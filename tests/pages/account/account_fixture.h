#pragma once

#include <QDateTime>
#include <QtTest>
#include <memory>

#include "app/my_app.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"
#include "ui/navigator.h"

// The root view against the reference service, with helpers to stage a signed-in user the way
// a sign-in leaves the preferences store.
class AccountFixture {
  public:
    explicit AccountFixture(int octet) : world(octet) {}

    bool start() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        if (!service) return false;
        root = std::make_unique<MyApp>(&locale);
        locale.setLocale({QStringLiteral("en"), QStringLiteral("US")});
        root->resize(900, 900);
        root->show();
        return QTest::qWaitForWindowExposed(root.get());
    }
    void reset() {
        root->pageNavigator()->popToHome();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        world.resetPreferences();
        world.urlOpener.opened.clear();
        world.clipboard.texts.clear();
        service->clearFaults();
        service->clearRequests();
        service->setDeviceLimit(10);
    }
    Navigator* nav() const { return root->pageNavigator(); }

    // A fresh account on the service; the e-mail differs per call since accounts persist.
    QString newAccount(qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + 86400) {
        const QString email = QStringLiteral("user%1@example.com").arg(++m_accounts);
        m_uid = service->createAccount(email, QStringLiteral("secret1"), expiresAt);
        return email;
    }
    // Stores the sign-in values for `email` as a successful sign-in from this device would.
    void signIn(const QString& email) {
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, email);
        prefs.setString(PrefKeys::API_USER_TOKEN, service->issueToken(email, *world.deviceIds.id));
        prefs.setInt(PrefKeys::API_USER_UID, m_uid);
        prefs.setInt(PrefKeys::API_USER_EXPIRED_AT, service->accountExpiry(email));
    }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : service->requests()) n += r.path == path;
        return n;
    }

    TestWorld world;
    CurrentLocale locale;
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<MyApp> root;

  private:
    int m_accounts = 0;
    qint64 m_uid = 0;
};
