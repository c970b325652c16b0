#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Once-per-run preparation started by the main window: language, device identifier, core
// files, a clean system proxy, a fresh sign-in token, then the update check.
class Init {
public:
    struct Hooks {
        std::function<void(int width, int height)> setMinimumSize;
        std::function<void(QObject* context)> checkUpdate;
    };

    // Runs every step in order; a failing step silently ends the run there.
    static void initialize(QObject* context, const Hooks& hooks);

    static void registerServices() {}
    // Gives false when a step failed and the following ones must not run.
    static bool loadSettings(QObject* context, const Hooks& hooks);

    // Index of pref_setting_language for a system locale tag such as "zh-Hant-TW".
    static int languageIndexForTag(const QString& tag);
};
