#include "app/shell/tray.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "event/app_config.h"
#include "event/events.h"
#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/theme.h"

Tray::Tray(QObject* parent) : QObject(parent) {}

QMenu* Tray::menu() const {
    if (m_menu) return m_menu.get();
    // Made when first needed (the icon is made after the first frame): its style sheet is
    // parsed then, not while the window is being built.
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_menu->setStyleSheet(customDarkTheme().menuStyleSheet());
    QAction* main = m_menu->addAction(QString());
    main->setObjectName(QStringLiteral("main"));
    main->setData(QStringLiteral("main"));
    connect(main, &QAction::triggered, this, &Tray::showWindowRequested);
    QAction* exit = m_menu->addAction(QString());
    exit->setObjectName(QStringLiteral("exit"));
    exit->setData(QStringLiteral("exit"));
    connect(exit, &QAction::triggered, this,
            [] { AppConfig::GLOBAL_EVENT_BUS().fire<ExitAppEvent>(); });
    labelMenu();
    return m_menu.get();
}

Tray::~Tray() {
    if (m_icon) m_icon->hide();
}

bool Tray::ensureIcon() {
    if (m_icon) return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    m_icon = new QSystemTrayIcon(Icons::app(), this);
    m_icon->setToolTip(m_toolTip);
    // A Linux tray host shows the exported menu itself; elsewhere the click rule pops it up.
    if (TrayClickRule::currentOs() == TrayClickRule::Os::Linux) m_icon->setContextMenu(menu());
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) primaryPressed();
                if (why == QSystemTrayIcon::Context) secondaryPressed();
            });
    m_icon->show();
    return true;
}

bool Tray::hasIcon() const {
    return m_icon && m_icon->isVisible();
}

QSystemTrayIcon* Tray::icon() const {
    return m_icon;
}

void Tray::setToolTip(const QString& text) {
    m_toolTip = text;
    if (m_icon) m_icon->setToolTip(text);
}

void Tray::updateMenus() {
    // A menu not made yet takes the current language when it is.
    if (m_menu) labelMenu();
}

void Tray::labelMenu() const {
    const S s;
    entry(QStringLiteral("main"))->setText(s.Open_the_main_panel());
    entry(QStringLiteral("exit"))->setText(s.exit());
}

QAction* Tray::entry(const QString& key) const {
    const auto actions = menu()->actions();
    for (QAction* a : actions) {
        if (a->data().toString() == key) return a;
    }
    return nullptr;
}

void Tray::primaryPressed() {
    apply(m_rule.press(TrayClickRule::Button::Primary, TrayClickRule::currentOs()));
}

void Tray::secondaryPressed() {
    apply(m_rule.press(TrayClickRule::Button::Secondary, TrayClickRule::currentOs()));
}

void Tray::apply(const TrayClickRule::Action& action) {
    if (action.showWindow) emit showWindowRequested();
    if (action.popUpMenu) {
        updateMenus();
        menu()->popup(QCursor::pos());
    }
}
