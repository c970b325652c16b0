#include "platform/linux/gnome_system_proxy.h"

// GIO's headers use `signals` as a name; Qt defines it as a macro (Qt itself uses Q_SIGNALS).
#undef signals
#include <gio/gio.h>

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
