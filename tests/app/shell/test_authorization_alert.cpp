/*
 * Runs an admin permission check against a fake shell that refuses the osascript prompt, then
 * answers the resulting alert by key or button. The shell handler and an event bus listener feed
 * two counters, prompts and exits, which show what each answer set off. Nothing resets them
 * between tests, so slot order matters: the first test must leave both at 0 for the second to
 * count exactly one of each.
 */
#include <QPushButton>
#include <QtTest>

#include "app/shell/authorization_alert.h"
#include "event/app_config.h"
#include "event/events.h"
#include "init/init.h"
#include "support/fakes.h"
#include "support/network_watch.h"

// The alert as a person meets it: over the window, answered by its buttons or Escape.
class TestAuthorizationAlert : public QObject {
    Q_OBJECT
    TestWorld world{122};
    QWidget window;
    int exits = 0;
    int prompts = 0;

    AuthorizationAlert* openAlert() {
        // Null once no alert is a direct child of the window, which the tests wait for after an
        // answer.
        return window.findChild<AuthorizationAlert*>(QString(), Qt::FindDirectChildrenOnly);
    }
    AuthorizationAlert* refusedCheck() {
        Init::checkAdminPermissions(&window, QStringLiteral("/Apps/Vantiro.app/zrta"), true, {});
        AuthorizationAlert* alert = nullptr;
        // On timeout QTRY_VERIFY does a bare return, which a function returning a pointer can't
        // contain. The lambda absorbs it and the caller gets null, so callers verify the result
        // first.
        [&] { QTRY_VERIFY((alert = openAlert())); }();
        return alert;
    }

  private slots:
    void initTestCase() {
        // Never granted; every prompt is refused.
        world.shell.respond = [this](const QStringList& w) -> ShellResult {
            if (w.value(0) == QLatin1String("/usr/bin/osascript")) {
                ++prompts;
                return {1, {}};
            }
            return {0, {"-rwxr-xr-x  1 alice  staff  9.1M Dec 15 10:00 /Apps/Vantiro.app/zrta"}};
        };
        AppConfig::GLOBAL_EVENT_BUS().on<ExitAppEvent>(this, [this] { ++exits; });
        AuthorizationAlert::install();
        window.resize(800, 700);
        window.show();
    }

    void showsTheTextsInTheWindow() {
        AuthorizationAlert* alert = refusedCheck();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Tip"));
        QCOMPARE(alert->text(), QStringLiteral("Authorization failed, the program cannot run"));
        QCOMPARE(alert->continueButton()->text(), QStringLiteral("Continue"));
        QCOMPARE(alert->exitButton()->text(), QStringLiteral("Exit"));
        QCOMPARE(alert->card()->accessibleName(), QStringLiteral("Tip"));
        QTest::keyClick(alert, Qt::Key_Escape);  // closes without a choice
        QTRY_VERIFY(!openAlert());
        QVERIFY(drainPostedEvents());  // a prompt or an exit would have been queued by the answer
        QCOMPARE(prompts, 0);
        QCOMPARE(exits, 0);
    }

    void continuePromptsAgainAndARefusalAlertsAgain() {
        AuthorizationAlert* alert = refusedCheck();
        QVERIFY(alert);
        alert->continueButton()->click();
        QTRY_COMPARE(prompts, 1);
        // The refused prompt must raise a second alert, so the first one still being found doesn't
        // count.
        QTRY_VERIFY(openAlert() && openAlert() != alert);
        openAlert()->exitButton()->click();
        QTRY_COMPARE(exits, 1);
        QTRY_VERIFY(!openAlert());
        // Still 1, from Continue: Exit must not prompt again.
        QCOMPARE(prompts, 1);
    }
};

QTEST_MAIN(TestAuthorizationAlert)
#include "test_authorization_alert.moc"
