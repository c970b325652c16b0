/*
 * Puts a fake tunnel helper into a chosen state, lets ConnectionController query it and checks
 * what a real Home window shows. start() sets the helper's state before the query and lets the
 * answer arrive, so tests can look at the notice afterwards. The helper's call list tells whether
 * a click reached it. Home, controller and helper are rebuilt for each test, while the service and
 * the language last for the whole run.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "pages/home/home.h"
#include "pages/home/kill_switch_notice.h"
#include "reference_service.h"
#include "support/fake_tunnel_helper.h"
#include "support/fakes.h"
#include "support/serve_world.h"

// The home screen's notice of a kill switch that a dead run left blocking: asked of the helper
// at start, shown with Reconnect and Disconnect; Disconnect has the helper disarm it.
class TestKillSwitchNotice : public QObject {
    Q_OBJECT
    TestWorld world{157};
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<FakeTunnelHelper> helper;
    std::unique_ptr<ConnectionController> controller;
    // Has no parent, so cleanup() deletes it.
    Home* home = nullptr;

    // Copes with a notice that does not exist. isVisible() is also false while the window is
    // hidden, so init() has to show Home first.
    bool shown() const {
        KillSwitchNotice* n = home->killSwitchNotice();
        return n && n->isVisible();
    }
    // A start with the helper in `state`.
    void start(const QString& tunnel, bool armed) {
        helper->current.tunnel = tunnel;
        helper->current.killSwitchArmed = armed;
        controller->checkKillSwitchLeftBehind();
        // The helper's answer comes on the next turn of the event loop.
        QTest::qWait(0);
        // Handles whatever the answer has queued in turn, such as showing the notice.
        QCoreApplication::processEvents();
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
    }
    void init() {
        world.resetPreferences();
        // Mode 0 is the tunnel, the mode that works through the helper.
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        helper = std::make_unique<FakeTunnelHelper>();
        controller = std::make_unique<ConnectionController>();
        // Set before any test calls start(), so the query goes to the fake. Only a raw pointer is
        // passed and the test keeps ownership.
        controller->setTunnelHelper(helper.get());
        home = new Home(*controller);
        home->resize(1000, 700);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home));
    }
    // Tears down in reverse order of use: the window refers to the controller, and the controller
    // was given the helper's address.
    void cleanup() {
        delete home;
        home = nullptr;
        controller.reset();
        helper.reset();
    }

    // The notice needs both conditions, armed and "down". A tunnel that is still "starting"
    // already counts as one, so no notice is due.
    void shownOnlyWhenTheSwitchBlocksWithNoTunnel_data() {
        QTest::addColumn<QString>("tunnel");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("notice");
        QTest::newRow("armed, no tunnel") << "down" << true << true;
        QTest::newRow("armed, tunnel up") << "up" << true << false;
        QTest::newRow("armed, tunnel starting") << "starting" << true << false;
        QTest::newRow("off") << "down" << false << false;
    }
    void shownOnlyWhenTheSwitchBlocksWithNoTunnel() {
        QFETCH(QString, tunnel);
        QFETCH(bool, armed);
        QFETCH(bool, notice);
        start(tunnel, armed);
        // For rows expecting no notice this passes on the first look, so it means something only
        // because start() has already let the answer in.
        QTRY_COMPARE(shown(), notice);
        if (notice) {
            QCOMPARE(home->killSwitchNotice()->label()->text(),
                     QStringLiteral("Internet traffic is blocked by the kill switch"));
        }
        // Looking for a switch left behind only reads the helper's state and must not change it.
        QVERIFY(helper->calls.isEmpty());
    }

    void disconnectDisarmsTheSwitch() {
        start(QStringLiteral("down"), true);
        QTRY_VERIFY(shown());
        QTest::mouseClick(home->killSwitchNotice()->disconnectButton(), Qt::LeftButton);
        QTRY_COMPARE(helper->calls.size(), 1);
        // Exactly one call with both values false is expected; the notice goes away after it.
        QCOMPARE(helper->calls.first(), (FakeTunnelHelper::Call{false, false}));
        QTRY_VERIFY(!shown());
        QCOMPARE(controller->status(), ConnectionController::Disconnected);
    }

    // Reconnect connects again with the switch kept armed (no line selected here, so the connect
    // ends at once and the switch still blocks).
    void reconnectKeepsTheSwitchArmed() {
        start(QStringLiteral("down"), true);
        QTRY_VERIFY(shown());
        // Created before the click, because Connecting may be emitted while the click is still
        // being handled.
        QSignalSpy statuses(controller.get(), &ConnectionController::statusChanged);
        QTest::mouseClick(home->killSwitchNotice()->reconnectButton(), Qt::LeftButton);
        QTRY_VERIFY(!statuses.isEmpty());
        QCOMPARE(statuses.first().first().value<ConnectionController::Status>(),
                 ConnectionController::Connecting);
        QTRY_COMPARE(controller->status(), ConnectionController::Disconnected);
        // No call to the helper means that nothing disarmed the switch, so the notice must still
        // be there.
        QVERIFY(helper->calls.isEmpty());
        QVERIFY(shown());
    }

    void textsFollowTheLanguage() {
        // Home was built in English by init(), so the notice has to take up a language applied
        // afterwards.
        AppLocalizationDelegate::apply({QStringLiteral("ja"), QStringLiteral("JP")});
        start(QStringLiteral("down"), true);
        QTRY_VERIFY(shown());
        QCOMPARE(home->killSwitchNotice()->label()->text(),
                 QStringLiteral("キルスイッチによりインターネット通信がブロックされています"));
        QCOMPARE(home->killSwitchNotice()->disconnectButton()->text(), QStringLiteral("切断"));
        // The language is otherwise set only in initTestCase(), so it is put back for tests that
        // compare English text.
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
    }
};

// Widgets need a full QApplication, which this macro creates when QtWidgets is in use.
QTEST_MAIN(TestKillSwitchNotice)
#include "test_kill_switch_notice.moc"
