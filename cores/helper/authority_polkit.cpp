// Authorisation by polkit on the D-Bus sender: the active local session is allowed by the
// actions' defaults, the group netdev by the rules file, anyone else needs an administrator.
#include "authority.h"

namespace {

// Carries the continuation across the asynchronous call: authorize allocates it, checked runs and
// deletes it.
struct Pending {
    AuthorizeDone done;
};

// Runs done exactly once. A missing reply, such as a timeout or no polkit on the bus, counts as a
// refusal, and so does a reply that only sets challenge.
void checked(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    bool allowed = false;
    if (reply) {
        gboolean authorized = FALSE, challenge = FALSE;
        g_variant_get(reply, "((bb@a{ss}))", &authorized, &challenge, nullptr);
        allowed = authorized;
        g_variant_unref(reply);
    } else {
        g_printerr("vantiro-helper: polkit did not answer: %s\n", error->message);
        g_error_free(error);
    }
    pending->done(allowed);
    delete pending;
}

}  // namespace

// Returns at once; done runs later from the main loop, so whatever it captures must live until
// then. The uid goes unused because polkit identifies the subject by its bus name.
void authorize(GDBusConnection* bus, const std::string& sender, uid_t, const char* action,
               AuthorizeDone done) {
    GVariantBuilder subject;
    g_variant_builder_init(&subject, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&subject, "{sv}", "name", g_variant_new_string(sender.c_str()));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
    const guint32 allowUserInteraction = 1;
    // Interaction is allowed, so a user may be typing a password: hence the two-minute timeout.
    // g_variant_new consumes both builders, so neither is cleared here.
    g_dbus_connection_call(bus, "org.freedesktop.PolicyKit1",
                           "/org/freedesktop/PolicyKit1/Authority",
                           "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization",
                           g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &subject, action,
                                         &details, allowUserInteraction, ""),
                           G_VARIANT_TYPE("((bba{ss}))"), G_DBUS_CALL_FLAGS_NONE, 120000, nullptr,
                           checked, new Pending{std::move(done)});
}
