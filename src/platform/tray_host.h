#pragma once

#include <QObject>

// Whether the desktop has a tray host that shows the program's icon now, and word when that
// changes (a panel that starts after the program, or one that goes away). The close rule and
// the tray icon ask the same source, so a hidden window always has an icon to come back by.
// One implementation per OS; where every desktop has a tray it is always there.
class TrayHost : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual bool available() const = 0;

  signals:
    void availableChanged(bool available);
};

// The desktops whose tray is part of the system (Windows, macOS).
class FixedTrayHost final : public TrayHost {
  public:
    using TrayHost::TrayHost;
    bool available() const override { return true; }
};
