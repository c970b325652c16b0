#include <QtTest>
#include <memory>

#include "app/shell/login_start.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "pages/home/home_state.h"
#include "support/fakes.h"

// "Connect at start" over the run's controller, which hands the line-connect request to the
// test instead of the service.
class TestLoginStart : public QObject {
    Q_OBJECT
    TestWorld world{162};
    QList<LineConnect> asked;

  private slots:
    void init() {
        world.resetPreferences();
        asked.clear();
    }

    void connectAtStart_data() {
        QTest::addColumn<int>("setting");  // -1: unset
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("line");
        QTest::addColumn<bool>("connects");
        QTest::newRow("on") << 1 << true << true << true;
        QTest::newRow("off") << 0 << true << true << false;
        QTest::newRow("unset") << -1 << true << true << false;
        QTest::newRow("signed out") << 1 << false << true << false;
        QTest::newRow("no line") << 1 << true << false << false;
    }
    // The last line in the last mode, as a tap would connect it.
    void connectAtStart() {
        QFETCH(int, setting);
        QFETCH(bool, signedIn);
        QFETCH(bool, line);
        QFETCH(bool, connects);
        auto& prefs = Preferences::instance();
        if (setting >= 0) prefs.setInt(PrefKeys::SETTING_CONNECT_AT_START, setting);
        if (signedIn) {
            prefs.setString(PrefKeys::API_USER_EMAIL, QStringLiteral("ann@example.com"));
            prefs.setString(PrefKeys::API_USER_TOKEN, QStringLiteral("t0ken"));
            prefs.setInt(PrefKeys::API_USER_UID, 7);
        }
        if (line) {
            prefs.setString(PrefKeys::API_USER_SELECTED_LINE_LID, QStringLiteral("l9"));
            prefs.setString(PrefKeys::API_USER_SELECTED_LINE_NAME, QStringLiteral("Osaka 2"));
        }
        prefs.setString(PrefKeys::API_USER_CONNECTION_MODE, QStringLiteral("global"));
        ConnectionController controller;
        controller.setLineConnectCall(
            [this](const LineConnect& request, std::function<void(ApiResult<ResultLine>)>) {
                asked << request;
            });
        HomeState home(controller);

        QCOMPARE(LoginStart::connectIfWanted(home), connects);
        if (!connects) {
            QVERIFY(asked.isEmpty());
            QCOMPARE(controller.status(), ConnectionController::Disconnected);
            return;
        }
        QCOMPARE(controller.status(), ConnectionController::Connecting);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().lid, QStringLiteral("l9"));
        QCOMPARE(asked.first().mode, QStringLiteral("global"));
        // Once under way, a second call changes nothing.
        QVERIFY(!LoginStart::connectIfWanted(home));
        QCOMPARE(asked.size(), 1);
    }
};

QTEST_MAIN(TestLoginStart)
#include "test_login_start.moc"
