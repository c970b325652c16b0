// The tunnel core "zrt -D DIR run -c stdin". It holds no right: it hands the configuration to the
// system's tunnel helper (vantiro-helper, com.vantiro.Helper on the system bus), prints
// "zrt: tunnel ready" once the helper says traffic flows, and on a terminate request asks the
// helper to bring the tunnel down. Exit statuses: 2 usage or configuration, 3 not allowed,
// 4 another tunnel is up, 5 the tunnel could not be set up, 6 the tunnel ended by itself,
// 7 the helper is not installed, 1 anything else.
// Run as root without a helper (development trees, tests) it runs the engine beside it instead.
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#ifndef VANTIRO_TUN_ENGINE_INSTALLED
#define VANTIRO_TUN_ENGINE_INSTALLED "/usr/lib/vantiro/vantiro-tun"
#endif

namespace {

enum Exit {
    Ok = 0,
    Other = 1,
    Usage = 2,
    NotAllowed = 3,
    Busy = 4,
    Failed = 5,
    Ended = 6,
    NoHelper = 7
};

constexpr const char* kName = "com.vantiro.Helper";
constexpr const char* kPath = "/com/vantiro/Helper";
constexpr const char* kInterface = "com.vantiro.Helper1";
constexpr size_t kMaxConfig = 256 * 1024;

struct Session {
    GDBusConnection* bus = nullptr;
    GMainLoop* loop = nullptr;
    bool ready = false;
    bool started = false;
    int status = Ok;
};

bool helperAvailable(GDBusConnection* bus) {
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        const bool hasOwner = std::strcmp(method, "NameHasOwner") == 0;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            hasOwner ? g_variant_new("(s)", kName) : nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        if (!reply) continue;
        bool found = false;
        if (hasOwner) {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            found = owned;
        } else {
            GVariantIter* names = nullptr;
            const gchar* name = nullptr;
            g_variant_get(reply, "(as)", &names);
            while (g_variant_iter_next(names, "&s", &name)) found = found || !strcmp(name, kName);
            g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        if (found) return true;
    }
    return false;
}

void finish(Session* s, int status) {
    s->status = status;
    g_main_loop_quit(s->loop);
}

// The helper's state: the ready line once traffic flows, the end once the tunnel is gone.
void onState(Session* s, GVariant* dict) {
    const gchar* tunnel = nullptr;
    guint32 owner = 0;
    if (!g_variant_lookup(dict, "tunnel", "&s", &tunnel)) return;
    g_variant_lookup(dict, "owner_uid", "u", &owner);
    const bool ours = owner == getuid();
    if (!s->ready && ours && std::strcmp(tunnel, "up") == 0) {
        s->ready = true;
        std::printf("zrt: tunnel ready\n");
        std::fflush(stdout);
    } else if (s->started && std::strcmp(tunnel, "down") == 0) {
        std::fprintf(stderr, "zrt: the tunnel ended\n");
        finish(s, Ended);
    }
}

int statusFor(const GError* error) {
    gchar* remote = g_dbus_error_get_remote_error(error);
    const std::string name = remote ? remote : "";
    g_free(remote);
    if (name == "com.vantiro.Helper.Error.NotAuthorized") return NotAllowed;
    if (name == "com.vantiro.Helper.Error.InvalidConfig") return Usage;
    if (name == "com.vantiro.Helper.Error.Busy") return Busy;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown") return NoHelper;
    return Failed;
}

void disconnect(Session* s) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(s->bus, kName, kPath, kInterface, "Disconnect", nullptr,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 15000, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) {
        std::fprintf(stderr, "zrt: the helper did not bring the tunnel down: %s\n", error->message);
        g_error_free(error);
    }
}

int runThroughHelper(GDBusConnection* bus) {
    std::string config;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        config.append(buf, n);
        if (config.size() > kMaxConfig + 1) {
            std::fprintf(stderr, "zrt: invalid configuration: larger than 256 KiB\n");
            return Usage;
        }
    }
    while (!config.empty() && (config.back() == '\n' || config.back() == '\r')) config.pop_back();

    Session s{bus, g_main_loop_new(nullptr, FALSE)};
    g_dbus_connection_signal_subscribe(
        bus, kName, kInterface, "StateChanged", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer data) {
            GVariant* dict = g_variant_get_child_value(params, 0);
            onState(static_cast<Session*>(data), dict);
            g_variant_unref(dict);
        },
        &s, nullptr);
    // The helper gone from the bus takes the tunnel with it.
    g_bus_watch_name_on_connection(
        bus, kName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* s = static_cast<Session*>(data);
            if (!s->started) return;
            std::fprintf(stderr, "zrt: the tunnel helper went away\n");
            finish(s, Ended);
        },
        &s, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(
            sig,
            [](gpointer data) -> gboolean {
                auto* s = static_cast<Session*>(data);
                disconnect(s);
                finish(s, Ok);
                return G_SOURCE_REMOVE;
            },
            &s);
    }
    // GLib watches no SIGQUIT: it takes the terminate path by becoming one.
    signal(SIGQUIT, [](int) { kill(getpid(), SIGTERM); });

    // Polkit may ask the user for a password: the call waits for that.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kName, kPath, kInterface, "Connect",
                                                  g_variant_new("(s)", config.c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 180000, nullptr, &error);
    config.assign(config.size(), '\0');
    if (!reply) {
        const int status = statusFor(error);
        g_dbus_error_strip_remote_error(error);
        std::fprintf(stderr, "zrt: %s\n", error->message);
        g_error_free(error);
        return status;
    }
    g_variant_unref(reply);
    s.started = true;
    // The tunnel may be up already: ask once, then follow the signals.
    if (GVariant* state = g_dbus_connection_call_sync(
            bus, kName, kPath, kInterface, "State", nullptr, G_VARIANT_TYPE("(a{sv})"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)) {
        GVariant* dict = g_variant_get_child_value(state, 0);
        onState(&s, dict);
        g_variant_unref(dict);
        g_variant_unref(state);
    }
    if (s.status == Ok) g_main_loop_run(s.loop);
    g_main_loop_unref(s.loop);
    return s.status;
}

// Root needs no helper: the engine beside this program (or the installed one) does it all.
int runEngineDirectly(char** argv) {
    const std::string self = argv[0];
    const auto slash = self.rfind('/');
    const std::string beside =
        (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/vantiro-tun";
    for (const std::string& engine : {std::string(VANTIRO_TUN_ENGINE_INSTALLED), beside}) {
        if (access(engine.c_str(), X_OK) == 0) {
            execv(engine.c_str(), argv);
        }
    }
    std::fprintf(stderr, "zrt: the tunnel engine (vantiro-tun) is not installed\n");
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || std::strcmp(argv[1], "-D") != 0 || argv[2][0] == '\0' ||
        std::strcmp(argv[3], "run") != 0 || std::strcmp(argv[4], "-c") != 0 ||
        std::strcmp(argv[5], "stdin") != 0) {
        std::fprintf(stderr, "usage: zrt -D DIR run -c stdin\n");
        return Usage;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus || !helperAvailable(bus)) {
        if (geteuid() == 0) return runEngineDirectly(argv);
        std::fprintf(stderr,
                     "zrt: the tunnel helper (vantiro-helper) is not installed; install Vantiro "
                     "VPN's package to use the tunnel\n");
        return NoHelper;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    const int status = runThroughHelper(bus);
    g_object_unref(bus);
    return status;
}
