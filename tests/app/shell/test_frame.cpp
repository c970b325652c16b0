#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "app/my_app.h"
#include "app/shell/base.h"
#include "app/shell/quit_signals.h"
#include "app/shell/sidebar_icons.h"
#include "app/shell/single_instance.h"
#include "app/shell/tray.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/app_config.h"
#include "event/events.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "net/network.h"
#include "pages/about/about.h"
#include "pages/account/account.h"
#include "pages/devices/devices.h"
#include "pages/home/expiry_notice.h"
#include "pages/home/home.h"
#include "pages/renewal/renewal.h"
#include "pages/setting/setting.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/network_watch.h"
#include "support/serve_world.h"
#include "ui/icons.h"
#include "ui/page.h"
#include "widget/collapsible_sidebar/collapsible_item_widget.h"
#include "widget/collapsible_sidebar/collapsible_sidebar.h"

using Rule = TrayClickRule;
Q_DECLARE_METATYPE(Rule::Os)
Q_DECLARE_METATYPE(Rule::Button)

// The main window frame inside the root view, as main wires it, with the program's end and the
// tray's presence under the test's control (offscreen has no tray).
class TestFrame : public QObject {
    Q_OBJECT
    TestWorld world{21};
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<CurrentLocale> locale;
    std::unique_ptr<ConnectionController> controller;  // the run's, as main makes it
    std::unique_ptr<MyApp> root;
    Base* base = nullptr;
    int endCalls = 0;
    int exitCalls = 0;
    bool trayShowing = true;

    void signIn() {
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, QStringLiteral("ann@example.com"));
        prefs.setString(PrefKeys::API_USER_TOKEN, QStringLiteral("t0ken"));
        prefs.setInt(PrefKeys::API_USER_UID, 7);
    }
    QStringList entryLabels() const {
        QStringList out;
        for (const auto& item : base->sidebar()->items()) out << item->text;
        return out;
    }

  private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        service = serveWorld(world);
        QVERIFY(service);
    }

    void init() {
        world.resetPreferences();
        endCalls = exitCalls = 0;
        trayShowing = true;
        locale = std::make_unique<CurrentLocale>();
        controller = std::make_unique<ConnectionController>();
        controller->setExitHandler([this](int code) { exitCalls += code == 0; });
        MyApp::setHomeFactory([this] {
            Base::Options options;
            options.runInit = false;
            options.waitForFirstFrame = false;
            options.endProgram = [this] { ++endCalls; };
            options.trayShowing = [this] { return trayShowing; };
            return new Base(*controller, options);
        });
        root = std::make_unique<MyApp>(locale.get(), controller.get());
        base = qobject_cast<Base*>(root->homeView());
        QVERIFY(base);
        QCOMPARE(&base->controller(), controller.get());
        QVERIFY(base->homeState());
        QCOMPARE(&base->homeState()->controller(), controller.get());
        root->resize(1000, 760);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }

    void cleanup() {
        root.reset();
        MyApp::setHomeFactory({});
        locale.reset();
        controller.reset();
    }

    // The pages' start-up exchanges wait for the first frame, and for no more than a second
    // when no frame comes; without waiting for it they start at once.
    void startUpExchangesWaitForTheFirstFrame_data() {
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("shown");
        QTest::newRow("held, shown") << true << true;
        QTest::newRow("held, never shown") << true << false;
        QTest::newRow("not held") << false << false;
    }
    void startUpExchangesWaitForTheFirstFrame() {
        QFETCH(bool, hold);
        QFETCH(bool, shown);
        signIn();  // the account pages ask the service as they are made
        Base::Options options;
        options.runInit = false;
        options.waitForFirstFrame = hold;
        // Shown, only the frame can let them go within the wait below.
        if (shown) options.firstFrameFallbackMs = 60000;
        const quint64 before = Network::startedExchanges();
        auto frame = std::make_unique<Base>(*controller, options);
        QCOMPARE(Network::startedExchanges() > before, !hold);
        if (shown) {
            // An update before the window is exposed is no frame.
            QEvent update(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(frame.get(), &update);
            QVERIFY(drainPostedEvents());
            QCOMPARE(Network::startedExchanges(), before);
            frame->resize(1000, 760);
            frame->show();
            QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(Network::startedExchanges() > before, 3000);
        // A frame that goes while still holding lets the next window's exchanges through.
        frame.reset();
        options.waitForFirstFrame = true;
        options.firstFrameFallbackMs = 60000;
        std::make_unique<Base>(*controller, options).reset();
        const quint64 after = Network::startedExchanges();
        options.waitForFirstFrame = false;
        auto next = std::make_unique<Base>(*controller, options);
        QVERIFY(Network::startedExchanges() > after);
    }

    // The five pages behind the home page come with the first frame, or at once when asked
    // for before it; their start-up exchanges go out with the frame.
    void hiddenPagesComeWithTheFirstFrame() {
        signIn();
        Base::Options options;
        options.runInit = false;
        options.firstFrameFallbackMs = 60000;
        const quint64 before = Network::startedExchanges();
        auto frame = std::make_unique<Base>(*controller, options);
        QVERIFY(frame->findChild<Home*>());
        QVERIFY(!frame->findChild<Account*>());
        QVERIFY(!frame->findChild<About*>());
        frame->resize(1000, 760);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QTRY_VERIFY_WITH_TIMEOUT(frame->findChild<About*>(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(Network::startedExchanges() > before, 3000);
        const QList<const QMetaObject*> kinds{
            &Home::staticMetaObject,    &Account::staticMetaObject, &Renewal::staticMetaObject,
            &Devices::staticMetaObject, &Setting::staticMetaObject, &About::staticMetaObject};
        for (int i = 0; i < Base::PAGE_COUNT; ++i)
            QCOMPARE(frame->page(i)->metaObject(), kinds.at(i));
        QCOMPARE(frame->findChildren<Account*>().size(), 1);
        frame.reset();

        // Asked for or chosen before any frame: made there and then, once, and alone; their
        // exchanges still wait for the frame.
        const quint64 beforeEarly = Network::startedExchanges();
        auto early = std::make_unique<Base>(*controller, options);
        QVERIFY(qobject_cast<Devices*>(early->page(Base::DevicesPage)));
        QCOMPARE(early->findChildren<Devices*>().size(), 1);
        QVERIFY(!early->findChild<Account*>());
        early->items().at(Base::AccountPage)->onPressed();
        QVERIFY(qobject_cast<Account*>(early->currentPage()));
        QCOMPARE(early->findChildren<Account*>().size(), 1);
        QVERIFY(!early->findChild<About*>());
        QCOMPARE(Network::startedExchanges(), beforeEarly);
        QWidget* about = early->page(Base::AboutPage);
        QCOMPARE(about, early->findChild<About*>());
    }

    // Every sidebar icon draws its picture, at 1x and 2x, as a silhouette in the entry colour.
    void sidebarIconsAreSilhouettesInTheEntryColour() {
        const QList<CollapsibleIcon> icons = SidebarIcons::all();
        QCOMPARE(icons.size(), 6);
        const QColor colour(0x25, 0x70, 0xFC);
        for (int i = 0; i < icons.size(); ++i) {
            for (const int ratio : {1, 2}) {
                QImage image(QSize(40, 40) * ratio, QImage::Format_ARGB32);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                {
                    QPainter p(&image);
                    p.setRenderHint(QPainter::Antialiasing);
                    icons[i].paint(&p, QRectF(0, 0, 40, 40), colour);
                }
                int solid = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const QRgb px = image.pixel(x, y);
                        if (qAlpha(px) < 255) continue;
                        ++solid;
                        QCOMPARE(QColor(px), colour);
                    }
                }
                QVERIFY2(solid > 0, qPrintable(QStringLiteral("icon %1 at %2x").arg(i).arg(ratio)));
            }
        }
    }

    void closeRule_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<int>("ends");
        QTest::newRow("signed in with tray: hidden") << true << true << false << false << 0;
        QTest::newRow("signed in, no tray: minimised") << true << false << true << true << 0;
        QTest::newRow("signed out: ends") << false << true << false << false << 1;
        QTest::newRow("signed out, no tray: ends") << false << false << false << false << 1;
    }
    void closeRule() {
        QFETCH(bool, signedIn);
        QFETCH(bool, tray);
        QFETCH(bool, visible);
        QFETCH(bool, minimised);
        QFETCH(int, ends);
        if (signedIn) signIn();
        trayShowing = tray;
        QCOMPARE(root->close(), !signedIn);
        QVERIFY(drainPostedEvents());  // the end is queued by the close handler
        QCOMPARE(endCalls, ends);
        QCOMPARE(root->isVisible(), visible);
        QCOMPARE(root->isMinimized(), minimised);
        QCOMPARE(exitCalls, 0);  // closing never runs the tray's exit sequence
        // The tray's "Open the main panel" brings a hidden or minimised window back.
        if (signedIn) {
            base->tray()->entry(QStringLiteral("main"))->trigger();
            QVERIFY(root->isVisible());
            QVERIFY(!root->isMinimized());
        }
    }

    // --minimized: nothing shows until the first frame's work has made the tray icon (the
    // frame given up on); then the window stays hidden with a tray, or is shown minimised.
    void startMinimized_data() {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray: hidden") << true;
        QTest::newRow("no tray: minimised") << false;
    }
    void startMinimized() {
        QFETCH(bool, tray);
        int asked = 0;
        Base::Options options;
        options.runInit = false;
        options.firstFrameFallbackMs = 50;
        options.trayShowing = [&] {
            ++asked;
            return tray;
        };
        auto frame = std::make_unique<Base>(*controller, options);
        frame->startMinimized();
        QVERIFY(!frame->isVisible());
        QTRY_VERIFY(asked > 0);
        QVERIFY(frame->findChild<About*>());  // the frame's own work ran before
        QCOMPARE(frame->isVisible(), !tray);
        QCOMPARE(frame->isMinimized(), !tray);
        frame->showMainWindow();
        QVERIFY(frame->isVisible());
        QVERIFY(!frame->isMinimized());
    }
    // At login the tray host may come after the program: the window minimised for want of a
    // tray then goes to it, but one the user has opened meanwhile stays.
    void startMinimizedThenTheTrayComes_data() {
        QTest::addColumn<bool>("openedFirst");
        QTest::newRow("still minimised: to the tray") << false;
        QTest::newRow("opened meanwhile: stays") << true;
    }
    void startMinimizedThenTheTrayComes() {
        QFETCH(bool, openedFirst);
        world.trayHost.set(false);
        Base::Options options;
        options.runInit = false;
        options.firstFrameFallbackMs = 50;
        auto frame = std::make_unique<Base>(*controller, options);
        frame->startMinimized();
        QTRY_VERIFY(frame->isMinimized());
        if (openedFirst) frame->showMainWindow();
        world.trayHost.set(true);
        QCOMPARE(frame->isVisible(), openedFirst);
        world.trayHost.set(false);
    }

    void sidebarTapSwitchesPagesAndKeepsThemAlive() {
        QCOMPARE(root->windowTitle(), QStringLiteral("Vantiro VPN"));
        const QStringList classes{"Home", "Account", "Renewal", "Devices", "Setting", "About"};
        QList<QPointer<QWidget>> pages;
        for (int i = 0; i < Base::PAGE_COUNT; ++i) {
            QCOMPARE(base->page(i)->metaObject()->className(), classes[i]);
            pages << base->page(i);
        }
        QCOMPARE(base->selectedIndex(), 0);
        QCOMPARE(base->currentPage(), pages[0].data());
        for (int target : {3, 1, 5, 0}) {
            base->sidebar()->rows().at(target)->tap();
            QCOMPARE(base->selectedIndex(), target);
            QCOMPARE(base->currentPage(), pages[target].data());
            for (int i = 0; i < Base::PAGE_COUNT; ++i) {
                QVERIFY(pages[i]);
                QCOMPARE(pages[i]->isVisible(), i == target);
                QCOMPARE(base->items().at(i)->isSelected, i == target);
            }
        }
    }

    // The home page's notice of an ended subscription leads to the renewal page as the
    // sidebar's entry does, the entry's mark moving with it.
    void expiryNoticeOpensTheRenewalPage() {
        signIn();
        Preferences::instance().setInt(PrefKeys::API_USER_EXPIRED_AT, 1);
        auto* home = qobject_cast<Home*>(base->page(Base::HomePage));
        home->state()->updateExpiry();
        QVERIFY(home->expiryNotice() && home->expiryNotice()->isVisible());
        QTest::mouseClick(home->expiryNotice()->renewalButton(), Qt::LeftButton);
        QCOMPARE(base->selectedIndex(), int(Base::RenewalPage));
        QCOMPARE(base->sidebar()->selectedIndex(), int(Base::RenewalPage));
        QVERIFY(qobject_cast<Renewal*>(base->currentPage()));
        for (int i = 0; i < Base::PAGE_COUNT; ++i)
            QCOMPARE(base->items().at(i)->isSelected, i == Base::RenewalPage);
    }

    void languageChangeRefreshesSurroundings() {
        base->sidebar()->rows().at(2)->tap();
        root->setWindowTitle(QStringLiteral("stale"));
        locale->setLocale({QStringLiteral("ko"), QStringLiteral("KR")});
        QCOMPARE(S::currentLocaleName(), QStringLiteral("ko_KR"));
        const S s;
        QCOMPARE(root->windowTitle(), s.app_name());
        QCOMPARE(entryLabels(), (QStringList{s.Home(), s.Account(), s.Renewal(), s.Devices(),
                                             s.Setting(), s.About()}));
        QCOMPARE(entryLabels().at(0), QStringLiteral("홈"));
        QCOMPARE(base->items().at(2)->isSelected, true);
        QCOMPARE(base->sidebar()->selectedIndex(), 2);
        QCOMPARE(base->tray()->toolTip(), QStringLiteral("Vantiro VPN — 연결 끊김"));
        QCOMPARE(base->tray()->entry(QStringLiteral("line"))->text(),
                 QStringLiteral("선택된 라인 없음"));
        QCOMPARE(base->tray()->entry(QStringLiteral("connect"))->text(), QStringLiteral("연결"));
        QCOMPARE(base->tray()->entry(QStringLiteral("main"))->text(),
                 QStringLiteral("메인 패널 열기"));
        QCOMPARE(base->tray()->entry(QStringLiteral("exit"))->text(), QStringLiteral("종료"));
        locale->setLocale({QStringLiteral("en"), QStringLiteral("US")});
        QCOMPARE(entryLabels().at(0), QStringLiteral("Home"));
        QCOMPARE(base->tray()->entry(QStringLiteral("exit"))->text(), QStringLiteral("Exit"));
    }

    void trayMenuKeysAndExit() {
        QMenu* menu = base->tray()->menu();
        QStringList keys, labels;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            keys << a->data().toString();
            labels << a->text();
        }
        // Signed out with no line: the line and the connect entry are there, not usable.
        QCOMPARE(keys, (QStringList{"line", "connect", "main", "exit"}));
        QCOMPARE(labels,
                 (QStringList{"No line selected", "Connect", "Open the main panel", "Exit"}));
        QVERIFY(!base->tray()->entry(QStringLiteral("connect"))->isEnabled());
        QVERIFY(base->tray()->entry(QStringLiteral("main"))->isEnabled());
        QVERIFY(base->tray()->entry(QStringLiteral("exit"))->isEnabled());

        int heard = 0;
        QObject listener;
        AppConfig::GLOBAL_EVENT_BUS().on<ExitAppEvent>(&listener, [&] { ++heard; });
        base->tray()->entry(QStringLiteral("exit"))->trigger();
        QCOMPARE(heard, 0);  // delivery is queued
        QTRY_COMPARE(heard, 1);
        // The connection controller heard it too and ended the program with 0.
        QTRY_COMPARE(exitCalls, 1);
    }

    // The primary press shows the window on Linux, through the tray's own signal.
    void primaryPressShowsWindowOnLinux() {
        if (Rule::currentOs() != Rule::Os::Linux) QSKIP("Linux behaviour");
        root->hide();
        QTest::qWait(2);  // clear of the click gap
        base->tray()->primaryPressed();
        QVERIFY(root->isVisible());
    }

    void clickRule_data() {
        QTest::addColumn<Rule::Os>("os");
        QTest::addColumn<Rule::Button>("button");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("menu");
        const auto P = Rule::Button::Primary;
        const auto R = Rule::Button::Secondary;
        QTest::newRow("mac left, apart") << Rule::Os::MacOS << P << qint64(1501) << false << true;
        QTest::newRow("mac left, at gap") << Rule::Os::MacOS << P << qint64(1500) << false << false;
        QTest::newRow("mac right") << Rule::Os::MacOS << R << qint64(900000) << false << false;
        QTest::newRow("win left, apart")
            << Rule::Os::Windows << P << qint64(900000) << true << false;
        QTest::newRow("win left, close") << Rule::Os::Windows << P << qint64(10) << true << false;
        QTest::newRow("win right, apart")
            << Rule::Os::Windows << R << qint64(1501) << false << true;
        QTest::newRow("win right, at gap")
            << Rule::Os::Windows << R << qint64(1500) << false << false;
        QTest::newRow("linux left") << Rule::Os::Linux << P << qint64(10) << true << false;
        QTest::newRow("linux right") << Rule::Os::Linux << R << qint64(900000) << false << false;
    }
    void clickRule() {
        QFETCH(Rule::Os, os);
        QFETCH(Rule::Button, button);
        QFETCH(qint64, gap);
        QFETCH(bool, show);
        QFETCH(bool, menu);
        // The rule measures from the previous press of either button, and from creation.
        qint64 now = 1'000'000;
        Rule rule([&] { return now; });
        now += 5000;
        rule.press(
            button == Rule::Button::Primary ? Rule::Button::Secondary : Rule::Button::Primary, os);
        now += gap;
        qint64 seen = -1;
        const Rule::Action action = rule.press(button, os, &seen);
        QCOMPARE(seen, gap);
        QCOMPARE(action.showWindow, show);
        QCOMPARE(action.popUpMenu, menu);
    }

    // Two starts in one process: the second finds the first, asks it to show itself and goes.
    void singleInstanceHandshake() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.sock"));
        SingleInstance first(name);
        QVERIFY(first.claim());
        QVERIFY(first.isPrimary());
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        {
            SingleInstance second(name);
            QVERIFY(!second.claim(500));
            QVERIFY(!second.isPrimary());
        }
        QTRY_COMPARE(asked.count(), 1);
        // A start at login finds it too, but leaves its window alone.
        {
            SingleInstance atLogin(name);
            QVERIFY(!atLogin.claim(500, false));
        }
        QTest::qWait(200);
        QCOMPARE(asked.count(), 1);
    }

    void singleInstanceTakesOverALeftoverName() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.sock"));
        QFile stale(name);  // what a crashed run can leave behind
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance next(name);
        QVERIFY(next.claim(500));
        SingleInstance later(name);
        QVERIFY(!later.claim(500));
    }

    // In a directory others may enter, the socket itself must be owner-only; in a private one
    // (the runtime directory) the directory already keeps others out.
    void singleInstanceSocketIsPrivate_data() { addDirectoryRows(); }
    void singleInstanceSocketIsPrivate() {
        QFETCH(bool, privateDirectory);
        QTemporaryDir dir;
        QVERIFY(letOthersIn(dir.path(), !privateDirectory));
        const QString name = dir.filePath(QStringLiteral("instance.sock"));
        const mode_t before = ::umask(022);  // what a desktop session usually has
        SingleInstance first(name);
        const bool claimed = first.claim(500);
        ::umask(before);
        QVERIFY(claimed);
        const QFileDevice::Permissions reach = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;
        const bool socketOpen = QFileInfo(name).permissions() & reach;
        const bool directoryOpen = QFileInfo(dir.path()).permissions() & reach;
        QVERIFY2(!socketOpen || !directoryOpen, "others can reach the socket");
        SingleInstance second(name);
        QVERIFY(!second.claim(500));
    }

  private:
    // The socket's directory as the runtime directory is (owner-only) or as a shared one is.
    static void addDirectoryRows() {
        QTest::addColumn<bool>("privateDirectory");
        QTest::newRow("shared directory") << false;
        QTest::newRow("private directory") << true;
    }
    static bool letOthersIn(const QString& dir, bool open) {
        const QFileDevice::Permissions owner =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther;
        return QFile::setPermissions(dir, open ? owner | others : owner);
    }
    static QStringList entriesOf(const QString& dir) {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot);
    }
    // A client that is not the program: raw, so that it can say anything or nothing.
    static int connectTo(const QString& path) {
        const QByteArray encoded = QFile::encodeName(path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (size_t(encoded.size()) >= sizeof addr.sun_path) return -1;
        std::memcpy(addr.sun_path, encoded.constData(), size_t(encoded.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    static bool closedByPeer(int fd) {
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

  private slots:
    // A bare name lives in the temporary directory, where Qt's local sockets put it, whether
    // the socket is made in place or moved there.
    void singleInstanceBareName_data() { addDirectoryRows(); }
    void singleInstanceBareName() {
        QFETCH(bool, privateDirectory);
        QTemporaryDir dir;
        QVERIFY(letOthersIn(dir.path(), !privateDirectory));
        const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            if (hadTmpdir) {
                qputenv("TMPDIR", tmpdir);
            } else {
                qunsetenv("TMPDIR");
            }
        });
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        const QString name = QStringLiteral("instance");
        SingleInstance first(name);
        QVERIFY(first.claim(500));
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        SingleInstance second(name);
        QVERIFY(!second.claim(500));
        QTRY_COMPARE(asked.count(), 1);
    }

    // Anything but the program's own line is closed without raising the window, and the
    // instance still answers the program afterwards.
    void singleInstanceIgnoresOtherCallers_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("hangUp");  // else the instance must end the connection itself
        QTest::newRow("nothing") << QByteArray() << true;
        QTest::newRow("show, unfinished") << QByteArray("show") << true;
        QTest::newRow("another line") << QByteArray("hello\n") << false;
        QTest::newRow("show after junk") << QByteArray("xshow\n") << false;
        QTest::newRow("overlong line, left open") << QByteArray(200, 'x') << false;
        QTest::newRow("overlong line, then show")
            << QByteArray(200, 'x') + QByteArray("\nshow\n") << false;
    }
    void singleInstanceIgnoresOtherCallers() {
        QFETCH(QByteArray, sent);
        QFETCH(bool, hangUp);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.sock"));
        SingleInstance first(name);
        QVERIFY(first.claim(500));
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        const int fd = connectTo(name);
        QVERIFY(fd >= 0);
        const auto closeClient = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(::send(fd, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL),
                 ssize_t(sent.size()));
        if (hangUp) QCOMPARE(::shutdown(fd, SHUT_WR), 0);
        // The instance decides on a connection before it closes it.
        QTRY_VERIFY(closedByPeer(fd));
        QCOMPARE(asked.count(), 0);
        SingleInstance second(name);
        QVERIFY(!second.claim(500));
        QTRY_COMPARE(asked.count(), 1);
    }

    // The primary takes its socket with it when it ends, so the next start has no leftover to
    // clear, but never a socket another instance has put there since; a path too long to bind
    // fails rather than being cut short to some other file. Nothing else stays beside it.
    void singleInstanceLeavesNothingBehind_data() { addDirectoryRows(); }
    void singleInstanceLeavesNothingBehind() {
        QFETCH(bool, privateDirectory);
        QTemporaryDir dir;
        QVERIFY(letOthersIn(dir.path(), !privateDirectory));
        {
            SingleInstance tooLong(dir.filePath(QString(200, QLatin1Char('x'))));
            QVERIFY(!tooLong.claim(500));
            QVERIFY(!tooLong.isPrimary());
        }
        QCOMPARE(entriesOf(dir.path()), QStringList());

        const QString name = dir.filePath(QStringLiteral("instance.sock"));
        {
            SingleInstance first(name);
            QVERIFY(first.claim(500));
            QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("instance.sock")});
        }
        QCOMPARE(entriesOf(dir.path()), QStringList());

        auto first = std::make_unique<SingleInstance>(name);
        QVERIFY(first->claim(500));
        QVERIFY(QFile::remove(name));  // say, the directory was cleaned while it ran
        SingleInstance second(name);
        QVERIFY(second.claim(500));
        first.reset();
        QSignalSpy asked(&second, &SingleInstance::activationRequested);
        SingleInstance third(name);
        QVERIFY(!third.claim(500));
        QTRY_COMPARE(asked.count(), 1);
    }

    void terminationSignalsQuitThroughTheEventLoop() {
        QList<int> seen;
        QuitSignals signals_([&](int sig) { seen << sig; });
        QVERIFY(signals_.install());
        ::raise(SIGTERM);
        QCOMPARE(seen.size(), 0);  // never inside the handler itself
        QTRY_COMPARE(seen, QList<int>{SIGTERM});
        ::raise(SIGINT);
        QTRY_COMPARE(seen, (QList<int>{SIGTERM, SIGINT}));
    }
};

QTEST_MAIN(TestFrame)
#include "test_frame.moc"
