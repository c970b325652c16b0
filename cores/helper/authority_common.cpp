/*
 * Asks the bus daemon, not the sender, for the uid behind a bus name. The call blocks for up to
 * five seconds, and any failure returns false with uid untouched.
 */
#include "authority.h"

bool senderUid(GDBusConnection* bus, const std::string& sender, uid_t& uid) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixUser", g_variant_new("(s)", sender.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return false;
    guint32 value = 0;
    g_variant_get(reply, "(u)", &value);
    g_variant_unref(reply);
    uid = value;
    return true;
}
