#include "app/shell/base.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/shell/authorization_alert.h"
#include "app/shell/desktop_notices.h"
#include "app/shell/first_frame_gate.h"
#include "app/shell/lazy_pages.h"
#include "app/shell/login_start.h"
#include "app/shell/sidebar_icons.h"
#include "app/shell/tray.h"
#include "base/debug_log.h"
#include "connection/utils.h"
#include "init/init.h"
#include "l10n/s.h"
#include "net/network.h"
#include "pages/about/about.h"
#include "pages/account/account.h"
#include "pages/devices/devices.h"
#include "pages/home/home.h"
#include "pages/home/home_state.h"
#include "pages/renewal/renewal.h"
#include "pages/setting/setting.h"
#include "ui/icons.h"
#include "widget/collapsible_sidebar/collapsible_sidebar.h"
#include "widget/collapsible_sidebar/collapsible_sidebar_state.h"

Base::Base(ConnectionController& controller, QWidget* parent)
    : Base(controller, Options{}, parent) {}

Base::Base(ConnectionController& controller, Options options, QWidget* parent)
    : QWidget(parent),
      m_controller(controller),
      m_options(std::move(options)),
      m_firstFrame(new FirstFrameGate(m_options.firstFrameFallbackMs, this)) {
    setObjectName(QStringLiteral("Base"));
    if (!m_options.endProgram) m_options.endProgram = [] { QCoreApplication::exit(0); };
    m_tray = new Tray(this);
    if (!m_options.trayShowing) m_options.trayShowing = [tray = m_tray] { return tray->showing(); };
    connect(m_tray, &Tray::showWindowRequested, this, &Base::showMainWindow);

    // Start-up runs on the first turn of the event loop; nothing here waits for it.
    if (m_options.runInit) QTimer::singleShot(0, this, &Base::startInit);

    // What draws nothing waits for the first frame: the pages behind the home page (their
    // start-up exchanges queue meanwhile), the window and tray icons (drawing the icon at every
    // size the desktop may ask for, and looking for a tray host), the held exchanges, and then
    // start-up's own steps (startInit).
    if (m_options.waitForFirstFrame) Network::holdExchanges();
    createPages();
    m_notices = new DesktopNotices(m_controller, m_homeState, this);
    m_tray->setHome(m_homeState);
    if (!m_options.waitForFirstFrame) m_pages->makeAll();
    m_firstFrame->whenOpen([this] {
        m_pages->makeAll();
        if (m_window) m_window->setWindowIcon(Icons::app());
        m_tray->ensureIcon();
        if (m_options.waitForFirstFrame) Network::releaseExchanges();
    });

    m_items = buildItems();
    m_sidebar = new CollapsibleSidebar(m_items, m_pages, this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sidebar);

    // Every way out of the program passes here, so a proxy this run switched on is switched
    // off and the core is ended before the process goes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_controller.shutdownNow(); });

    refreshSurroundings();
    hookWindow();
}

Base::~Base() {
    // Exchanges held for a frame that never came must not stay held for the next window.
    if (m_options.waitForFirstFrame && !m_firstFrame->isOpen()) Network::releaseExchanges();
}

void Base::createPages() {
    const auto home = [this]() -> QWidget* {
        Home* page = m_options.makeHome ? m_options.makeHome(m_controller) : new Home(m_controller);
        m_homeState = page->state();
        // As if the sidebar's entry were tapped, so that the selection box moves with it.
        connect(page, &Home::renewalRequested, this,
                [this] { m_sidebar->state()->tap(RenewalPage); });
        return page;
    };
    m_pages = new LazyPages({home, [] { return new Account; }, [] { return new Renewal; },
                             [] { return new Devices; }, [] { return new Setting; },
                             [] { return new About; }});
    m_pages->setObjectName(QStringLiteral("pageArea"));
    m_pages->page(HomePage);
    m_pages->showPage(m_selected);
}

CollapsibleItemList Base::buildItems() {
    const S s;
    const QStringList labels{s.Home(),    s.Account(), s.Renewal(),
                             s.Devices(), s.Setting(), s.About()};
    static const QList<CollapsibleIcon> icons = SidebarIcons::all();
    CollapsibleItemList items;
    for (int i = 0; i < PAGE_COUNT; ++i) {
        auto item = std::make_shared<CollapsibleItem>();
        item->text = labels[i];
        item->icon = icons.value(i);
        item->isSelected = i == m_selected;
        item->onPressed = [this, i] { select(i); };
        items << item;
    }
    return items;
}

QWidget* Base::page(int index) const {
    return m_pages->page(index);
}

QWidget* Base::currentPage() const {
    return m_pages->currentWidget();
}

void Base::select(int index) {
    if (index < 0 || index >= PAGE_COUNT) return;
    m_selected = index;
    m_pages->showPage(index);
}

void Base::refreshSurroundings() {
    const S s;
    if (m_sidebar) {
        m_items = buildItems();
        m_sidebar->setItems(m_items);
    }
    if (m_window) m_window->setWindowTitle(s.app_name());
    if (m_firstFrame->isOpen()) m_tray->ensureIcon();
    m_tray->updateMenus();
}

void Base::startInit() {
    Init::Hooks hooks;
    QPointer<Base> self(this);
    hooks.setMinimumSize = [self](int w, int h) {
        if (!self) return;
        self->m_minimumSize = QSize(w, h);
        if (self->m_window) self->m_window->setMinimumSize(self->m_minimumSize);
    };
    hooks.checkUpdate = m_options.checkUpdate;
    hooks.whenDone = [self] {
        if (self) self->startUpDone();
    };
    hooks.whenShown = [self](std::function<void()> steps) {
        if (self) self->m_firstFrame->whenOpen(std::move(steps));
    };
    AuthorizationAlert::install();
    Init::initialize(this, hooks);
    // A run that died may have left the kill switch blocking: the home page then says so.
    m_firstFrame->whenOpen([self] {
        if (self) self->m_controller.checkKillSwitchLeftBehind();
    });
}

void Base::startUpDone() {
    m_notices->start();
    if (m_homeState) LoginStart::connectIfWanted(*m_homeState);
}

void Base::startMinimized() {
    // After the first frame's work, whose last step makes the tray icon; with the window
    // hidden, that is when the gate gives up waiting for a frame.
    m_firstFrame->whenOpen([self = QPointer<Base>(this)] {
        if (!self || !self->m_window || self->m_window->isVisible()) return;
        if (self->m_options.trayShowing()) return;
        self->m_window->showMinimized();
        // At login the panel's tray often comes a little after the programs it hosts: once it
        // is there, the window goes to it, unless the user has opened it meanwhile.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(self->m_tray, &Tray::showingChanged, self->m_window,
                                 [window = self->m_window, once](bool there) {
                                     if (there && window->isMinimized()) window->hide();
                                     QObject::disconnect(*once);
                                 });
    });
}

void Base::hookWindow() {
    QWidget* w = window();
    if (w == m_window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = w;
    w->installEventFilter(this);
    m_firstFrame->watch(w);
    w->setWindowTitle(S().app_name());
    if (m_firstFrame->isOpen()) w->setWindowIcon(Icons::app());
    if (m_minimumSize.isValid()) w->setMinimumSize(m_minimumSize);
}

void Base::centreWindow() {
    if (!m_window) return;
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(area.center());
    m_window->move(frame.topLeft().x() < area.left() ? area.left() : frame.left(),
                   frame.top() < area.top() ? area.top() : frame.top());
}

void Base::showMainWindow() {
    if (!m_window) return;
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool Base::handleCloseRequest() {
    if (!Utils::islogin()) {
        VLOG() << "window closed while signed out; ending";
        // After the close has gone through, so the window is gone first.
        QTimer::singleShot(0, qApp, m_options.endProgram);
        return false;
    }
    // Signed in: the program keeps running. Without a tray to bring a hidden window back,
    // it stays in the task bar instead.
    if (m_options.trayShowing()) {
        m_window->hide();
        m_tray->tellHiddenOnce();
    } else {
        m_window->showMinimized();
    }
    return true;
}

bool Base::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        if (handleCloseRequest()) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool Base::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) hookWindow();
    return QWidget::event(event);
}

void Base::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refreshSurroundings();
    QWidget::changeEvent(event);
}

void Base::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    hookWindow();
    if (!m_centred && m_window && m_window->isVisible()) {
        m_centred = true;
        centreWindow();
    }
}
