// vantiro-helper: the system service that holds the network right for the tunnel. Started by
// D-Bus activation on the system bus; its whole API is com.vantiro.Helper1 (see helper.cpp).
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "helper.h"

#ifndef VANTIRO_HELPER_ENGINE
#define VANTIRO_HELPER_ENGINE "/usr/lib/vantiro/vantiro-tun"
#endif
#ifndef VANTIRO_HELPER_ASSETS
#define VANTIRO_HELPER_ASSETS "/usr/lib/vantiro"
#endif
#ifndef VANTIRO_HELPER_DEPLOYMENT
#define VANTIRO_HELPER_DEPLOYMENT "/etc/vantiro/deployment.json"
#endif

namespace {

// What the loop's callbacks share. It lives on main's stack and stays valid for as long as the
// loop runs; status becomes the exit code.
struct Run {
    Helper* helper;
    GMainLoop* loop;
    int status = 0;
};

int usage() {
    std::fprintf(stderr,
                 "usage: vantiro-helper [--engine PATH] [--assets DIR] [--engine-user NAME]\n"
                 "                      [--deployment FILE] [--state-dir DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    HelperOptions options{VANTIRO_HELPER_ENGINE, VANTIRO_HELPER_ASSETS, "_vantiro",
                          VANTIRO_HELPER_DEPLOYMENT, "/run/vantiro-helper"};
    // Options come in pairs of key and value, so a key without a value ends in the usage text.
    // When a key is repeated, the last value counts.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--engine")
            options.engine = value;
        else if (key == "--assets")
            options.assets = value;
        else if (key == "--engine-user")
            options.engineUser = value;
        else if (key == "--deployment")
            options.deployment = value;
        else if (key == "--state-dir")
            options.stateDir = value;
        else
            return usage();
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "vantiro-helper: must run as root (it is started by the system)\n");
        return 3;
    }
    // Writing to a child that has already closed its input then fails with EPIPE instead of ending
    // the helper; writeAll in net_setup.cpp relies on this.
    signal(SIGPIPE, SIG_IGN);

    Helper helper(options);
    // Runs before the bus is reached, so recovery has been attempted even when there is no system
    // bus and main returns 1.
    helper.recover();
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "vantiro-helper: no system bus: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    // GLib would otherwise end the process as soon as the shared bus connection closes. Now the
    // "closed" handler below quits the loop instead, and shutDown still runs.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // The object is exported before the name is requested, so a caller who sees the name on the
    // bus can already reach the object.
    helper.exportOn(bus);

    Run run{&helper, g_main_loop_new(nullptr, FALSE)};
    const auto quit = [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<Run*>(data)->loop);
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, &run);
    g_unix_signal_add(SIGINT, quit, &run);
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs for its
    // cast.
    g_signal_connect(bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, Run* r) {
                         g_main_loop_quit(r->loop);
                     }),
                     &run);
    // Without queueing, a name that already has an owner is refused at once. The lost handler then
    // runs, sets status 1 and quits the loop, so the process does not stay on without its name.
    g_bus_own_name_on_connection(
        bus, "com.vantiro.Helper", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* r = static_cast<Run*>(data);
            std::fprintf(stderr, "vantiro-helper: cannot own com.vantiro.Helper\n");
            r->status = 1;
            g_main_loop_quit(r->loop);
        },
        &run, nullptr);
    g_main_loop_run(run.loop);
    // The tunnel ends with the helper; a kill switch that is armed stays.
    helper.shutDown();
    g_main_loop_unref(run.loop);
    g_object_unref(bus);
    return run.status;
}
