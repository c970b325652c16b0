#include "platform/networksetup_proxy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "base/shell_words.h"
#include "base/debug_log.h"

const QString NetworkSetupProxy::TOOL = QStringLiteral("/usr/sbin/networksetup");

NetworkSetupProxy::NetworkSetupProxy(ShellRunner& runner) : m_runner(runner) {}

QString NetworkSetupProxy::line(const QString& option, const QStringList& args) const {
    return ShellWords::join(QStringList{TOOL, option} + args);
}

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
        const qsizetype colon = l.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        const QString key = l.left(colon).trimmed();
        const QString value = l.mid(colon + 1).trimmed();
        if (key == QLatin1String("Enabled")) {
            s.enabled = value == QLatin1String("Yes");
            sawEnabled = true;
        } else if (key == QLatin1String("Server")) {
            s.server = value;
        } else if (key == QLatin1String("Port")) {
            s.port = value.toInt();
        }
    }
    if (!sawEnabled) return std::nullopt;
    return s;
}

std::optional<QStringList> NetworkSetupProxy::services() {
    const QList<ShellResult> r =
        m_runner.runNow({line(QStringLiteral("-listallnetworkservices"), {})});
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

bool NetworkSetupProxy::isEnabled() {
    const auto names = services();
    if (!names) return false;
    for (const QString& service : *names) {
        const auto s = socksOf(service);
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
    const auto names = services();
    if (!names) return false;
    const QString port = QString::number(m_port);
    QStringList lines;
    bool ok = true;
    if (on) {
        if (!m_backup) {
            QMap<QString, Socks> kept;
            for (const QString& service : *names) {
                const auto s = socksOf(service);
                if (!s) return false;  // changing what could not be kept would lose it
                kept.insert(service, *s);
            }
            m_backup = kept;
        }
        for (const QString& service : *names) {
            lines << line(QStringLiteral("-setsocksfirewallproxy"), {service, m_host, port})
                  << line(QStringLiteral("-setsocksfirewallproxystate"),
                          {service, QStringLiteral("on")});
        }
        return run(lines);
    }
    for (const QString& service : *names) {
        if (m_backup && m_backup->contains(service)) {
            const Socks& before = m_backup->value(service);
            // Setting a server switches the proxy on; the state line then says what it was.
            if (!before.server.isEmpty() && before.port > 0) {
                lines << line(QStringLiteral("-setsocksfirewallproxy"),
                              {service, before.server, QString::number(before.port)});
            }
            lines << line(QStringLiteral("-setsocksfirewallproxystate"),
                          {service, before.enabled ? QStringLiteral("on") : QStringLiteral("off")});
            continue;
        }
        const auto now = socksOf(service);
        if (!now) {
            ok = false;
            continue;
        }
        if (now->enabled && now->server == m_host && now->port == m_port) {
            lines << line(QStringLiteral("-setsocksfirewallproxystate"),
                          {service, QStringLiteral("off")});
        }
    }
    ok = run(lines) && ok;
    if (ok) m_backup.reset();
    return ok;
}

QByteArray NetworkSetupProxy::snapshot() const {
    if (!m_backup) return {};
    QJsonArray services;
    for (auto it = m_backup->cbegin(); it != m_backup->cend(); ++it) {
        services.append(QJsonObject{{QStringLiteral("service"), it.key()},
                                    {QStringLiteral("enabled"), it->enabled},
                                    {QStringLiteral("server"), it->server},
                                    {QStringLiteral("port"), it->port}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("socks"), services}})
        .toJson(QJsonDocument::Compact);
}

bool NetworkSetupProxy::restore(const QByteArray& snapshot) {
    const QJsonDocument doc = QJsonDocument::fromJson(snapshot);
    if (!doc.isObject() || !doc.object().value(QStringLiteral("socks")).isArray()) return false;
    QMap<QString, Socks> kept;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("socks")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString service = o.value(QStringLiteral("service")).toString();
        if (service.isEmpty() || !o.value(QStringLiteral("enabled")).isBool()) return false;
        kept.insert(service, Socks{o.value(QStringLiteral("enabled")).toBool(),
                                   o.value(QStringLiteral("server")).toString(),
                                   o.value(QStringLiteral("port")).toInt()});
    }
    m_backup = kept;
    return setEnabled(false);
}
