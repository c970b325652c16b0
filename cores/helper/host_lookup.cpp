// The API hosts' addresses for the kill switch. The helper serves every caller from one loop, so
// the lookups run together on GLib's resolver and are waited for on a context of their own, at
// most `timeoutMs`: a name server that never answers holds the others that long, not for the
// resolver's retries. Lookups still running then are cancelled.
#include <gio/gio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kill_switch.h"

namespace {

struct Lookups {
    int pending = 0;
    bool expired = false;
    std::vector<GList*> found;
};

struct Slot {
    Lookups* lookups;
    size_t index;
};

void done(GObject* resolver, GAsyncResult* result, gpointer data) {
    auto* slot = static_cast<Slot*>(data);
    slot->lookups->found[slot->index] =
        g_resolver_lookup_by_name_finish(G_RESOLVER(resolver), result, nullptr);
    --slot->lookups->pending;
    delete slot;
}

void add(std::vector<std::string>& list, gchar* address) {
    if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
    g_free(address);
}

}  // namespace

void resolveHosts(const std::vector<std::string>& hosts, std::vector<std::string>& v4,
                  std::vector<std::string>& v6, int timeoutMs) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GResolver* resolver = g_resolver_get_default();
    GCancellable* cancel = g_cancellable_new();
    Lookups lookups;
    lookups.found.assign(hosts.size(), nullptr);
    for (size_t i = 0; i < hosts.size(); ++i) {
        ++lookups.pending;
        g_resolver_lookup_by_name_async(resolver, hosts[i].c_str(), cancel, done,
                                        new Slot{&lookups, i});
    }
    GSource* timer = g_timeout_source_new(guint(timeoutMs));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            static_cast<Lookups*>(data)->expired = true;
            return G_SOURCE_REMOVE;
        },
        &lookups, nullptr);
    g_source_attach(timer, context);
    while (lookups.pending > 0 && !lookups.expired) g_main_context_iteration(context, TRUE);
    // Cancelled lookups answer at once; their answers still come through this context.
    g_cancellable_cancel(cancel);
    while (lookups.pending > 0) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);

    for (GList* list : lookups.found) {
        for (GList* a = list; a; a = a->next) {
            auto* address = G_INET_ADDRESS(a->data);
            if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4)
                add(v4, g_inet_address_to_string(address));
            else if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6)
                add(v6, g_inet_address_to_string(address));
        }
        g_resolver_free_addresses(list);
    }
    g_object_unref(cancel);
    g_object_unref(resolver);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}
