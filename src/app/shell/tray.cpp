/*
 * Shows the connection in a system tray icon, its tooltip and a menu, and turns clicks into calls
 * on the home state or into signals. Both signals of the home state lead to refresh(), which reads
 * the state afresh for the icon and the labels. The menu is built on first use and outlasts the
 * icons, which are deleted and made anew as tray hosts go and come. Presses on the icon pass
 * through the click rule, and apply() carries out its answer.
 */
#include "app/shell/tray.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"
#include "l10n/s.h"
#include "pages/home/home_state.h"
#include "platform/platform.h"
#include "platform/tray_host.h"
#include "ui/theme.h"

namespace {
QString statusText(ConnectionController::Status status) {
    const S s;
    switch (status) {
        case ConnectionController::Connected:
            return s.Connected();
        case ConnectionController::Connecting:
            return s.Connecting();
        case ConnectionController::Disconnecting:
            return s.Disconnecting();
        // Leaves the switch rather than returning, so a value outside the enum also gets a text.
        case ConnectionController::Disconnected:
            break;
    }
    return s.Disconnected();
}
}  // namespace

Tray::Tray(QObject* parent) : QObject(parent) {}

Tray::~Tray() {
    // The menu is a member and goes before the icon, a child that the QObject base deletes. Hiding
    // takes the icon off the tray while its menu still exists.
    if (m_icon) m_icon->hide();
}

void Tray::setHome(HomeState* home) {
    // Otherwise the former home would go on calling refresh(), and setting the same one twice
    // would double its connections.
    if (m_home) disconnect(m_home, nullptr, this, nullptr);
    m_home = home;
    if (home) {
        connect(home, &HomeState::changed, this, &Tray::refresh);
        connect(home, &HomeState::statusChanged, this, &Tray::refresh);
    }
    refresh();
}

QMenu* Tray::menu() const {
    if (m_menu) return m_menu.get();
    // Made when first needed (the icon is made after the first frame): its style sheet is
    // parsed then, not while the window is being built.
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_menu->setStyleSheet(customDarkTheme().menuStyleSheet());
    const auto add = [this](const char* key) {
        QAction* a = m_menu->addAction(QString());
        a->setObjectName(QLatin1String(key));
        a->setData(QLatin1String(key));
        return a;
    };
    // Only a label, naming the selected line, so it cannot be chosen.
    add("line")->setEnabled(false);
    connect(add("connect"), &QAction::triggered, this, &Tray::connectTapped);
    m_menu->addSeparator();
    connect(add("main"), &QAction::triggered, this, &Tray::showWindowRequested);
    connect(add("exit"), &QAction::triggered, this,
            [] { AppConfig::GLOBAL_EVENT_BUS().fire<ExitAppEvent>(); });
    // A sign-in or sign-out announces nothing here: the menu looks again as it opens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { labelMenu(); });
    // labelMenu() comes back into menu() through entry(); that call returns at once because m_menu
    // is already set.
    labelMenu();
    return m_menu.get();
}

bool Tray::ensureIcon() {
    // The host is looked up and connected to once. Later calls only report, and an icon for a host
    // that comes later is made by hostChanged().
    if (!m_host) {
        m_host = &Platform::trayHost();
        connect(m_host, &TrayHost::availableChanged, this, &Tray::hostChanged);
        if (m_host->available()) makeIcon();
    }
    return m_icon != nullptr;
}

bool Tray::showing() {
    // Must come first, as it sets the m_host used below.
    ensureIcon();
    return m_host->available() && m_icon;
}

void Tray::hostChanged(bool available) {
    // Made anew each time a host comes: Qt chooses between its D-Bus and X11 icons as an icon
    // is made, and the host that came may be of the other kind.
    delete m_icon;
    if (available) makeIcon();
    // Sent last, so that a receiver finds the new icon, or none, through icon(). The first icon,
    // made by ensureIcon(), is not announced.
    emit showingChanged(available);
}

void Tray::makeIcon() {
    m_icon = new QSystemTrayIcon(this);
    // A Linux tray host shows the exported menu itself; elsewhere the click rule pops it up.
    if (TrayClickRule::currentOs() == TrayClickRule::Os::Linux) m_icon->setContextMenu(menu());
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) primaryPressed();
                if (why == QSystemTrayIcon::Context) secondaryPressed();
            });
    // Sets the picture and tooltip before the icon shows, since Qt warns about showing one without
    // a picture. It works through m_icon, which is why that is assigned first.
    refresh();
    m_icon->show();
}

QSystemTrayIcon* Tray::icon() const {
    return m_icon;
}

Icons::TrayPicture Tray::picture() const {
    switch (m_home ? m_home->status() : ConnectionController::Disconnected) {
        case ConnectionController::Connected:
            return Icons::TrayPicture::Connected;
        // Both directions of change share one picture; without a home state the icon counts as
        // Disconnected.
        case ConnectionController::Connecting:
        case ConnectionController::Disconnecting:
            return Icons::TrayPicture::Changing;
        case ConnectionController::Disconnected:
            break;
    }
    return Icons::TrayPicture::Disconnected;
}

QString Tray::toolTip() const {
    const S s;
    QStringList parts{s.app_name()};
    if (m_home) {
        parts << statusText(m_home->status());
        // With a line "Oslo" the tooltip has three parts: program name, status, Oslo. Without a
        // selected line the last is left out, and without a home state only the name remains.
        if (m_home->selectedName()) parts << *m_home->selectedName();
    }
    return parts.join(QStringLiteral(" — "));
}

void Tray::refresh() {
    if (m_icon) {
        m_icon->setIcon(Icons::tray(picture()));
        m_icon->setToolTip(toolTip());
    }
    // The check matters: labelMenu() would build a missing menu through entry(), and so too early.
    if (m_menu) labelMenu();
}

void Tray::updateMenus() {
    // A menu not made yet takes the current language when it is.
    refresh();
}

void Tray::labelMenu() const {
    const S s;
    const auto status = m_home ? m_home->status() : ConnectionController::Disconnected;
    const bool hasLine = m_home && m_home->selectedName();
    // The keys used here must be ones that menu() adds, as entry() gives nullptr for others and
    // its result is used directly.
    entry(QStringLiteral("line"))->setText(hasLine ? *m_home->selectedName() : s.tray_no_line());
    // As the home screen's button: connect, disconnect, or nothing while a change is under way.
    QAction* connectEntry = entry(QStringLiteral("connect"));
    switch (status) {
        case ConnectionController::Disconnected:
            connectEntry->setText(s.tray_connect());
            // Connecting needs both a selected line and a sign-in; with either missing the entry
            // still reads as connect but is greyed out.
            connectEntry->setEnabled(hasLine && Utils::islogin());
            break;
        case ConnectionController::Connected:
            connectEntry->setText(s.kill_switch_disconnect());
            // Needs neither line nor sign-in, so a running connection can still be ended.
            connectEntry->setEnabled(true);
            break;
        case ConnectionController::Connecting:
        case ConnectionController::Disconnecting:
            connectEntry->setText(statusText(status));
            connectEntry->setEnabled(false);
            break;
    }
    entry(QStringLiteral("main"))->setText(s.Open_the_main_panel());
    entry(QStringLiteral("exit"))->setText(s.exit());
}

void Tray::connectTapped() {
    if (!m_home) return;
    // Status and sign-in are asked again, as they may have changed since the entry was labelled.
    // While a change is under way a tap does nothing.
    if (m_home->status() == ConnectionController::Disconnected) {
        if (Utils::islogin()) m_home->startVPN();
    } else if (m_home->status() == ConnectionController::Connected) {
        m_home->stopVPN();
    }
}

bool Tray::tellHiddenOnce() {
    auto& prefs = Preferences::instance();
    // Without an icon this returns before anything is stored, so the hint stays due for a later
    // call.
    if (!m_icon || prefs.getInt(PrefKeys::TRAY_HINT_SHOWN).value_or(0) == 1) return false;
    prefs.setInt(PrefKeys::TRAY_HINT_SHOWN, 1);
    const S s;
    m_icon->showMessage(s.app_name(), s.tray_hidden(), QSystemTrayIcon::Information, 8000);
    return true;
}

QAction* Tray::entry(const QString& key) const {
    const auto actions = menu()->actions();
    for (QAction* a : actions) {
        // Compares the key stored as the action's data, not its text, which changes with language
        // and status.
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

// An action with neither flag set, such as a secondary press on Linux, does nothing here.
void Tray::apply(const TrayClickRule::Action& action) {
    if (action.showWindow) emit showWindowRequested();
    if (action.popUpMenu) {
        updateMenus();
        menu()->popup(QCursor::pos());
    }
}
