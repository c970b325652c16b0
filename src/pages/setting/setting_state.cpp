/*
 * Supplies what the choice dialogs show and carries out what is picked in them. choicesFor() turns
 * a Dialog value into title, options and mark, and choose() takes the same Dialog value back with
 * the value of the picked option. Language and start at login act on something beyond the
 * preferences, while the plain switches share storedSwitch() through the default branches, so
 * reading and writing cannot use different keys. Each write is followed by sync().
 */
#include "pages/setting/setting_state.h"

#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/feedback.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "platform/platform.h"

namespace {

// The on/off settings that are only stored, with their key and the value that absence means.
struct StoredSwitch {
    QString title;
    // A view that does not own its characters, so it has to point at text that outlives the
    // struct, such as a constant.
    QLatin1String key;
    int fallback;
};

StoredSwitch storedSwitch(SettingState::Dialog dialog) {
    using D = SettingState::Dialog;
    const S s;
    // There is no default label, which lets a compiler with switch warnings enabled report a
    // Dialog value that is not listed. Such a value would otherwise end up with the subscription
    // notice's entry below.
    switch (dialog) {
        case D::KillSwitch:
            return {s.Kill_switch(), PrefKeys::SETTING_KILL_SWITCH, PrefDefaults::KILL_SWITCH};
        case D::AllowLocalNetwork:
            return {s.Allow_local_network(), PrefKeys::SETTING_ALLOW_LAN, PrefDefaults::ALLOW_LAN};
        case D::ConnectAtStart:
            return {s.Connect_at_start(), PrefKeys::SETTING_CONNECT_AT_START,
                    PrefDefaults::CONNECT_AT_START};
        case D::NotifyDropped:
            return {s.Notify_connection_dropped(), PrefKeys::SETTING_NOTIFY_DROPPED,
                    PrefDefaults::NOTIFY};
        case D::NotifyBack:
            return {s.Notify_connection_back(), PrefKeys::SETTING_NOTIFY_BACK,
                    PrefDefaults::NOTIFY};
        case D::NotifyExpiry:
        // The others have code of their own and never come here.
        case D::Language:
        case D::BlockAds:
        case D::InterfaceMode:
        case D::StartAtLogin:
            break;
    }
    // The entry for NotifyExpiry, placed after the switch so that every path returns a value.
    return {s.Notify_subscription_ends(), PrefKeys::SETTING_NOTIFY_EXPIRY, PrefDefaults::NOTIFY};
}

}  // namespace

SettingState::SettingState(QObject* parent) : QObject(parent) {}

// The position in this list is the number that is stored and passed to
// CurrentLocale::forLanguageIndex(). Reordering the labels would make stored choices mean another
// language.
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
                // The option's value is its index: picking "日本語" leads to chooseLanguage(4).
                c.options.append({languageLabels().at(i), i});
            }
            break;
        case Dialog::BlockAds:
            c.title = s.Block_ads();
            // The mark is matched by value, not by position: On comes first but has the value 1.
            // With nothing stored, 0 marks Off.
            c.options = {{s.on(), 1}, {s.off(), 0}};
            c.radioMarks = true;
            c.selected = int(prefs.getInt(PrefKeys::SETTING_BLOCK_ADS).value_or(0));
            break;
        case Dialog::InterfaceMode:
            c.title = s.Interface_mode();
            // The value 0 stands for the adapter tunnel, the same number tunnelMode() tests for.
            // With nothing stored, the system proxy is marked.
            c.options = {{s.system_proxy(), 1}, {s.adapter_tunnel(), 0}};
            c.radioMarks = true;
            c.selected = int(prefs.getInt(PrefKeys::SETTING_INTERFACE_MODE).value_or(1));
            break;
        case Dialog::StartAtLogin:
            // The entry is the truth: the desktop's own start-up settings may have removed it,
            // and the next login does what the entry says, whatever was stored.
            c.title = s.Start_at_login();
            c.options = {{s.on(), 1}, {s.off(), 0}};
            c.radioMarks = true;
            c.selected = Platform::autostart().isEnabled() ? 1 : 0;
            break;
        // The six switches that are only stored: the kill switch, its local-network exception, the
        // connect at start and the three notices. A missing key shows the fallback from
        // storedSwitch().
        default: {
            const StoredSwitch sw = storedSwitch(dialog);
            c.title = sw.title;
            c.options = {{s.on(), 1}, {s.off(), 0}};
            c.radioMarks = true;
            c.selected = int(prefs.getInt(sw.key).value_or(sw.fallback));
            break;
        }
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
        case Dialog::StartAtLogin:
            chooseStartAtLogin(value != 0);
            break;
        default:
            // Only stored: read when they are next needed (the kill switch at the next connect,
            // the others at the next start or notice).
            Preferences::instance().setInt(storedSwitch(dialog).key, value);
            Preferences::instance().sync();
            break;
    }
}

void SettingState::chooseLanguage(int index) {
    const auto locale = CurrentLocale::forLanguageIndex(index);
    // An index without a locale changes nothing: both the current language and the stored one
    // stay.
    if (!locale) return;
    // Without a locale holder there is nothing to switch now, but the choice is still stored.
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

void SettingState::chooseStartAtLogin(bool on) {
    // On failure the user gets a message and the preference keeps its old value. The next dialog
    // asks the autostart entry itself, so its mark shows the real state and not the failed choice.
    if (!Platform::autostart().setEnabled(on)) {
        Feedback::instance().snack(S().start_at_login_failed());
        return;
    }
    Preferences::instance().setInt(PrefKeys::SETTING_START_AT_LOGIN, on ? 1 : 0);
    Preferences::instance().sync();
}

// Reads the preference on each call, so a caller sees a new mode as soon as chooseInterfaceMode()
// has stored it. An unset mode counts as PrefDefaults::INTERFACE_MODE.
bool SettingState::tunnelMode() {
    return Preferences::instance()
               .getInt(PrefKeys::SETTING_INTERFACE_MODE)
               .value_or(PrefDefaults::INTERFACE_MODE) == 0;
}

QUrl SettingState::officialWebsiteUrl() {
    // The path brings its own leading slash, so downloadSite has to end without one to avoid a
    // double slash. The same goes for the other page below.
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
