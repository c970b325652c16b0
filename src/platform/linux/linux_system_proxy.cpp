/*
 * Chooses how to drive the desktop's proxy setting. createLinuxSystemProxy() gathers the desktop
 * name, whether GSettings writes would last and whether a KDE write tool exists;
 * chooseLinuxProxyBackend() decides from those arguments alone. A refusing implementation covers
 * the case where nothing fits, so the caller gets an object either way and needs no null check.
 */
#include "platform/linux/linux_system_proxy.h"

#include "base/debug_log.h"
#include "platform/linux/gio_library.h"
#include "platform/linux/gnome_system_proxy.h"
#include "platform/linux/kde_system_proxy.h"
#include "platform/platform.h"

namespace {

class NoDesktopSystemProxy final : public SystemProxy {
  public:
    explicit NoDesktopSystemProxy(QString desktop) : m_desktop(std::move(desktop)) {}
    bool isEnabled() override { return refuse(); }
    bool setEnabled(bool) override { return refuse(); }
    bool setServer(const QString&) override { return refuse(); }

  private:
    bool refuse() {
        // One flag serves all three operations, so repeated calls do not fill the log.
        if (!m_told) {
            m_told = true;
            VLOG() << "system proxy: no supported desktop proxy setting (XDG_CURRENT_DESKTOP="
                   << m_desktop << "), leaving it alone";
        }
        return false;
    }
    QString m_desktop;
    bool m_told = false;
};

// GSettings falls back to an in-memory store when no real backend (dconf) is installed: writes
// would succeed and reach nobody. Only an explicit GSETTINGS_BACKEND=memory is taken as meant.
bool gsettingsPersist() {
    if (qgetenv("GSETTINGS_BACKEND") == "memory") return true;
    const GioLibrary* g = GioLibrary::get();
    if (!g) return false;
    GSettingsBackend* backend = g->settings_backend_get_default();
    // Only a backend known to be the in-memory one is turned down; a null backend counts as
    // lasting.
    const bool memory =
        backend && qstrcmp(g->type_name(G_OBJECT_TYPE(backend)), "GMemorySettingsBackend") == 0;
    // The default backend comes with a reference of our own, given back once its type name has
    // been compared.
    if (backend) g->object_unref(backend);
    return !memory;
}

}  // namespace

LinuxProxyBackend chooseLinuxProxyBackend(const QString& currentDesktop, bool gsettingsUsable,
                                          bool kdeToolFound) {
    const QString desktop = currentDesktop.toUpper();
    // A substring match on the upper-cased list, so "ubuntu:GNOME" and "X-Cinnamon" both hit.
    for (const char* name : {"GNOME", "UNITY", "CINNAMON", "BUDGIE", "PANTHEON"}) {
        if (desktop.contains(QLatin1String(name))) {
            return gsettingsUsable ? LinuxProxyBackend::Gnome : LinuxProxyBackend::None;
        }
    }
    // KDE has to be a whole entry of the list. Without its tool the answer is None, even where
    // GSettings is usable.
    if (desktop.split(QLatin1Char(':')).contains(QLatin1String("KDE"))) {
        return kdeToolFound ? LinuxProxyBackend::Kde : LinuxProxyBackend::None;
    }
    return gsettingsUsable ? LinuxProxyBackend::Gnome : LinuxProxyBackend::None;
}

SystemProxy* createLinuxSystemProxy() {
    const QString desktop = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"));
    // Without the schema the backend is not looked up at all.
    const bool gsettings = GnomeSystemProxy::schemaInstalled() && gsettingsPersist();
    const bool kdeTool = !KdeSystemProxy::findWriteTool().isEmpty();
    switch (chooseLinuxProxyBackend(desktop, gsettings, kdeTool)) {
        case LinuxProxyBackend::Gnome:
            VLOG() << "system proxy: GSettings (org.gnome.system.proxy), desktop" << desktop;
            return new GnomeSystemProxy;
        case LinuxProxyBackend::Kde:
            VLOG() << "system proxy: KDE kioslaverc, desktop" << desktop;
            return new KdeSystemProxy;
        case LinuxProxyBackend::None:
            break;
    }
    return new NoDesktopSystemProxy(desktop);
}
