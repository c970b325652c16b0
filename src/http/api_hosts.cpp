/*
 * Builds the base URLs and keeps the position of the one in use in the preferences, so that it
 * outlasts a single client. Reading and moving the position both go through storedHostIndex.
 */
#include "http/api_hosts.h"

#include <optional>

#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"

QStringList ApiHosts::list() {
    const QStringList& h = Deployment::current().apiHosts;
    // The order is both the fail-over order and the meaning of the stored index, so reordering
    // changes what a saved position points to. value() gives an empty string for a missing host
    // name, which keeps the list at six.
    return {
        QStringLiteral("http://%1:5087").arg(h.value(0)),
        QStringLiteral("http://%1").arg(h.value(0)),
        QStringLiteral("https://%1").arg(h.value(0)),
        QStringLiteral("https://%1").arg(h.value(1)),
        QStringLiteral("http://%1").arg(h.value(2)),
        QStringLiteral("http://%1").arg(h.value(1)),
    };
}

namespace {
// The stored host position; a first use stores 0 and says so by giving nothing.
std::optional<qint64> storedHostIndex() {
    auto& prefs = Preferences::instance();
    const auto index = prefs.getInt(PrefKeys::API_HOST_INDEX);
    if (!index) prefs.setInt(PrefKeys::API_HOST_INDEX, 0);
    return index;
}
}  // namespace

QString ApiHosts::current() {
    const QStringList hosts = list();
    const auto index = storedHostIndex();
    if (index && *index >= 0 && *index < hosts.size()) return hosts.at(static_cast<int>(*index));
    return hosts.first();
}

QString ApiHosts::next() {
    const QStringList hosts = list();
    const auto index = storedHostIndex();
    if (!index) return hosts.first();  // the first fail-over only fixes the position at 0
    // With six URLs, 2 moves to 3, while 5 and any out-of-range value go back to 0.
    const qint64 next = (*index >= 0 && *index < hosts.size() - 1) ? *index + 1 : 0;
    Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, next);
    return hosts.at(static_cast<int>(next));
}
