/*
 * Serves a D-Bus object that runs one tunnel around a child engine process and keeps the firewall
 * in step with it. Calls other than State go from onMethod through authorize, whose callback
 * continues into connect, disconnect or setKillSwitch. The tunnel moves from Down to Starting,
 * then to Up when the engine prints its ready line; a request, the engine's end, the owner's loss
 * and shutDown all end it through bringDown. Kill switch settings, API addresses and the device
 * name go to a state file, from which recover cleans up after an earlier process.
 */
#include "helper.h"

#include <glib-unix.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "authority.h"
#include "net_setup.h"
#include "request.h"

namespace {

constexpr const char* kInterface = "com.vantiro.Helper1";
constexpr const char* kErrNotAuthorized = "com.vantiro.Helper.Error.NotAuthorized";
constexpr const char* kErrInvalidConfig = "com.vantiro.Helper.Error.InvalidConfig";
constexpr const char* kErrBusy = "com.vantiro.Helper.Error.Busy";
constexpr const char* kErrFailed = "com.vantiro.Helper.Error.Failed";
constexpr const char* kActionConnect = "com.vantiro.helper.connect";
constexpr const char* kActionKillSwitch = "com.vantiro.helper.killswitch";
// engineOutput looks for this at the start of a line; if the engine's wording differs, the tunnel
// stays in Starting.
constexpr const char* kReadyLine = "zrt: tunnel ready";
// The helper answers every caller from one loop: arming waits at most this for the API hosts'
// addresses, whatever the name servers do.
constexpr int kResolveTimeoutMs = 2000;

// GDBus checks incoming arguments against these signatures before onMethod runs, so the format
// strings there must agree with them.
const char kIntrospection[] = R"(<node>
  <interface name="com.vantiro.Helper1">
    <method name="Connect"><arg type="s" name="config" direction="in"/></method>
    <method name="Disconnect"/>
    <method name="SetKillSwitch">
      <arg type="b" name="armed" direction="in"/>
      <arg type="b" name="allowLan" direction="in"/>
    </method>
    <method name="State"><arg type="a{sv}" name="state" direction="out"/></method>
    <signal name="StateChanged"><arg type="a{sv}" name="state"/></signal>
  </interface>
</node>)";

// Answering uses up the invocation, so a caller must return without touching inv again.
void fail(GDBusMethodInvocation* inv, const char* name, const std::string& message) {
    g_dbus_method_invocation_return_dbus_error(inv, name, message.c_str());
}

std::string statePath(const HelperOptions& o) {
    return o.stateDir + "/state.json";
}

}  // namespace

Helper::Helper(HelperOptions options) : options_(std::move(options)) {}

// Only withdraws the object, whose registration holds this pointer; taking the tunnel down is
// shutDown's work.
Helper::~Helper() {
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
}

void Helper::recover() {
    std::string error;
    mkdir(options_.stateDir.c_str(), 0700);
    // A failed lookup does not stop recovery, since the firewall must still be restored; bringUp
    // tries again.
    engineUserKnown_ = lookUpEngineUser(options_.engineUser, engineUser_, error);
    // What a helper that died left: rules, the table's routes and perhaps its device.
    nlohmann::json saved;
    if (std::ifstream in(statePath(options_)); in) {
        // Exceptions are off, so broken JSON gives a discarded value, replaced below by an empty
        // object. Flags then read as false and lists as empty, the same as with no file at all.
        saved = nlohmann::json::parse(in, nullptr, false);
        if (!saved.is_object()) saved = nlohmann::json::object();
    }
    net::tearDownRouting();
    // The name comes from a file, so its type and form are checked before a device is removed by
    // it.
    const auto device = saved.find("device");
    if (device != saved.end() && device->is_string() &&
        validDeviceName(device->get_ref<const std::string&>())) {
        net::removeDevice(device->get<std::string>());
    }
    const auto flag = [&](const char* key) {
        const auto it = saved.find(key);
        return it != saved.end() && it->is_boolean() && it->get<bool>();
    };
    const auto list = [&](const char* key) {
        std::vector<std::string> out;
        const auto it = saved.find(key);
        if (it == saved.end() || !it->is_array()) return out;
        for (const auto& a : *it) {
            if (a.is_string()) out.push_back(a.get<std::string>());
        }
        return out;
    };
    // Loaded before applyFirewall, which builds its plan from these members.
    api4_ = list("api4");
    api6_ = list("api6");
    if (!applyFirewall(flag("armed"), flag("allow_lan"), {}, error))
        g_printerr("vantiro-helper: cannot restore the kill switch: %s\n", error.c_str());
    // Writes the file again with an empty device, so the next start does not try to remove the
    // same one.
    saveState();
}

// Until this sets bus_, emitState does nothing. The object is registered with this as its data, so
// the Helper must outlive the registration.
void Helper::exportOn(GDBusConnection* bus) {
    bus_ = bus;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&Helper::onMethod, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        bus, "/com/vantiro/Helper", node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
}

void Helper::shutDown() {
    bringDown();
}

// Dispatches a call and leaves each invocation to be answered once, here or in a later callback.
// State needs no authorization; the other methods need a verified uid first.
void Helper::onMethod(GDBusConnection* bus, const gchar* senderName, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                      gpointer data) {
    auto* self = static_cast<Helper*>(data);
    const std::string sender = senderName ? senderName : "";
    const std::string name = method;
    if (name == "State") {
        g_dbus_method_invocation_return_value(inv, g_variant_new("(@a{sv})", self->state()));
        return;
    }
    uid_t uid = 0;
    if (!senderUid(bus, sender, uid)) {
        fail(inv, kErrNotAuthorized, "the caller's identity cannot be verified");
        return;
    }
    if (name == "Connect") {
        // While authorization is pending tunnel_ is still Down, so connecting_ covers that gap: a
        // second Connect arriving during the first one's password prompt gets Busy.
        if (self->connecting_ || self->tunnel_ != Tunnel::Down) {
            fail(inv, kErrBusy, "a tunnel is already up or being brought up");
            return;
        }
        const gchar* config = nullptr;
        g_variant_get(params, "(&s)", &config);
        self->connecting_ = true;
        // config only borrows from params, which may be gone when the callback runs, so the string
        // is copied into the capture.
        authorize(bus, sender, uid, kActionConnect,
                  [self, sender, uid, config = std::string(config), inv](bool allowed) {
                      // Cleared before the outcome is looked at, so a refusal does not block later
                      // attempts.
                      self->connecting_ = false;
                      if (!allowed) {
                          fail(inv, kErrNotAuthorized,
                               "you are not allowed to bring up the Vantiro VPN tunnel");
                          return;
                      }
                      self->connect(sender, uid, config, inv);
                  });
    } else if (name == "Disconnect") {
        // Uses the same action as Connect; whether the tunnel belongs to this caller is checked in
        // disconnect.
        authorize(bus, sender, uid, kActionConnect, [self, uid, inv](bool allowed) {
            if (!allowed) {
                fail(inv, kErrNotAuthorized,
                     "you are not allowed to bring down the Vantiro VPN tunnel");
                return;
            }
            self->disconnect(uid, inv);
        });
    } else if (name == "SetKillSwitch") {
        // The format b writes a gboolean, which is an int, so a C++ bool would be too small here.
        gboolean armed = FALSE, allowLan = FALSE;
        g_variant_get(params, "(bb)", &armed, &allowLan);
        authorize(bus, sender, uid, kActionKillSwitch, [self, armed, allowLan, inv](bool allowed) {
            if (!allowed) {
                fail(inv, kErrNotAuthorized, "you are not allowed to change the kill switch");
                return;
            }
            self->setKillSwitch(armed, allowLan, inv);
        });
    } else {
        fail(inv, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
    }
}

void Helper::connect(const std::string& sender, uid_t uid, const std::string& config,
                     GDBusMethodInvocation* inv) {
    if (tunnel_ != Tunnel::Down) {
        fail(inv, kErrBusy, "a tunnel is already up or being brought up");
        return;
    }
    // The caller may have gone while polkit was deciding: then nothing is made.
    uid_t again = 0;
    if (!senderUid(bus_, sender, again) || again != uid) {
        fail(inv, kErrFailed, "the caller went away");
        return;
    }
    TunnelRequest request;
    std::string error;
    if (!parseTunnelRequest(config, request, error)) {
        fail(inv, kErrInvalidConfig, "invalid configuration: " + error);
        return;
    }
    if (!bringUp(request, error)) {
        fail(inv, kErrFailed, error);
        return;
    }
    owner_ = uid;
    // GLib also calls the vanished handler when the name is already gone at this point, so a
    // caller that left during bringUp is still noticed.
    ownerWatch_ = g_bus_watch_name_on_connection(
        bus_, sender.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<Helper*>(self)->ownerVanished();
        },
        this, nullptr);
    // The reply comes while the tunnel is still Starting; the caller learns of Up from a later
    // StateChanged signal.
    g_dbus_method_invocation_return_value(inv, nullptr);
    emitState();
}

// Builds device, firewall, routes and engine in that order. Returns before the device exists have
// nothing to undo; each later failure goes through undo.
bool Helper::bringUp(const TunnelRequest& request, std::string& error) {
    if (!engineUserKnown_ && !lookUpEngineUser(options_.engineUser, engineUser_, error))
        return false;
    engineUserKnown_ = true;
    if (!engineTrusted(options_.engine, error)) return false;
    const int tun = net::createTun(request.device, engineUser_.uid, engineUser_.gid, error);
    if (tun < 0) return false;
    device_ = request.device;
    // Saved as soon as the device exists, so that if the helper dies from here on, recover knows
    // which one to remove.
    saveState();
    // Works after any of the steps below, and returns false so that a failing step can return its
    // result. The firewall message goes to ignored, which keeps the first failure in error for the
    // caller.
    const auto undo = [&] {
        close(tun);
        net::tearDownRouting();
        net::removeDevice(device_);
        device_.clear();
        std::string ignored;
        applyFirewall(armed_, allowLan_, {}, ignored);
        saveState();
        return false;
    };
    // The table comes first, so the device's DNS rule holds before any route points at it.
    if (!applyFirewall(armed_, allowLan_, device_, error)) return undo();
    if (!net::setUpRouting(device_, request.mtu, engineUser_.uid, error)) return undo();
    engine_ =
        startEngine(options_.engine, options_.assets, engineUser_, tun, request.config, error);
    if (engine_.pid < 0) return undo();
    // The engine holds the device now: it goes when the engine ends.
    close(tun);
    tunnel_ = Tunnel::Starting;
    outputLine_.clear();
    outputWatch_ = g_unix_fd_add(
        engine_.output, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer self) -> gboolean {
            // This may end in bringDown, which removes this very source; GLib then disregards the
            // returned value.
            static_cast<Helper*>(self)->engineOutput();
            return G_SOURCE_CONTINUE;
        },
        this);
    return true;
}

// Reads until the pipe is empty, which relies on startEngine having made the descriptor
// non-blocking; otherwise the last read would stall the main loop.
void Helper::engineOutput() {
    char buf[512];
    for (;;) {
        const ssize_t n = read(engine_.output, buf, sizeof buf);
        if (n > 0) {
            outputLine_.append(buf, size_t(n));
            size_t nl;
            // Lines may be split between reads: "zrt: tun" followed by "nel ready" and a newline
            // is joined in outputLine_ and matched once whole.
            while ((nl = outputLine_.find('\n')) != std::string::npos) {
                const std::string line = outputLine_.substr(0, nl);
                outputLine_.erase(0, nl + 1);
                // A prefix test, so text after the ready words does not matter. The Starting
                // condition keeps a repeated line from emitting the state again.
                if (tunnel_ == Tunnel::Starting && line.rfind(kReadyLine, 0) == 0) {
                    tunnel_ = Tunnel::Up;
                    emitState();
                }
            }
            // Only an unfinished line is left here; dropping it past 4096 bytes bounds the memory
            // used by output without newlines.
            if (outputLine_.size() > 4096) outputLine_.clear();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        engineEnded();  // end of output: the engine is gone
        // The descriptor is closed and engine_ reset by now, so the loop must not read again.
        return;
    }
}

void Helper::engineEnded() {
    g_printerr("vantiro-helper: the tunnel engine ended\n");
    bringDown();
    emitState();
}

// Ties the tunnel to its client's bus connection, so a client that crashes does not leave it
// running. An armed kill switch stays armed, as bringDown applies the rules again.
void Helper::ownerVanished() {
    g_printerr("vantiro-helper: the tunnel's owner left the bus\n");
    bringDown();
    emitState();
}

// Can be called in any state and more than once, as each handle is reset after its release. The
// watches go first, so the main loop does not poll a closed descriptor or report an owner for a
// tunnel already ending.
void Helper::bringDown() {
    if (outputWatch_) g_source_remove(outputWatch_);
    outputWatch_ = 0;
    if (ownerWatch_) g_bus_unwatch_name(ownerWatch_);
    ownerWatch_ = 0;
    if (engine_.output >= 0) close(engine_.output);
    // May hold up the main loop for the engine's grace period; with no engine the pid is -1 and it
    // returns at once.
    stopEngine(engine_.pid);
    engine_ = {};
    // With no tunnel there is nothing to change in the routes, firewall or state file.
    if (tunnel_ == Tunnel::Down && device_.empty()) return;
    net::tearDownRouting();
    if (!device_.empty()) net::removeDevice(device_);
    device_.clear();
    tunnel_ = Tunnel::Down;
    owner_ = 0;
    std::string error;
    // The empty device drops the tunnel from the plan, while armed_ and allowLan_ keep the user's
    // choice.
    if (!applyFirewall(armed_, allowLan_, {}, error))
        g_printerr("vantiro-helper: cannot update the firewall: %s\n", error.c_str());
    saveState();
}

void Helper::disconnect(uid_t uid, GDBusMethodInvocation* inv) {
    // Only the uid that connected, or root, may end a running tunnel. With the tunnel down, an
    // authorized caller gets a plain success.
    if (tunnel_ != Tunnel::Down && uid != owner_ && uid != 0) {
        fail(inv, kErrNotAuthorized, "the tunnel belongs to another user");
        return;
    }
    bringDown();
    g_dbus_method_invocation_return_value(inv, nullptr);
    emitState();
}

// Arming refreshes the API addresses first; disarming needs no lookup. The reply and signal are
// sent only after the new rules are in force and saved.
void Helper::setKillSwitch(bool armed, bool allowLan, GDBusMethodInvocation* inv) {
    std::string error;
    if (armed) {
        // The hosts come from the installed settings only, resolved now while the previous
        // table still decides what leaves; a failed lookup keeps the addresses known before.
        const auto hosts = readApiHosts(options_.deployment, error);
        if (hosts.empty()) g_printerr("vantiro-helper: %s\n", error.c_str());
        std::vector<std::string> v4, v6;
        resolveHosts(hosts, v4, v6, kResolveTimeoutMs);
        // Both lists are replaced together: a lookup that finds two IPv4 addresses and no IPv6 one
        // leaves api6_ empty rather than mixing old and new results.
        if (!v4.empty() || !v6.empty()) {
            api4_ = std::move(v4);
            api6_ = std::move(v6);
        }
    }
    // Passing device_ keeps a running tunnel in the new rules.
    if (!applyFirewall(armed, allowLan, device_, error)) {
        fail(inv, kErrFailed, "cannot set the kill switch: " + error);
        return;
    }
    saveState();
    g_dbus_method_invocation_return_value(inv, nullptr);
    emitState();
}

// Replaces the rules according to the arguments and the stored addresses. armed_ and allowLan_
// change only on success, so state, undo and bringDown work from the last settings that were
// applied.
bool Helper::applyFirewall(bool armed, bool allowLan, const std::string& device,
                           std::string& error) {
    FirewallPlan plan;
    plan.armed = armed;
    plan.allowLan = allowLan;
    plan.device = device;
    plan.engineUid = engineUserKnown_ ? engineUser_.uid : 0;
    plan.api4 = api4_;
    plan.api6 = api6_;
    // Without the engine user there is no engine traffic to let out; root's must not be.
    if (!engineUserKnown_) plan.engineUid = uid_t(-2);
    if (!net::applyFirewall(firewallScript(plan), error)) return false;
    armed_ = armed;
    allowLan_ = allowLan;
    return true;
}

// Returns a floating variant, which the callers' g_variant_new takes over. An owner_uid of 0 means
// either root or no tunnel, so it must be read along with the tunnel entry.
GVariant* Helper::state() const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    const char* tunnel = tunnel_ == Tunnel::Up         ? "up"
                         : tunnel_ == Tunnel::Starting ? "starting"
                                                       : "down";
    g_variant_builder_add(&b, "{sv}", "tunnel", g_variant_new_string(tunnel));
    g_variant_builder_add(&b, "{sv}", "kill_switch",
                          g_variant_new_string(armed_ ? "armed" : "off"));
    g_variant_builder_add(&b, "{sv}", "allow_lan", g_variant_new_boolean(allowLan_));
    g_variant_builder_add(&b, "{sv}", "owner_uid", g_variant_new_uint32(owner_));
    return g_variant_builder_end(&b);
}

void Helper::emitState() {
    if (!bus_) return;
    g_dbus_connection_emit_signal(bus_, nullptr, "/com/vantiro/Helper", kInterface, "StateChanged",
                                  g_variant_new("(@a{sv})", state()), nullptr);
}

// Writes a neighbouring file and renames it over the old one, so a reader finds either the
// previous state or the new one, not a half-written file.
void Helper::saveState() const {
    nlohmann::json s{{"armed", armed_},
                     {"allow_lan", allowLan_},
                     {"api4", api4_},
                     {"api6", api6_},
                     {"device", device_}};
    const std::string path = statePath(options_), tmp = path + ".new";
    {
        // The inner block closes the stream, and so flushes it, before the rename. A failed open
        // or write returns early and leaves the previous file in place.
        std::ofstream out(tmp, std::ios::trunc);
        out << s.dump() << "\n";
        if (!out) return;
    }
    std::rename(tmp.c_str(), path.c_str());
}
