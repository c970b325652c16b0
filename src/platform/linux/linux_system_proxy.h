#pragma once

#include <QString>

class SystemProxy;

enum class LinuxProxyBackend { Gnome, Kde, None };

// Which desktop proxy setting to drive, from XDG_CURRENT_DESKTOP (a colon-separated list):
// - GNOME and the desktops built on its settings (Unity, Cinnamon, Budgie, ...) -> GNOME;
// - KDE -> kioslaverc, when a kwriteconfig tool exists;
// - any other desktop (Xfce, LXQt, MATE, window managers) -> GSettings when it is usable:
//   GIO's proxy resolver, libproxy and the GTK browsers read it there, so it is the closest
//   thing to a freedesktop default;
// - otherwise none.
LinuxProxyBackend chooseLinuxProxyBackend(const QString& currentDesktop, bool gsettingsUsable,
                                          bool kdeToolFound);

// Decides once from the running session and returns the matching implementation (owned by the
// caller). With no usable backend every operation yields false, noted once in the debug log.
SystemProxy* createLinuxSystemProxy();
