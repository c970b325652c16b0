#pragma once

#include <QByteArray>
#include <QString>

#include "platform/platform.h"

// The XDG autostart entry: $XDG_CONFIG_HOME/autostart/com.vantiro.Vantiro.desktop (the app id,
// so the desktop shows it under the program's own name and icon), starting the program with
// --minimized.
class XdgAutostart final : public Autostart {
  public:
    // `program` is what the entry starts; by default runningProgram().
    explicit XdgAutostart(QString program = QString());

    bool isEnabled() const override;
    bool setEnabled(bool on) override;

    // In the user's configuration folder: $XDG_CONFIG_HOME, or ~/.config when that is unset or
    // not an absolute path (the XDG base directory rule).
    static QString entryPath();
    static QByteArray entryText(const QString& program);
    // `arg` as one argument of an Exec key, quoted where the Desktop Entry rules ask, and with
    // the key's own string escapes applied.
    static QString execArgument(const QString& arg);
    // The installed /usr/bin/vantiro when that is what runs, else the running executable.
    static QString runningProgram();

  private:
    QString m_program;
};
