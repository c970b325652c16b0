#include "init/admin_permissions.h"

#include <QPointer>

#include "base/debug_log.h"
#include "base/shell_words.h"
#include "event/app_config.h"
#include "event/events.h"
#include "init/init.h"

namespace AdminPermissionCommands {

QString check(const QString& path) {
    return QStringLiteral("ls -lh ") + ShellWords::quote(path);
}

QString grantShellCommand(const QString& path) {
    const QString p = ShellWords::quote(path);
    // One arg() call fills every %1. The set-id bits come last because chown can clear them.
    return QStringLiteral("chown root:admin %1 && chmod a+rx %1 && chmod +s %1").arg(p);
}

QString appleScriptString(const QString& text) {
    QString escaped = text;
    // Backslashes go first. For a"b the result is a\"b; in the reverse order the added backslash
    // would be doubled, giving a\\"b, and the quote would end the literal early.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Three layers of quoting, innermost first: the path for the inner shell, that command as an
// AppleScript string, and the whole script as one word for the outer shell.
QString grant(const QString& path) {
    const QString script = QStringLiteral("do shell script ") +
                           appleScriptString(grantShellCommand(path)) +
                           QStringLiteral(" with administrator privileges");
    return QStringLiteral("/usr/bin/osascript -e ") + ShellWords::quote(script);
}

bool isGranted(const QList<ShellResult>& results) {
    for (const ShellResult& r : results) {
        const QString out = r.lines.join(QLatin1Char('\n'));
        // The three words must occur in the output of the same command; they are not collected
        // across results. An empty list gives false.
        if (out.contains(QLatin1String("root")) && out.contains(QLatin1String("admin")) &&
            out.contains(QLatin1String("zrt"))) {
            return true;
        }
    }
    return false;
}

}  // namespace AdminPermissionCommands

namespace {

// Built on first use and empty until setAdminAlertPresenter() fills it, which is why showAlert()
// tests it first.
Init::AdminAlertPresenter& presenter() {
    static Init::AdminAlertPresenter p;
    return p;
}

void showAlert(QObject* context, const QString& path) {
    if (!presenter()) {
        VLOG() << "tunnel core not authorized and no window to say so";
        return;
    }
    // The context may be destroyed while the alert is open, so the answer tests the guard before
    // it uses it.
    QPointer<QObject> guard(context);
    presenter()(context, [guard, path](Init::AdminAlertChoice choice) {
        switch (choice) {
            case Init::AdminAlertChoice::Continue:
                if (!guard) return;
                // The check after the grant may show this alert again, so the user can go round
                // until the file is granted or they choose another answer.
                Init::grantAdminPermissions(guard, path, [guard, path] {
                    if (guard) Init::checkAdminPermissions(guard, path, true, {});
                });
                break;
            case Init::AdminAlertChoice::Exit:
                // The tray's way out: the core and the system proxy are cleaned up, exit code 0.
                AppConfig::GLOBAL_EVENT_BUS().fire<ExitAppEvent>();
                break;
            case Init::AdminAlertChoice::Dismissed:
                break;
        }
    });
}

}  // namespace

void Init::setAdminAlertPresenter(AdminAlertPresenter p) {
    presenter() = std::move(p);
}

// done receives the result of this one listing, not of a grant that the alert may start later. It
// may be empty.
void Init::checkAdminPermissions(QObject* context, const QString& path, bool showDialog,
                                 std::function<void(bool granted)> done) {
    Platform::shellRunner().run(
        {AdminPermissionCommands::check(path)}, context,
        [context, path, showDialog, done](const QList<ShellResult>& results) {
            const bool granted = AdminPermissionCommands::isGranted(results);
            if (!granted && showDialog) showAlert(context, path);
            if (done) done(granted);
        });
}

void Init::grantAdminPermissions(QObject* context, const QString& path,
                                 std::function<void()> done) {
    Platform::shellRunner().run(
        {AdminPermissionCommands::grant(path)}, context, [done](const QList<ShellResult>& results) {
            // value(0) gives a default-constructed result when the list is empty, where indexing
            // would be out of range.
            const ShellResult r = results.value(0);
            if (r.exitCode != 0) {
                VLOG() << "tunnel core authorization failed, exit code" << r.exitCode;
            }
            // Runs after a failed grant too; the failure is just logged, and callers learn the
            // real state by checking again.
            if (done) done();
        });
}

// The first check is silent. If it fails, the grant is tried at once and the second check shows
// the alert should the file still not be granted; then runs either way, unless the context is
// gone.
void Init::prepareTunnelCore(QObject* context, const QString& path, std::function<void()> then) {
    QPointer<QObject> guard(context);
    checkAdminPermissions(context, path, false, [guard, path, then](bool granted) {
        // The second check (with its alert) is not awaited; what follows it is.
        auto checkAgain = [guard, path, then] {
            if (!guard) return;
            checkAdminPermissions(guard, path, true, {});
            if (then) then();
        };
        if (granted) {
            checkAgain();
            return;
        }
        if (guard) grantAdminPermissions(guard, path, checkAgain);
    });
}
