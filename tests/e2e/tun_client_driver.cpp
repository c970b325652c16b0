// The client's connection as the product runs it, for test_tun_client: the reference service on
// loopback, the connection controller with the home page's state, CoreProcess running zrt from
// the core folder, and TunnelHelperClient on the system bus (the test's private one, named by
// DBUS_SYSTEM_BUS_ADDRESS). The test runs it as a local user, so it can kill it like a client.
//
//   tun_client_driver CORE_DIR LINE_HOST LINE_PORT LINE_ID
//
// Commands on standard input, one a line: "connect N" (the N-th online line, from 0: a connect,
// or a restart on another line while connected), "disconnect", "slow MS" (the line-connect
// answer waits MS; 0: at once), "kill-switch 0|1". Reports on standard output, one a line:
// "lines N", "status NAME", "blocked 0|1", "snack TEXT".
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <cstdio>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_process.h"
#include "connection/tunnel_helper_client.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home_state.h"
#include "reference_service.h"
#include "support/fakes.h"

namespace {

constexpr const char* kEmail = "driver@example.com";

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QStringList onlineLines(const HomeState& home) {
    QStringList out;
    for (const Line& l : home.lines()) {
        if (l.online.value_or(false) && l.lid) out << *l.lid;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: tun_client_driver CORE_DIR LINE_HOST LINE_PORT LINE_ID\n");
        return 2;
    }
    AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
    TestWorld world(92);
    ReferenceService service(world.deployment);
    if (service.listen(5087, QHostAddress(world.host1())) != 5087) {
        std::fprintf(stderr, "tun_client_driver: the service cannot listen\n");
        return 1;
    }
    service.setLineExit({QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt(),
                         QString::fromLocal8Bit(argv[4])});
    service.createAccount(QString::fromLatin1(kEmail), QStringLiteral("secret1"), 4102444800LL);
    auto& prefs = Preferences::instance();
    prefs.setString(PrefKeys::API_USER_EMAIL, QString::fromLatin1(kEmail));
    prefs.setString(PrefKeys::API_USER_TOKEN, service.issueToken(QString::fromLatin1(kEmail)));
    prefs.setInt(PrefKeys::API_USER_UID, 1);
    prefs.setString(PrefKeys::API_USER_CONNECTION_MODE, QStringLiteral("global"));
    prefs.setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);

    CoreProcess core;
    core.setCoreDirectory(QString::fromLocal8Bit(argv[1]));
    ConnectionController controller(&core);
    TunnelHelperClient helper;
    controller.setTunnelHelper(&helper);
    HomeState home(controller);

    const QMetaEnum statuses = QMetaEnum::fromType<ConnectionController::Status>();
    QObject::connect(&controller, &ConnectionController::statusChanged, [&](auto status) {
        report(QStringLiteral("status %1").arg(QLatin1String(statuses.valueToKey(status))));
    });
    bool blocked = false;
    const auto reportBlocked = [&] {
        if (controller.blockedByKillSwitch() == blocked) return;
        blocked = controller.blockedByKillSwitch();
        report(QStringLiteral("blocked %1").arg(blocked ? 1 : 0));
    };
    QObject::connect(&controller, &ConnectionController::killSwitchChanged, reportBlocked);
    QObject::connect(&controller, &ConnectionController::statusChanged, reportBlocked);
    QObject::connect(&Feedback::instance(), &Feedback::snackChanged, [](const QString& text) {
        if (!text.isEmpty()) report(QStringLiteral("snack ") + text);
    });
    bool listed = false;
    QObject::connect(&home, &HomeState::changed, [&] {
        if (listed || onlineLines(home).isEmpty()) return;
        listed = true;
        report(QStringLiteral("lines %1").arg(onlineLines(home).size()));
    });
    // As the frame does after its first frame: a switch a dead run left blocking is shown.
    controller.checkKillSwitchLeftBehind();

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return app.quit();
        input.append(buf, int(n));
        int nl;
        while ((nl = input.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(input.left(nl)).split(' ');
            input.remove(0, nl + 1);
            const QString& verb = words.first();
            const int value = words.value(1).toInt();
            if (verb == QLatin1String("connect")) {
                const QString lid = onlineLines(home).value(value);
                // The same line again is a plain connect; another one restarts on it.
                if (lid == home.selectedLid())
                    home.startVPN();
                else
                    home.selectLine(lid, lid);
            } else if (verb == QLatin1String("disconnect")) {
                home.stopVPN();
            } else if (verb == QLatin1String("slow")) {
                service.setFault(
                    value > 0 ? ReferenceService::Fault::Slow : ReferenceService::Fault::None,
                    QStringLiteral("/api/v1/user/line/connect"), value);
            } else if (verb == QLatin1String("kill-switch")) {
                prefs.setInt(PrefKeys::SETTING_KILL_SWITCH, value);
            }
        }
    });
    return app.exec();
}
