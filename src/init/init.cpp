#include "init/init.h"

#include <QPointer>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "connection/core_pid_file.h"
#include "connection/core_process.h"
#include "connection/proxy_backup.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/current_locale.h"
#include "platform/platform.h"

int Init::languageIndexForTag(const QString& tag) {
    if (tag.indexOf(QLatin1String("Hant"), 1) >= 0) return 2;
    if (tag.contains(QLatin1String("Hans"))) return 1;
    if (tag.contains(QLatin1String("TW"))) return 2;
    if (tag.contains(QLatin1String("HK"))) return 2;
    if (tag.contains(QLatin1String("CN"))) return 1;
    if (tag.contains(QLatin1String("ko"))) return 3;
    if (tag.contains(QLatin1String("ja"))) return 4;
    return 0;
}

void Init::initialize(QObject* context, const Hooks& hooks) {
    registerServices();
    QPointer<QObject> guard(context);
    loadSettings(context, hooks, [guard, hooks] {
        if (!guard) return;
        if (hooks.checkUpdate) hooks.checkUpdate(guard);
        if (hooks.whenDone) hooks.whenDone();
    });
}

bool Init::loadSettings(QObject* context, const Hooks& hooks, std::function<void()> then) {
    if (hooks.setMinimumSize) hooks.setMinimumSize(800, 700);
    auto& prefs = Preferences::instance();

    // An index outside the list counts as no choice, so the system language decides again.
    auto locale =
        CurrentLocale::forLanguageIndex(prefs.getInt(PrefKeys::SETTING_LANGUAGE).value_or(-1));
    if (!locale) {
        const int index = languageIndexForTag(Platform::systemInfo().localeTag());
        locale = CurrentLocale::forLanguageIndex(index);
        prefs.setInt(PrefKeys::SETTING_LANGUAGE, index);
    }
    if (CurrentLocale* holder = CurrentLocale::instance()) holder->setLocale(*locale);

    if (!hooks.whenShown) return installAndFinish(context, then);
    QPointer<QObject> guard(context);
    hooks.whenShown([guard, then] {
        if (guard) installAndFinish(guard, then);
    });
    return true;
}

bool Init::installAndFinish(QObject* context, std::function<void()> then) {
    auto& prefs = Preferences::instance();
    const auto deviceId = prefs.getString(PrefKeys::DEVICE_ID);
    if (!deviceId || deviceId->isEmpty()) {
        prefs.setString(PrefKeys::DEVICE_ID,
                        Platform::deviceIdSource().deviceId().value_or(QString()));
    }

    QString why;
    const CorePlatform platform = CorePlatform::current();
    if (!installCoreFiles(&why, packagedCoreAssetDirectory(), coreDirectory(), platform)) {
        VLOG() << "start-up stopped: core files:" << why;
        return false;
    }
    QPointer<QObject> guard(context);
    auto rest = [guard, then] {
        if (!guard) return;
        finishSettings(guard);
        if (then) then();
    };
    if (platform.os == CorePlatform::Os::MacOS) {
        prepareTunnelCore(context, platform.runDirectory() + QLatin1Char('/') + platform.tunnelCore,
                          rest);
    } else {
        rest();
    }
    return true;
}

void Init::finishSettings(QObject* context) {
    // Before anything binds the proxy port: a core a dead run left would share it and carry
    // part of the traffic on the old line.
    CorePidFile::endLeftover();
    // The user's own proxy comes back from a dead run's backup; only a proxy left pointing at
    // our own port is switched off, never one the user set.
    ProxyBackup().recoverAtStart(Platform::systemProxy(), CoreProcess::PROXY_ADDRESS);

    APIClient::create(context)->isLogin([](ApiResult<ResultUser> answer) {
        if (!answer.ok() || answer.value().result != true) return;
        const auto& user = answer.value().entities;
        if (user && user->token)
            Preferences::instance().setString(PrefKeys::API_USER_TOKEN, *user->token);
    });
}
