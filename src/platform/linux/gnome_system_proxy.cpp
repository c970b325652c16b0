#include "platform/linux/gnome_system_proxy.h"

// GIO's headers use `signals` as a name; Qt defines it as a macro (Qt itself uses Q_SIGNALS).
#undef signals
#include <gio/gio.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "util/debug_log.h"

namespace {

constexpr const char* kRoot = "org.gnome.system.proxy";
constexpr const char* kProtocols[] = {"http", "https", "ftp", "socks"};

// A GSettings object for an installed schema, or nullptr: g_settings_new() aborts the whole
// program on an unknown schema, so it is only reached after the lookup.
GSettings* openSchema(const QByteArray& id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id.constData(), TRUE);
    if (!schema) return nullptr;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    return settings;
}

struct SettingsRef {
    explicit SettingsRef(const QByteArray& id) : p(openSchema(id)) {}
    ~SettingsRef() {
        if (p) g_object_unref(p);
    }
    SettingsRef(const SettingsRef&) = delete;
    SettingsRef& operator=(const SettingsRef&) = delete;
    GSettings* p;
};

bool hasKey(GSettings* s, const char* key) {
    GSettingsSchema* schema = nullptr;
    g_object_get(s, "settings-schema", &schema, nullptr);
    const bool has = schema && g_settings_schema_has_key(schema, key);
    if (schema) g_settings_schema_unref(schema);
    return has;
}

}  // namespace

bool GnomeSystemProxy::schemaInstalled() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    for (const char* id :
         {"org.gnome.system.proxy", "org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
          "org.gnome.system.proxy.ftp", "org.gnome.system.proxy.socks"}) {
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
        if (!schema) return false;
        g_settings_schema_unref(schema);
    }
    return true;
}

bool GnomeSystemProxy::isEnabled() {
    SettingsRef root(kRoot);
    if (!root.p || !hasKey(root.p, "mode")) return false;
    gchar* mode = g_settings_get_string(root.p, "mode");
    const bool on = mode && qstrcmp(mode, "none") != 0;
    g_free(mode);
    return on;
}

bool GnomeSystemProxy::setEnabled(bool on) {
    SettingsRef root(kRoot);
    if (!root.p || !hasKey(root.p, "mode")) {
        VLOG() << "system proxy: GNOME proxy schema missing";
        return false;
    }
    const char* wanted = on ? "manual" : "none";
    bool ok = g_settings_set_string(root.p, "mode", wanted);
    // dconf writes asynchronously and, without a session bus, drops a write while set() has
    // already said yes: wait for it, then answer from what is really stored.
    g_settings_sync();
    gchar* stored = g_settings_get_string(root.p, "mode");
    ok = ok && stored && qstrcmp(stored, wanted) == 0;
    g_free(stored);
    if (!ok) VLOG() << "system proxy: GNOME proxy mode could not be set to" << wanted;
    return ok;
}

bool GnomeSystemProxy::setServer(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() ||
        url.port() <= 0) {
        VLOG() << "system proxy: not an http://host:port address";
        return false;
    }
    const QByteArray host = url.host().toUtf8();
    bool ok = true;
    for (const char* protocol : kProtocols) {
        SettingsRef s(QByteArray(kRoot) + '.' + protocol);
        if (!s.p || !hasKey(s.p, "host") || !hasKey(s.p, "port")) {
            ok = false;
            continue;
        }
        const bool socks = qstrcmp(protocol, "socks") == 0;
        ok = g_settings_set_string(s.p, "host", socks ? "" : host.constData()) && ok;
        ok = g_settings_set_int(s.p, "port", socks ? 0 : url.port()) && ok;
    }
    SettingsRef root(kRoot);
    if (root.p && hasKey(root.p, "use-same-proxy")) {
        ok = g_settings_set_boolean(root.p, "use-same-proxy", TRUE) && ok;
    }
    g_settings_sync();
    SettingsRef http(QByteArray(kRoot) + ".http");  // read back, as in setEnabled()
    if (http.p) {
        gchar* stored = g_settings_get_string(http.p, "host");
        ok = ok && stored && host == stored && g_settings_get_int(http.p, "port") == url.port();
        g_free(stored);
    }
    if (!ok) VLOG() << "system proxy: some GNOME proxy keys could not be written";
    return ok;
}

namespace {

// The keys that setEnabled() and setServer() write: "schema suffix/key".
QList<QPair<QByteArray, const char*>> changedKeys() {
    QList<QPair<QByteArray, const char*>> keys{{QByteArray(kRoot), "mode"},
                                               {QByteArray(kRoot), "use-same-proxy"}};
    for (const char* protocol : kProtocols) {
        const QByteArray schema = QByteArray(kRoot) + '.' + protocol;
        keys.append({schema, "host"});
        keys.append({schema, "port"});
    }
    return keys;
}

}  // namespace

QByteArray GnomeSystemProxy::snapshot() {
    QJsonObject copy;
    for (const auto& [schema, key] : changedKeys()) {
        SettingsRef s(schema);
        if (!s.p || !hasKey(s.p, key)) continue;
        // Only a value the user (or we) set is written back; a default stays a default.
        GVariant* value = g_settings_get_user_value(s.p, key);
        const QString name = QString::fromLatin1(schema + '/' + key);
        if (!value) {
            copy.insert(name, QJsonValue::Null);
            continue;
        }
        gchar* text = g_variant_print(value, TRUE);
        copy.insert(name, QString::fromUtf8(text));
        g_free(text);
        g_variant_unref(value);
    }
    if (copy.isEmpty()) return {};
    return QJsonDocument(copy).toJson(QJsonDocument::Compact);
}

bool GnomeSystemProxy::restore(const QByteArray& snapshot) {
    const QJsonObject copy = QJsonDocument::fromJson(snapshot).object();
    if (copy.isEmpty()) return false;
    bool ok = true;
    for (const auto& [schema, key] : changedKeys()) {
        const QString name = QString::fromLatin1(schema + '/' + key);
        if (!copy.contains(name)) continue;
        SettingsRef s(schema);
        if (!s.p || !hasKey(s.p, key)) {
            ok = false;
            continue;
        }
        const QJsonValue saved = copy.value(name);
        if (saved.isNull()) {
            g_settings_reset(s.p, key);
            continue;
        }
        // The key's own type, so a saved text can never write a value of another kind.
        GVariant* current = g_settings_get_value(s.p, key);
        const GVariantType* type = g_variant_get_type(current);
        const QByteArray text = saved.toString().toUtf8();
        GVariant* value = g_variant_parse(type, text.constData(), nullptr, nullptr, nullptr);
        g_variant_unref(current);
        if (!value) {
            ok = false;
            continue;
        }
        ok = g_settings_set_value(s.p, key, value) && ok;  // takes the floating reference
    }
    g_settings_sync();
    if (!ok) VLOG() << "system proxy: some GNOME proxy keys could not be put back";
    return ok;
}

QString GnomeSystemProxy::currentServer() {
    SettingsRef root(kRoot);
    SettingsRef http(QByteArray(kRoot) + ".http");
    if (!root.p || !http.p || !hasKey(root.p, "mode") || !hasKey(http.p, "host")) return {};
    gchar* mode = g_settings_get_string(root.p, "mode");
    const bool manual = mode && qstrcmp(mode, "manual") == 0;
    g_free(mode);
    if (!manual) return {};
    gchar* host = g_settings_get_string(http.p, "host");
    const QString h = QString::fromUtf8(host);
    g_free(host);
    const int port = g_settings_get_int(http.p, "port");
    if (h.isEmpty() || port <= 0) return {};
    return QStringLiteral("http://%1:%2").arg(h).arg(port);
}
