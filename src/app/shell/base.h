#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

#include "connection/connection_controller.h"
#include "pages/home/home_state.h"
#include "widget/collapsible_sidebar/collapsible_item.h"

class CollapsibleSidebar;
class DesktopNotices;
class FirstFrameGate;
class LazyPages;
class Tray;

// The main window frame: the collapsible sidebar with the six pages beside it, the window's
// title and close rule, and the tray icon with its menu. It starts the once-per-run start-up
// work without waiting for it. Lives inside the root view; the top-level window it acts on is
// whatever window it ends up in.
class Home;

class Base : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        bool runInit = true;
        // Until the window's first frame is out (at most firstFrameFallbackMs), exchanges are
        // held and the five pages behind the home page are not made, unless one is asked for
        // sooner: the first exchange sets up TLS and the pages cost about a tenth of the start.
        // Off, both happen at once (tests that do not wait for a frame).
        bool waitForFirstFrame = true;
        // How long start-up waits for a first frame that does not come.
        int firstFrameFallbackMs = 1000;
        // Runs after start-up has loaded the settings (the update check); may be empty.
        std::function<void(QObject* context)> checkUpdate;
        // Ends the program after a close while signed out.
        std::function<void()> endProgram;
        // Whether a tray is there to bring a hidden window back; by default, whether a tray host
        // shows the icon (Tray::showing).
        std::function<bool()> trayShowing;
        // Makes the home page over the controller (the screenshot tool stages a status); by
        // default a plain Home.
        std::function<Home*(ConnectionController&)> makeHome;
    };

    enum PageIndex { HomePage, AccountPage, RenewalPage, DevicesPage, SettingPage, AboutPage };
    static constexpr int PAGE_COUNT = 6;

    // `controller` is the run's connection controller, which outlives the frame: the home page
    // connects through it, and quitting ends its core and switches its proxy off.
    explicit Base(ConnectionController& controller, QWidget* parent = nullptr);
    Base(ConnectionController& controller, Options options, QWidget* parent = nullptr);
    ~Base() override;

    int selectedIndex() const { return m_selected; }
    QWidget* page(int index) const;
    QWidget* currentPage() const;
    CollapsibleSidebar* sidebar() const { return m_sidebar; }
    const CollapsibleItemList& items() const { return m_items; }
    Tray* tray() const { return m_tray; }

    ConnectionController& controller() const { return m_controller; }
    // The home page's data.
    HomeState* homeState() const { return m_homeState; }

    // Shows the window again, restored from hidden or minimised, and brings it to the front.
    void showMainWindow();
    // Instead of showing the window (--minimized, a start at login): it stays hidden when a tray
    // icon is showing once the icon is made, and is shown minimised otherwise.
    void startMinimized();
    DesktopNotices* desktopNotices() const { return m_notices; }

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createPages();
    CollapsibleItemList buildItems();
    void select(int index);
    void refreshSurroundings();
    void hookWindow();
    void centreWindow();
    bool handleCloseRequest();
    void startInit();
    void startUpDone();

    ConnectionController& m_controller;
    Options m_options;
    // What draws nothing waits here for the first frame (see the constructor).
    FirstFrameGate* m_firstFrame = nullptr;
    LazyPages* m_pages = nullptr;
    CollapsibleSidebar* m_sidebar = nullptr;
    CollapsibleItemList m_items;
    Tray* m_tray = nullptr;
    DesktopNotices* m_notices = nullptr;
    QPointer<HomeState> m_homeState;
    QPointer<QWidget> m_window;
    QSize m_minimumSize;
    int m_selected = 0;
    bool m_centred = false;
};
