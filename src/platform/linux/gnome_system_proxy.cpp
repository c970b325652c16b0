#include "platform/linux/gnome_system_proxy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "base/debug_log.h"
#include "platform/linux/gio_library.h"

namespace {

constexpr const char* kRoot = "org.gnome.system.proxy";
constexpr const char* kProtocols[] = {"http", "https", "ftp", "socks"};

// A GSettings object for an installed schema, or nullptr: g_settings_new() aborts the whole
// program on an unknown schema, so it is only reached after the lookup.
GSettings* openSchema(const GioLibrary* g, const QByteArray& id) {
    if (!g) return nullptr;
    GSettingsSchemaSource* source = g->settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema = g->settings_schema_source_lookup(source, id.constData(), TRUE);
    if (!schema) return nullptr;
    GSettings* settings = g->settings_new_full(schema, nullptr, nullptr);
    // The GSettings object keeps its own reference to the schema, so the one from the lookup is
    // released here.
    g->settings_schema_unref(schema);
    return settings;
}

// Owns one GSettings object for the length of a scope. `g` must stay declared before `p`: members
// are initialised in declaration order, and openSchema() is given `g`. `p` is null when the
// library or the schema is absent, so callers test it before use.
struct SettingsRef {
    explicit SettingsRef(const QByteArray& id) : g(GioLibrary::get()), p(openSchema(g, id)) {}
    ~SettingsRef() {
        if (p) g->object_unref(p);
    }
    SettingsRef(const SettingsRef&) = delete;
    SettingsRef& operator=(const SettingsRef&) = delete;
    const GioLibrary* g;
    GSettings* p;
};

// GSettings aborts the program when asked for a key its schema lacks, which an older or altered
// schema may do; ask here first. `ref.p` must not be null, as it is used unchecked. The property
// read hands out a new reference to the schema, hence the unref.
bool hasKey(const SettingsRef& ref, const char* key) {
    const GioLibrary* g = ref.g;
    GSettings* s = ref.p;
    GSettingsSchema* schema = nullptr;
    g->object_get(s, "settings-schema", &schema, nullptr);
    const bool has = schema && g->settings_schema_has_key(schema, key);
    if (schema) g->settings_schema_unref(schema);
    return has;
}

}  // namespace

bool GnomeSystemProxy::schemaInstalled() {
    const GioLibrary* g = GioLibrary::get();
    if (!g) return false;
    GSettingsSchemaSource* source = g->settings_schema_source_get_default();
    if (!source) return false;
    // All five are needed, because the root holds the mode while each protocol has its host and
    // port in a child schema.
    for (const char* id :
         {"org.gnome.system.proxy", "org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
          "org.gnome.system.proxy.ftp", "org.gnome.system.proxy.socks"}) {
        GSettingsSchema* schema = g->settings_schema_source_lookup(source, id, TRUE);
        if (!schema) return false;
        g->settings_schema_unref(schema);
    }
    return true;
}

bool GnomeSystemProxy::isEnabled() {
    const GioLibrary* g = GioLibrary::get();
    if (!g) return false;
    SettingsRef root(kRoot);
    if (!root.p || !hasKey(root, "mode")) return false;
    gchar* mode = g->settings_get_string(root.p, "mode");
    // Anything but "none" counts as enabled, so "auto" (a configuration script) gives true here
    // although currentServer() then returns an empty string.
    const bool on = mode && qstrcmp(mode, "none") != 0;
    g->free(mode);
    return on;
}

bool GnomeSystemProxy::setEnabled(bool on) {
    const GioLibrary* g = GioLibrary::get();
    if (!g) return false;
    SettingsRef root(kRoot);
    if (!root.p || !hasKey(root, "mode")) {
        VLOG() << "system proxy: GNOME proxy schema missing";
        return false;
    }
    const char* wanted = on ? "manual" : "none";
    bool ok = g->settings_set_string(root.p, "mode", wanted);
    // dconf writes asynchronously and, without a session bus, drops a write while set() has
    // already said yes: wait for it, then answer from what is really stored.
    g->settings_sync();
    gchar* stored = g->settings_get_string(root.p, "mode");
    // Success needs both an accepted write and the wanted text on reading back; a locked key, for
    // example, keeps its old value and gives false.
    ok = ok && stored && qstrcmp(stored, wanted) == 0;
    g->free(stored);
    if (!ok) VLOG() << "system proxy: GNOME proxy mode could not be set to" << wanted;
    return ok;
}

bool GnomeSystemProxy::setServer(const QString& address) {
    const GioLibrary* g = GioLibrary::get();
    if (!g) return false;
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
        if (!s.p || !hasKey(s, "host") || !hasKey(s, "port")) {
            // One missing schema makes the result false, but the other protocols are still
            // written.
            ok = false;
            continue;
        }
        const bool socks = qstrcmp(protocol, "socks") == 0;
        // The call stands before `&& ok` on purpose: the other way round, the first failure would
        // short-circuit and skip the writes after it.
        ok = g->settings_set_string(s.p, "host", socks ? "" : host.constData()) && ok;
        ok = g->settings_set_int(s.p, "port", socks ? 0 : url.port()) && ok;
    }
    SettingsRef root(kRoot);
    // This key is optional: where the schema lacks it, the result is not affected. The mode is
    // left alone here; switching the proxy on is up to setEnabled().
    if (root.p && hasKey(root, "use-same-proxy")) {
        ok = g->settings_set_boolean(root.p, "use-same-proxy", TRUE) && ok;
    }
    g->settings_sync();
    SettingsRef http(QByteArray(kRoot) + ".http");  // read back, as in setEnabled()
    if (http.p) {
        gchar* stored = g->settings_get_string(http.p, "host");
        ok = ok && stored && host == stored && g->settings_get_int(http.p, "port") == url.port();
        g->free(stored);
    }
    if (!ok) VLOG() << "system proxy: some GNOME proxy keys could not be written";
    return ok;
}

namespace {

// The keys that setEnabled() and setServer() write: "schema suffix/key".
QList<QPair<QByteArray, const char*>> changedKeys() {
    // Ten keys in all: two in the root and a host and port for each of four protocols. A key newly
    // written by setEnabled() or setServer() must be added here too, or restore() will not bring
    // it back.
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
    const GioLibrary* g = GioLibrary::get();
    if (!g) return {};
    QJsonObject copy;
    for (const auto& [schema, key] : changedKeys()) {
        SettingsRef s(schema);
        // A key that is not installed is left out of the copy, which restore() skips; that differs
        // from a null entry, which stands for a key without a user value.
        if (!s.p || !hasKey(s, key)) continue;
        // Only a value the user (or we) set is written back; a default stays a default.
        GVariant* value = g->settings_get_user_value(s.p, key);
        const QString name = QString::fromLatin1(schema + '/' + key);
        if (!value) {
            copy.insert(name, QJsonValue::Null);
            continue;
        }
        // GVariant text keeps the type visible: the mode manual is saved as 'manual' with its
        // quotes, port 8080 as plain 8080. restore() parses the same form.
        gchar* text = g->variant_print(value, TRUE);
        copy.insert(name, QString::fromUtf8(text));
        g->free(text);
        g->variant_unref(value);
    }
    if (copy.isEmpty()) return {};
    return QJsonDocument(copy).toJson(QJsonDocument::Compact);
}

bool GnomeSystemProxy::restore(const QByteArray& snapshot) {
    const GioLibrary* g = GioLibrary::get();
    if (!g) return false;
    const QJsonObject copy = QJsonDocument::fromJson(snapshot).object();
    // Malformed JSON also ends up as an empty object, so it is refused here before any key is
    // changed.
    if (copy.isEmpty()) return false;
    bool ok = true;
    for (const auto& [schema, key] : changedKeys()) {
        const QString name = QString::fromLatin1(schema + '/' + key);
        if (!copy.contains(name)) continue;
        SettingsRef s(schema);
        if (!s.p || !hasKey(s, key)) {
            ok = false;
            continue;
        }
        const QJsonValue saved = copy.value(name);
        if (saved.isNull()) {
            // Resetting drops the user's value, so the key follows the schema default again
            // instead of being pinned to a copy of it.
            g->settings_reset(s.p, key);
            continue;
        }
        // The key's own type, so a saved text can never write a value of another kind.
        GVariant* current = g->settings_get_value(s.p, key);
        // The type belongs to `current`, so `current` may be released only after the parse has
        // used it.
        const GVariantType* type = g->variant_get_type(current);
        const QByteArray text = saved.toString().toUtf8();
        GVariant* value = g->variant_parse(type, text.constData(), nullptr, nullptr, nullptr);
        g->variant_unref(current);
        // Text that does not fit the key's type, such as 'abc' for a port, is skipped and the
        // remaining keys are still restored.
        if (!value) {
            ok = false;
            continue;
        }
        ok = g->settings_set_value(s.p, key, value) && ok;  // takes the floating reference
    }
    g->settings_sync();
    if (!ok) VLOG() << "system proxy: some GNOME proxy keys could not be put back";
    return ok;
}

QString GnomeSystemProxy::currentServer() {
    const GioLibrary* g = GioLibrary::get();
    if (!g) return {};
    SettingsRef root(kRoot);
    SettingsRef http(QByteArray(kRoot) + ".http");
    if (!root.p || !http.p || !hasKey(root, "mode") || !hasKey(http, "host")) return {};
    gchar* mode = g->settings_get_string(root.p, "mode");
    const bool manual = mode && qstrcmp(mode, "manual") == 0;
    g->free(mode);
    // A host can remain stored while the mode is "none" or "auto"; it is reported only when it is
    // in force.
    if (!manual) return {};
    gchar* host = g->settings_get_string(http.p, "host");
    const QString h = QString::fromUtf8(host);
    g->free(host);
    const int port = g->settings_get_int(http.p, "port");
    if (h.isEmpty() || port <= 0) return {};
    return QStringLiteral("http://%1:%2").arg(h).arg(port);
}
