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
        // Runs the steps that draw nothing (core files, the clean-up of a dead run, requests)
        // once the window is on the screen; without it they run at once.
        std::function<void(std::function<void()> steps)> whenShown;
        // Runs once the last step is done, after the update check has been started; not when a
        // step failed.
        std::function<void()> whenDone;
    };

    // Runs every step in order; a failing step silently ends the run there.
    static void initialize(QObject* context, const Hooks& hooks);

    static void registerServices() {}
    // False when start-up cannot go on (known at once only without `whenShown`). `then` runs once
    // the last step is done: at once, or on macOS after the tunnel core's rights have been checked
    // and, when missing, granted.
    static bool loadSettings(QObject* context, const Hooks& hooks, std::function<void()> then = {});

    // The steps after the language: device identifier, core files, then finishSettings.
    static bool installAndFinish(QObject* context, std::function<void()> then);

    // Index of pref_setting_language for a system locale tag such as "zh-Hant-TW".
    static int languageIndexForTag(const QString& tag);

    // The macOS tunnel core's owner root:admin and set-user-id bit (commands in
    // admin_permissions.h, run through Platform::shellRunner()).
    enum class AdminAlertChoice { Continue, Exit, Dismissed };
    // Shows the "Authorization failed" alert over `context` and answers once.
    using AdminAlertPresenter =
        std::function<void(QObject* context, std::function<void(AdminAlertChoice)> answer)>;
    static void setAdminAlertPresenter(AdminAlertPresenter presenter);
    // Whether the tunnel core at `path` is granted; when it is not and `showDialog` is set, the
    // alert offers to grant again (and check again) or to end the program.
    static void checkAdminPermissions(QObject* context, const QString& path, bool showDialog,
                                      std::function<void(bool granted)> done);
    // Asks through the system's administrator prompt; a refusal is logged, never reported.
    static void grantAdminPermissions(QObject* context, const QString& path,
                                      std::function<void()> done);
    // The steps after the core files: leftover core, the user's proxy, the token refresh.
    static void finishSettings(QObject* context);
    // Start-up: check quietly, grant (awaited) when needed, then check again with the alert
    // (not awaited) and go on with `then`.
    static void prepareTunnelCore(QObject* context, const QString& path,
                                  std::function<void()> then = {});
};
