#include "pages/setting/setting_state.h"

#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "platform/platform.h"

SettingState::SettingState(QObject* parent) : QObject(parent) {}

const QStringList& SettingState::languageLabels() {
    static const QStringList labels = {
        QStringLiteral("English"), QStringLiteral("简体中文"), QStringLiteral("繁體中文"),
        QStringLiteral("한국인"),  QStringLiteral("日本語"),
    };
    return labels;
}

SettingState::Choices SettingState::choicesFor(Dialog dialog) const {
    Choices c;
    const S s;
    auto& prefs = Preferences::instance();
    switch (dialog) {
        case Dialog::Language:
            c.title = s.Language_setting();
            for (int i = 0; i < languageLabels().size(); ++i) {
                c.options.append({languageLabels().at(i), i});
            }
            break;
        case Dialog::BlockAds:
            c.title = s.Block_ads();
            c.options = {{s.on(), 1}, {s.off(), 0}};
            c.radioMarks = true;
            c.selected = int(prefs.getInt(PrefKeys::SETTING_BLOCK_ADS).value_or(0));
            break;
        case Dialog::InterfaceMode:
            c.title = s.Interface_mode();
            c.options = {{s.system_proxy(), 1}, {s.adapter_tunnel(), 0}};
            c.radioMarks = true;
            c.selected = int(prefs.getInt(PrefKeys::SETTING_INTERFACE_MODE).value_or(1));
            break;
        case Dialog::KillSwitch:
            c.title = s.Kill_switch();
            c.options = {{s.on(), 1}, {s.off(), 0}};
            c.radioMarks = true;
            c.selected = int(
                prefs.getInt(PrefKeys::SETTING_KILL_SWITCH).value_or(PrefDefaults::KILL_SWITCH));
            break;
        case Dialog::AllowLocalNetwork:
            c.title = s.Allow_local_network();
            c.options = {{s.on(), 1}, {s.off(), 0}};
            c.radioMarks = true;
            c.selected =
                int(prefs.getInt(PrefKeys::SETTING_ALLOW_LAN).value_or(PrefDefaults::ALLOW_LAN));
            break;
    }
    return c;
}

void SettingState::choose(Dialog dialog, int value) {
    switch (dialog) {
        case Dialog::Language:
            chooseLanguage(value);
            break;
        case Dialog::BlockAds:
            chooseBlockAds(value);
            break;
        case Dialog::InterfaceMode:
            chooseInterfaceMode(value);
            break;
        case Dialog::KillSwitch:
        case Dialog::AllowLocalNetwork:
            // Read when the kill switch is next armed (at the next connect).
            Preferences::instance().setInt(dialog == Dialog::KillSwitch
                                               ? PrefKeys::SETTING_KILL_SWITCH
                                               : PrefKeys::SETTING_ALLOW_LAN,
                                           value);
            Preferences::instance().sync();
            break;
    }
}

void SettingState::chooseLanguage(int index) {
    const auto locale = CurrentLocale::forLanguageIndex(index);
    if (!locale) return;
    if (CurrentLocale* holder = CurrentLocale::instance()) holder->setLocale(*locale);
    Preferences::instance().setInt(PrefKeys::SETTING_LANGUAGE, index);
    Preferences::instance().sync();
}

void SettingState::chooseBlockAds(int value) {
    Preferences::instance().setInt(PrefKeys::SETTING_BLOCK_ADS, value);
    Preferences::instance().sync();
}

void SettingState::chooseInterfaceMode(int value) {
    // Only stored: the connection controller reads it at the next connect.
    Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, value);
    Preferences::instance().sync();
}

bool SettingState::tunnelMode() {
    return Preferences::instance()
               .getInt(PrefKeys::SETTING_INTERFACE_MODE)
               .value_or(PrefDefaults::INTERFACE_MODE) == 0;
}

QUrl SettingState::officialWebsiteUrl() {
    return QUrl(Deployment::current().downloadSite + QStringLiteral("/home.html"));
}

QUrl SettingState::otherPlatformsUrl() {
    return QUrl(Deployment::current().downloadSite + QStringLiteral("/download.html"));
}

void SettingState::openOfficialWebsite() {
    Platform::openWebUrl(officialWebsiteUrl());
}

void SettingState::openOtherPlatforms() {
    Platform::openWebUrl(otherPlatformsUrl());
}
