#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/shell/tray_click_rule.h"
#include "ui/icons.h"

class HomeState;
class QAction;
class QMenu;
class QSystemTrayIcon;
class TrayHost;

// The tray icon, its tooltip and its menu, telling the connection as the home screen does: the
// picture and the tooltip follow the status and the selected line, and the menu holds the line,
// one entry that connects or disconnects through the home page's state, "Open the main panel"
// and "Exit". The menu and tooltip exist even where the desktop has no tray and stay current
// either way; the icon itself is made whenever a tray host is there, also one that comes later.
class Tray : public QObject {
    Q_OBJECT
  public:
    explicit Tray(QObject* parent = nullptr);
    ~Tray() override;

    // The home page's data, which the tray shows and connects through.
    void setHome(HomeState* home);

    // Starts following the tray host (Platform::trayHost()), making the icon while one is
    // there; says whether an icon is showing. Waits for the first frame: the host is looked
    // for then.
    bool ensureIcon();
    // Whether a tray host is there with the icon in it: a hidden window can come back by it.
    bool showing();
    QSystemTrayIcon* icon() const;

    QString toolTip() const;
    // What the icon shows now.
    Icons::TrayPicture picture() const;

    // Relabels the menu and the tooltip in the current language and the current status.
    void updateMenus();
    QMenu* menu() const;
    // The menu entry with the given key ("line", "connect", "main", "exit"), or nullptr.
    QAction* entry(const QString& key) const;

    // Says once per user, by a message from the icon, that a closed window leaves the program
    // in the tray; false when it has been said before or there is no icon to say it.
    bool tellHiddenOnce();

    // The icon's two button notifications; public so that they can be driven without a tray.
    void primaryPressed();
    void secondaryPressed();
    TrayClickRule& clickRule() { return m_rule; }

  signals:
    void showWindowRequested();
    // A tray host came or went, and with it the icon.
    void showingChanged(bool showing);

  private:
    void hostChanged(bool available);
    void makeIcon();
    void apply(const TrayClickRule::Action& action);
    void connectTapped();
    void labelMenu() const;
    void refresh();

    mutable std::unique_ptr<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_icon;
    QPointer<HomeState> m_home;
    TrayHost* m_host = nullptr;
    TrayClickRule m_rule;
};
