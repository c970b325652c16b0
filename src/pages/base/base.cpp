#include "pages/base/base.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "http/network.h"
#include "init/init.h"
#include "l10n/s.h"
#include "pages/about/about.h"
#include "pages/account/account.h"
#include "pages/base/authorization_alert.h"
#include "pages/base/frame_icons.h"
#include "pages/base/tray.h"
#include "pages/devices/devices.h"
#include "pages/home/home.h"
#include "pages/home/home_state.h"
#include "pages/renewal/renewal.h"
#include "pages/setting/setting.h"
#include "util/debug_log.h"
#include "util/utils.h"
#include "widget/collapsible_sidebar/collapsible_sidebar.h"
#include "widget/icons.h"

Base::Base(QWidget* parent) : Base(Options{}, parent) {}

Base::Base(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("Base"));
    if (!m_options.endProgram) m_options.endProgram = [] { QCoreApplication::exit(0); };
    m_tray = new Tray(this);
    if (!m_options.trayShowing) m_options.trayShowing = [tray = m_tray] { return tray->hasIcon(); };
    connect(m_tray, &Tray::showWindowRequested, this, &Base::showMainWindow);

    // Start-up runs on the first turn of the event loop; nothing here waits for it.
    if (m_options.runInit) QTimer::singleShot(0, this, &Base::startInit);
    if (m_options.holdExchangesUntilShown) {
        Network::holdExchanges();
        QTimer::singleShot(m_options.firstFrameFallbackMs, this, &Base::afterFirstFrame);
    }

    createPages();
    m_items = buildItems();
    m_sidebar = new CollapsibleSidebar(m_items, m_pages, this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sidebar);

    // Every way out of the program passes here, so a proxy this run switched on is switched
    // off and the core is ended before the process goes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_homeState) m_homeState->shutdownNow();
    });

    refreshSurroundings();
    hookWindow();
}

Base::~Base() {
    // Exchanges held for a frame that never came must not stay held for the next window.
    if (m_options.holdExchangesUntilShown && !m_firstFrameDone) Network::releaseExchanges();
}

void Base::createPages() {
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("pageArea"));
    // The home page holds the run's one connection controller.
    Home* home = m_options.makeHome ? m_options.makeHome() : new Home;
    m_homeState = home->state();
    m_pages->addWidget(home);
    for (int i = 1; i < PAGE_COUNT; ++i) m_pages->addWidget(new QWidget);
    m_hiddenPagesPending = true;
    if (!m_options.hiddenPagesAfterFirstFrame) ensureHiddenPages();
    m_pages->setCurrentIndex(m_selected);
}

void Base::ensureHiddenPages() const {
    if (!m_hiddenPagesPending) return;
    m_hiddenPagesPending = false;
    while (m_pages->count() > 1) {
        QWidget* standIn = m_pages->widget(m_pages->count() - 1);
        m_pages->removeWidget(standIn);
        delete standIn;
    }
    const QList<QWidget*> pages{new Account, new Renewal, new Devices, new Setting, new About};
    for (QWidget* p : pages) m_pages->addWidget(p);
}

CollapsibleItemList Base::buildItems() {
    const S s;
    const QStringList labels{s.Home(),    s.Account(), s.Renewal(),
                             s.Devices(), s.Setting(), s.About()};
    static const QList<CollapsibleIcon> icons = FrameIcons::sidebarIcons();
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
    if (index != HomePage) ensureHiddenPages();
    return m_pages->widget(index);
}

QWidget* Base::currentPage() const {
    return m_pages->currentWidget();
}

void Base::select(int index) {
    if (index < 0 || index >= PAGE_COUNT) return;
    if (index != HomePage) ensureHiddenPages();
    m_selected = index;
    m_pages->setCurrentIndex(index);
}

void Base::refreshSurroundings() {
    const S s;
    if (m_sidebar) {
        m_items = buildItems();
        m_sidebar->setItems(m_items);
    }
    if (m_window) m_window->setWindowTitle(s.app_name());
    if (m_firstFrameDone) m_tray->ensureIcon();
    m_tray->setToolTip(s.app_name());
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
    hooks.whenShown = [self](std::function<void()> steps) {
        if (self) self->whenShown(std::move(steps));
    };
    AuthorizationAlert::install();
    Init::initialize(this, hooks);
}

void Base::hookWindow() {
    QWidget* w = window();
    if (w == m_window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = w;
    w->installEventFilter(this);
    w->setWindowTitle(S().app_name());
    if (m_firstFrameDone) w->setWindowIcon(Icons::app());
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
    } else {
        m_window->showMinimized();
    }
    return true;
}

// Drawing the icon at every size the desktop may ask for, and looking for a tray host, cost
// start-up time but show nothing in the window: they run once the first frame is out.
void Base::afterFirstFrame() {
    if (m_firstFrameDone) return;
    m_firstFrameDone = true;
    ensureHiddenPages();
    if (m_window) m_window->setWindowIcon(Icons::app());
    m_tray->ensureIcon();
    if (m_options.holdExchangesUntilShown) Network::releaseExchanges();
    const QList<std::function<void()>> waiting = std::exchange(m_waitingForFrame, {});
    for (const auto& work : waiting) work();
}

void Base::whenShown(std::function<void()> work) {
    if (m_firstFrameDone || !m_window || !m_window->isVisible()) {
        work();
        return;
    }
    m_waitingForFrame.append(std::move(work));
    // A window that is mapped but never drawn (another workspace, no compositor) must not hold
    // start-up back for good.
    QTimer::singleShot(m_options.firstFrameFallbackMs, this, &Base::afterFirstFrame);
}

bool Base::eventFilter(QObject* watched, QEvent* event) {
    // The window's own paint runs inside the first expose; the timer fires once it is out. An
    // update before the window is exposed draws nothing: under a window manager the expose comes
    // a round trip after the map, and the work held for the frame would run ahead of it.
    if (watched == m_window && !m_firstFrameDone &&
        (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) &&
        m_window->windowHandle() && m_window->windowHandle()->isExposed())
        QTimer::singleShot(0, this, &Base::afterFirstFrame);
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
