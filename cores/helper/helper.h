#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "engine.h"
#include "kill_switch.h"
#include "request.h"

// Where the helper finds what it runs and reads: fixed at build time, overridable only on the
// helper's own command line (which only root sets), never by a caller.
struct HelperOptions {
    std::string engine;
    std::string assets;
    std::string engineUser;
    std::string deployment;
    std::string stateDir;
};

// The com.vantiro.Helper1 object: one tunnel for one caller at a time, and the kill switch.
class Helper {
  public:
    explicit Helper(HelperOptions options);
    ~Helper();

    // Removes what an earlier helper left and restores a kill switch that is meant to hold.
    void recover();
    void exportOn(GDBusConnection* bus);
    // Brings the tunnel down and keeps the kill switch (the helper is ending).
    void shutDown();

  private:
    enum class Tunnel { Down, Starting, Up };

    static void onMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                         const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                         gpointer self);
    void connect(const std::string& sender, uid_t uid, const std::string& config,
                 GDBusMethodInvocation* inv);
    void disconnect(uid_t uid, GDBusMethodInvocation* inv);
    void setKillSwitch(bool armed, bool allowLan, GDBusMethodInvocation* inv);
    bool bringUp(const TunnelRequest& request, std::string& error);
    void bringDown();
    bool applyFirewall(bool armed, bool allowLan, const std::string& device, std::string& error);
    void engineOutput();
    void engineEnded();
    void ownerVanished();
    GVariant* state() const;
    void emitState();
    void saveState() const;

    HelperOptions options_;
    GDBusConnection* bus_ = nullptr;
    guint registration_ = 0;
    EngineUser engineUser_;
    bool engineUserKnown_ = false;

    Tunnel tunnel_ = Tunnel::Down;
    bool connecting_ = false;  // a Connect is waiting for its authorisation
    uid_t owner_ = 0;
    guint ownerWatch_ = 0;
    std::string device_;
    EngineProcess engine_;
    guint outputWatch_ = 0, childWatch_ = 0;
    std::string outputLine_;

    bool armed_ = false, allowLan_ = false;
    std::vector<std::string> api4_, api6_;
};
