/*
 * Reads the start-up arguments and, if the preference asks for it, starts the connection through
 * the home state.
 */
#include "app/shell/login_start.h"

#include <cstdio>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "pages/home/home_state.h"

bool LoginStart::minimizedRequested(const QStringList& arguments) {
    bool minimized = false;
    // mid(1) leaves out the program's own name, and is empty for an empty list.
    for (const QString& arg : arguments.mid(1)) {
        if (arg == QLatin1String("--minimized")) {
            minimized = true;
        } else {
            std::fprintf(stderr, "vantiro: ignoring unknown argument %s\n", qPrintable(arg));
        }
    }
    return minimized;
}

bool LoginStart::connectIfWanted(HomeState& home) {
    const bool wanted = Preferences::instance()
                            .getInt(PrefKeys::SETTING_CONNECT_AT_START)
                            .value_or(PrefDefaults::CONNECT_AT_START) != 0;
    // Requiring Disconnected keeps a connection that is up or changing from being started again.
    if (!wanted || !Utils::islogin() || !home.selectedLid() ||
        home.status() != HomeState::Disconnected)
        return false;
    VLOG() << "connect at start";
    home.startVPN();
    // Says that the start was asked for, whatever comes of it.
    return true;
}
