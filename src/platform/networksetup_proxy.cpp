/*
 * Drives the SOCKS proxy of the macOS network services by running networksetup through a
 * ShellRunner and parsing its text output. setServer() only remembers a host and port;
 * setEnabled(true) writes them to the enabled services, so setServer() has to come first. states()
 * pairs the services with their settings and feeds isEnabled(), snapshot(), currentServer() and
 * switching on. snapshot() and restore() carry the settings across a change as JSON.
 */
#include "platform/networksetup_proxy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

#include "base/debug_log.h"
#include "base/shell_words.h"

const QString NetworkSetupProxy::TOOL = QStringLiteral("/usr/sbin/networksetup");

NetworkSetupProxy::NetworkSetupProxy(ShellRunner& runner) : m_runner(runner) {}

QString NetworkSetupProxy::line(const QString& option, const QStringList& args) const {
    return ShellWords::join(QStringList{TOOL, option} + args);
}

// Checks each result instead of stopping at the first failure. No lines at all counts as success,
// so setEnabled() returns true when there is no enabled service.
bool NetworkSetupProxy::run(const QStringList& lines) {
    if (lines.isEmpty()) return true;
    bool ok = true;
    for (const ShellResult& r : m_runner.runNow(lines)) {
        if (r.exitCode != 0) {
            VLOG() << "system proxy: networksetup failed, exit code" << r.exitCode;
            ok = false;
        }
    }
    return ok;
}

// Disabled services are dropped here, so nothing below reads or changes them. From the lines "An
// asterisk ...", "*Wi-Fi" and "Ethernet" only Ethernet is left.
QStringList NetworkSetupProxy::enabledServices(const QStringList& listOutput) {
    QStringList out;
    for (const QString& raw : listOutput) {
        const QString name = raw.trimmed();
        // The first line explains the asterisk that marks a disabled service.
        if (name.isEmpty() || name.startsWith(QLatin1Char('*')) ||
            name.startsWith(QLatin1String("An asterisk"))) {
            continue;
        }
        out.append(name);
    }
    return out;
}

std::optional<NetworkSetupProxy::Socks> NetworkSetupProxy::parseSocks(const QStringList& lines) {
    Socks s;
    bool sawEnabled = false;
    for (const QString& l : lines) {
        // Splits at the first colon, so "Server: ::1" keeps its address whole.
        const qsizetype colon = l.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        const QString key = l.left(colon).trimmed();
        const QString value = l.mid(colon + 1).trimmed();
        // The key has to match exactly; a longer key that merely ends in "Enabled" is not taken
        // for it.
        if (key == QLatin1String("Enabled")) {
            s.enabled = value == QLatin1String("Yes");
            sawEnabled = true;
        } else if (key == QLatin1String("Server")) {
            s.server = value;
        } else if (key == QLatin1String("Port")) {
            // Text that is no number becomes 0, which restore() and currentServer() treat as no
            // port.
            s.port = value.toInt();
        }
    }
    // Without an Enabled line this is no proxy report, and nullopt keeps it from passing for a
    // proxy that is off.
    if (!sawEnabled) return std::nullopt;
    return s;
}

std::optional<QStringList> NetworkSetupProxy::services() {
    const QList<ShellResult> r =
        m_runner.runNow({line(QStringLiteral("-listallnetworkservices"), {})});
    // One line was sent, so exactly one result is expected.
    if (r.size() != 1 || r.first().exitCode != 0) {
        VLOG() << "system proxy: cannot list the network services";
        return std::nullopt;
    }
    return enabledServices(r.first().lines);
}

std::optional<NetworkSetupProxy::Socks> NetworkSetupProxy::socksOf(const QString& service) {
    const QList<ShellResult> r =
        m_runner.runNow({line(QStringLiteral("-getsocksfirewallproxy"), {service})});
    if (r.size() != 1 || r.first().exitCode != 0) return std::nullopt;
    return parseSocks(r.first().lines);
}

// A service whose settings cannot be read stays in the list with an empty optional, and the caller
// decides what that means: isEnabled() and currentServer() skip it, while snapshot() and
// setEnabled(true) give up.
std::optional<NetworkSetupProxy::ServiceStates> NetworkSetupProxy::states() {
    const auto names = services();
    if (!names) return std::nullopt;
    ServiceStates out;
    for (const QString& service : *names) out.append({service, socksOf(service)});
    return out;
}

// Compares with the last address setServer() accepted, and only a proxy that is switched on can
// match.
bool NetworkSetupProxy::isOurs(const Socks& s) const {
    return s.enabled && s.server == m_host && s.port == m_port;
}

// Any enabled SOCKS proxy counts, whether or not it is ours. Failing to list the services reads as
// false.
bool NetworkSetupProxy::isEnabled() {
    const auto all = states();
    if (!all) return false;
    for (const auto& [service, s] : *all) {
        if (s && s->enabled) return true;
    }
    return false;
}

bool NetworkSetupProxy::setServer(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) return false;
    m_host = url.host();
    m_port = url.port();
    return true;
}

bool NetworkSetupProxy::setEnabled(bool on) {
    QStringList lines;
    if (on) {
        // All services are read before any line is run, so one unreadable service stops the change
        // with nothing altered.
        const auto all = states();
        if (!all) return false;
        for (const auto& [service, s] : *all) {
            if (!s) return false;  // changing what could not be kept would lose it
            lines << line(QStringLiteral("-setsocksfirewallproxy"),
                          {service, m_host, QString::number(m_port)})
                  << line(QStringLiteral("-setsocksfirewallproxystate"),
                          {service, QStringLiteral("on")});
        }
        return run(lines);
    }
    // Switching off needs only the names, so it also reaches services whose settings cannot be
    // read.
    const auto names = services();
    if (!names) return false;
    for (const QString& service : *names) {
        lines << line(QStringLiteral("-setsocksfirewallproxystate"),
                      {service, QStringLiteral("off")});
    }
    return run(lines);
}

namespace {

const QString kEnabled = QStringLiteral("Enabled");
const QString kServer = QStringLiteral("Server");
const QString kPort = QStringLiteral("Port");

// The key of one setting in the snapshot's flat object, such as "Wi-Fi/Port".
QString field(const QString& service, const QString& name) {
    return service + QLatin1Char('/') + name;
}

// The services of a snapshot with their settings; nothing for any other text.
std::optional<QMap<QString, NetworkSetupProxy::Socks>> parseSnapshot(const QByteArray& text) {
    // Text that is not JSON, or not an object, also gives an empty object here, so one check turns
    // it all away.
    const QJsonObject copy = QJsonDocument::fromJson(text).object();
    if (copy.isEmpty()) return std::nullopt;
    QMap<QString, QMap<QString, QString>> fields;
    for (auto it = copy.begin(); it != copy.end(); ++it) {
        // "USB 10/100 LAN/Port" thus splits into "USB 10/100 LAN" and "Port". A key with no slash,
        // or with nothing before it, fails the whole snapshot.
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));  // names may hold '/'
        const QString name = it.key().mid(slash + 1);
        if (slash <= 0 || !it->isString() || (name != kEnabled && name != kServer && name != kPort))
            return std::nullopt;
        fields[it.key().left(slash)].insert(name, it->toString());
    }
    QMap<QString, NetworkSetupProxy::Socks> out;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QString enabled = it->value(kEnabled);
        bool portOk = false;
        const int port = it->value(kPort).toInt(&portOk);
        // Only three names are let in above and a map holds each once, so a size of 3 means none
        // is missing. Port 0 is accepted because snapshot() writes it for a service without a
        // port.
        if (it->size() != 3 ||
            (enabled != QLatin1String("Yes") && enabled != QLatin1String("No")) || !portOk ||
            port < 0 || port > 65535) {
            return std::nullopt;
        }
        out.insert(it.key(), {enabled == QLatin1String("Yes"), it->value(kServer), port});
    }
    return out;
}

}  // namespace

// All or nothing: one unreadable service gives an empty result, which restore() refuses. A service
// with no proxy set is kept as {"Wi-Fi/Enabled":"No","Wi-Fi/Port":"0","Wi-Fi/Server":""}.
QByteArray NetworkSetupProxy::snapshot() {
    const auto all = states();
    if (!all) return {};
    QJsonObject copy;
    for (const auto& [service, s] : *all) {
        if (!s) return {};
        copy.insert(field(service, kEnabled),
                    s->enabled ? QStringLiteral("Yes") : QStringLiteral("No"));
        copy.insert(field(service, kServer), s->server);
        copy.insert(field(service, kPort), QString::number(s->port));
    }
    if (copy.isEmpty()) return {};
    return QJsonDocument(copy).toJson(QJsonDocument::Compact);
}

bool NetworkSetupProxy::restore(const QByteArray& snapshot) {
    const auto kept = parseSnapshot(snapshot);
    if (!kept) return false;
    const auto names = services();
    if (!names) return false;
    QStringList lines;
    bool ok = true;
    // Goes by the services enabled now, so one that was removed or disabled since the snapshot is
    // passed over.
    for (const QString& service : *names) {
        if (kept->contains(service)) {
            const Socks& before = kept->value(service);
            // Setting a server switches the proxy on; the state line then says what it was.
            if (!before.server.isEmpty() && before.port > 0) {
                lines << line(QStringLiteral("-setsocksfirewallproxy"),
                              {service, before.server, QString::number(before.port)});
            }
            lines << line(QStringLiteral("-setsocksfirewallproxystate"),
                          {service, before.enabled ? QStringLiteral("on") : QStringLiteral("off")});
            continue;
        }
        // This service is not in the snapshot, so its former settings are unknown. It is switched
        // off only if it carries our address; a proxy set by someone else stays.
        const auto now = socksOf(service);
        if (!now) {
            // The remaining services are still restored, but the result will be false.
            ok = false;
        } else if (isOurs(*now)) {
            lines << line(QStringLiteral("-setsocksfirewallproxystate"),
                          {service, QStringLiteral("off")});
        }
    }
    // run() stands first because && would skip it once ok is false.
    return run(lines) && ok;
}

QString NetworkSetupProxy::currentServer() {
    const auto all = states();
    if (!all) return {};
    std::optional<Socks> named;
    for (const auto& [service, s] : *all) {
        if (!s || !s->enabled || s->server.isEmpty() || s->port <= 0) continue;
        // The first usable proxy is kept, except that a foreign one displaces ours: with A ours
        // and B and C foreign, B replaces A and C changes nothing.
        if (!named || (isOurs(*named) && !isOurs(*s))) named = s;
    }
    if (!named) return {};
    return QStringLiteral("http://%1:%2").arg(named->server).arg(named->port);
}
