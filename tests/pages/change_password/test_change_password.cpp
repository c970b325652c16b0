// The change-password form of a signed-in user, against the reference service on loopback.
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/my_app.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "pages/change_password/change_password.h"
#include "reference_service.h"
#include "support/await_call.h"
#include "support/fakes.h"
#include "support/network_watch.h"
#include "support/serve_world.h"
#include "ui/navigator.h"
#include "ui/password_field.h"

namespace {

// Used both to pick the form's requests out of the service's log and to put the delay on them, so
// the two always concern the same request.
const QString kModifyPath = QStringLiteral("/api/v1/user/password/modify");
const QString kOldPassword = QStringLiteral("old-secret");

}  // namespace

// Service, window and event listener live for the whole run, while init() makes a new account and
// a new pair of pages for each test and each data row. The tests judge a change from outside, by
// logging in with the old and new passwords, as well as by what the form shows.
class TestChangePassword : public QObject {
    Q_OBJECT
    TestWorld world{51};
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<MyApp> root;
    // The account page under the form, kept so a test can tell that closing the form returned to
    // this very page and not to a new one.
    QPointer<Page> below;
    QPointer<ChangePassword> page;
    QString email;
    // The token issued in init(); comparing the stored one with it later shows that the session
    // was not replaced.
    QString token;
    // Goes up with every init(), including once per data row, so each run gets its own e-mail
    // address and an account whose password no earlier test has changed.
    int run = 0;
    // Sign-in and sign-out events share this counter, because the test that reads it expects
    // neither.
    int events = 0;
    QObject listener;

    Navigator* nav() const { return root->pageNavigator(); }
    // Filters by path, so requests from the account page and from loginCode() do not disturb the
    // count.
    QList<QJsonObject> modifyBodies() const {
        QList<QJsonObject> out;
        for (const auto& r : service->requests()) {
            if (r.path == kModifyPath) out << QJsonDocument::fromJson(r.body).object();
        }
        return out;
    }
    // Asks the service itself whether a password works, and returns the code in its answer. A
    // failed call or an answer without a code gives -1, which cannot be mistaken for the expected
    // 200 or 10001.
    int loginCode(const QString& password) {
        const Login login{email, password};
        const auto answer =
            awaitCall<ResultUser>([&](auto cb) { APIClient::create(this)->login(login, cb); });
        return answer.ok() ? int(answer.value().code.value_or(-1)) : -1;
    }
    // Types through key events as a user would, so spaces reach the fields like any other
    // character. Both fields are emptied first, since keyClicks() adds to existing text.
    void fill(const QString& password, const QString& password2) {
        page->passwordField()->clear();
        page->password2Field()->clear();
        QTest::keyClicks(page->passwordField(), password);
        QTest::keyClicks(page->password2Field(), password2);
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
        auto& bus = AppConfig::GLOBAL_EVENT_BUS();
        bus.on<UserLoggedInEvent>(&listener, [this] { ++events; });
        bus.on<UserLoggedOutEvent>(&listener, [this] { ++events; });
        root = std::make_unique<MyApp>();
        root->resize(900, 700);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }
    // Signed in as a fresh account, with the account screen under the form.
    void init() {
        world.resetPreferences();
        Feedback::instance().reset();
        Feedback::instance().setSnackDuration(10);
        events = 0;
        email = QStringLiteral("change%1@example.com").arg(++run);
        // The expiry is 2100-01-01 00:00 UTC, far enough away that the account does not lapse
        // during a run. The value exceeds 32 bits, hence the LL suffix.
        const qint64 uid = service->createAccount(email, kOldPassword, 4102444800LL);
        token = service->issueToken(email, world.deviceIds.id.value());
        QVERIFY(uid > 0 && !token.isEmpty());
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, email);
        prefs.setString(PrefKeys::API_USER_TOKEN, token);
        prefs.setInt(PrefKeys::API_USER_UID, uid);
        prefs.setInt(PrefKeys::API_USER_EXPIRED_AT, 4102444800LL);
        service->clearRequests();
        nav()->popToHome();
        // Pushed only after the sign-in values are stored, so that both pages open with a
        // signed-in user. The form goes on top, and popping it uncovers this page.
        below = nav()->push(QStringLiteral("/account"));
        page = qobject_cast<ChangePassword*>(nav()->push(QStringLiteral("/change_password")));
        QVERIFY(below && page);
    }

    void formKeyboardAndEyes() {
        const S s;
        QCOMPARE(page->titleText(), s.Change_password());
        QCOMPARE(page->passwordField()->accessibleName(), s.Change_password());
        QCOMPARE(page->password2Field()->accessibleName(), s.Repeat_password());
        QCOMPARE(page->modifyButton()->text(), s.Modify());
        // Focus arrives through the event loop once the window is active, so this one is polled;
        // the move on Return below is expected at once.
        QTRY_COMPARE(QApplication::focusWidget(), page->passwordField());
        QTest::keyClicks(page->passwordField(), QStringLiteral("abc"));
        QTest::keyClick(page->passwordField(), Qt::Key_Return);
        // Return in the first field only moves on to the second; it is Return in the second that
        // submits, as changeKeepsTheSession() uses.
        QCOMPARE(QApplication::focusWidget(), page->password2Field());
        for (PasswordField* field : {page->passwordField(), page->password2Field()}) {
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            QTest::mouseClick(field->eyeButton(), Qt::LeftButton);
            QCOMPARE(field->echoMode(), QLineEdit::Normal);
            QCOMPARE(field->eyeButton()->accessibleName(), QStringLiteral("Hide password"));
        }
        // Both fields are readable at this point. Hiding the second while the first stays readable
        // shows that each eye acts on its own field only.
        QTest::mouseClick(page->password2Field()->eyeButton(), Qt::LeftButton);
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Normal);
        QCOMPARE(page->password2Field()->echoMode(), QLineEdit::Password);
    }

    // The two local checks in order, and what reaches the service as typed.
    void checks_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("password2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent");
        const S s;
        QTest::newRow("both empty") << ""
                                    << "" << s.E10002() << false;
        // This row breaks both rules, being empty and different; expecting the empty-password
        // message fixes the order of the checks.
        QTest::newRow("first empty") << ""
                                     << "abcdef" << s.E10002() << false;
        QTest::newRow("different") << "abcdef"
                                   << "abcdeg" << s.two_passwords_are_inconsistent() << false;
        // The fields are compared without trimming, so one extra space counts as a difference.
        QTest::newRow("trailing space") << "abcdef"
                                        << "abcdef " << s.two_passwords_are_inconsistent() << false;
        // Spaces only pass locally and go as typed; the service finds them too short.
        QTest::newRow("spaces only") << "   "
                                     << "   " << messageFor("E10002", QString()) << true;
    }
    void checks() {
        QFETCH(QString, password);
        QFETCH(QString, password2);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        fill(password, password2);
        // Has to exist before the click to see the request it starts. The count is read before
        // loginCode() runs, whose own request would otherwise be included.
        const NetworkWatch net;
        QTest::mouseClick(page->modifyButton(), Qt::LeftButton);
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{message});
        QTRY_VERIFY(!Feedback::instance().loadingVisible());
        QVERIFY(net.settle());
        QCOMPARE(net.started(), sent ? 1 : 0);
        const auto bodies = modifyBodies();
        QCOMPARE(bodies.size(), sent ? 1 : 0);
        if (sent) {
            const QJsonObject expected{{"email", ""},
                                       {"password", password},
                                       {"password2", password2},
                                       {"email_code", ""},
                                       {"invite_code", ""}};
            // Compares the complete object, so an added, missing or renamed key fails just as a
            // trimmed password would.
            QCOMPARE(bodies.first(), expected);
        }
        QCOMPARE(nav()->top(), page.data());
        QCOMPARE(page->passwordField()->text(), password);
        QCOMPARE(Preferences::instance().getString(PrefKeys::API_USER_TOKEN), token);
        // No row may change the password, including the one that reaches the service and is turned
        // down there.
        QCOMPARE(loginCode(kOldPassword), 200);
    }

    // Success: the message, back to the account screen, still signed in with the same token.
    void changeKeepsTheSession() {
        // The trailing space is deliberate input: the login at the end succeeds only if the form
        // sent the password exactly as typed.
        const QString fresh = QStringLiteral("new-secret ");
        fill(fresh, fresh);
        QTest::keyClick(page->password2Field(), Qt::Key_Return);
        QTRY_VERIFY(!page);
        QCOMPARE(nav()->top(), below.data());
        QCOMPARE(Feedback::instance().shownSnacks(),
                 QStringList{S().change_password_successfully()});
        QVERIFY(Utils::islogin());
        QCOMPARE(Preferences::instance().getString(PrefKeys::API_USER_TOKEN), token);
        QVERIFY(NetworkWatch().settle());  // a sign-in or sign-out event would be queued by now
        QCOMPARE(events, 0);
        // Checked together with the next line: the old password must be refused and the new one
        // accepted, so the message alone does not count as success.
        QCOMPARE(loginCode(kOldPassword), 10001);
        QCOMPARE(loginCode(fresh), 200);
    }

    // An answer that arrives after the page has gone reaches nobody.
    void lateAnswerAfterClose() {
        service->setFault(ReferenceService::Fault::Slow, kModifyPath, 300);
        fill(QStringLiteral("abcdef"), QStringLiteral("abcdef"));
        QTest::mouseClick(page->modifyButton(), Qt::LeftButton);
        // Waits until the service has the request before closing the page; popping earlier might
        // end the test without any answer under way.
        QTRY_COMPARE(modifyBodies().size(), 1);
        nav()->pop();
        QTRY_VERIFY(!page);
        QVERIFY(NetworkWatch().settle());  // the slow answer has come and been handled
        QVERIFY(Feedback::instance().shownSnacks().isEmpty());
        QVERIFY(!Feedback::instance().loadingVisible());
        QCOMPARE(nav()->top(), below.data());
        // init() does not clear faults, so without this the delay would carry over to later
        // requests for the same path.
        service->clearFaults();
    }
};

QTEST_MAIN(TestChangePassword)
#include "test_change_password.moc"
