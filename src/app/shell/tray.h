#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/shell/tray_click_rule.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray icon with its tooltip and two-entry menu: "main" opens the main panel, "exit" fires
// ExitAppEvent. The menu and tooltip exist even where the desktop has no tray (the menu is made
// when first asked for, in the language of that moment) and stay current either way; the icon
// itself is only made where a tray can show it.
class Tray : public QObject {
    Q_OBJECT
  public:
    explicit Tray(QObject* parent = nullptr);
    ~Tray() override;

    // Makes and shows the icon when a tray is available and there is none yet; says whether
    // an icon is showing.
    bool ensureIcon();
    bool hasIcon() const;
    QSystemTrayIcon* icon() const;

    void setToolTip(const QString& text);
    QString toolTip() const { return m_toolTip; }

    // Relabels the menu in the current language.
    void updateMenus();
    QMenu* menu() const;
    // The menu entry with the given key ("main", "exit"), or nullptr.
    QAction* entry(const QString& key) const;

    // The icon's two button notifications; public so that they can be driven without a tray.
    void primaryPressed();
    void secondaryPressed();
    TrayClickRule& clickRule() { return m_rule; }

  signals:
    void showWindowRequested();

  private:
    void apply(const TrayClickRule::Action& action);
    void labelMenu() const;

    mutable std::unique_ptr<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_icon;
    QString m_toolTip;
    TrayClickRule m_rule;
};
