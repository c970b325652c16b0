// The sign-up and password-reset forms in the root view, against the reference service on
// loopback, with the countdown's one-second timer fired by hand.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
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
#include "pages/code_form/code_form_state.h"
#include "pages/reset_password/reset_password.h"
#include "pages/sign_in/sign_in.h"
#include "pages/sign_up/sign_up.h"
#include "reference_service.h"
#include "support/await_call.h"
#include "support/fakes.h"
#include "support/manual_timer.h"
#include "support/network_watch.h"
#include "support/serve_world.h"
#include "ui/html_fragment_view.h"
#include "ui/navigator.h"
#include "ui/password_field.h"

namespace {

const QString kPassword = QStringLiteral("secret-1");
const QString kSendPath = QStringLiteral("/api/v1/user/send_verify");
const QStringList kFormPaths{kSendPath, QStringLiteral("/api/v1/user/register"),
                             QStringLiteral("/api/v1/user/password/reset")};

}  // namespace

enum Screen { SignUpScreen, ResetScreen };

Q_DECLARE_METATYPE(Screen)

class TestCodeForms : public QObject {
    Q_OBJECT
    TestWorld world{50};
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<MyApp> root;
    std::unique_ptr<ManualTimers> timers;
    QPointer<SignIn> signIn;
    QPointer<CodeFormPage> page;
    QString email;  // a fresh address per test: the service keeps accounts and codes
    int run = 0;
    int loggedIn = 0;
    QObject listener;

    Navigator* nav() const { return root->pageNavigator(); }
    CodeFormState* state() const { return page->formState(); }
    // Opens the form the way a user does, from the sign-in screen.
    bool open(Screen screen) {
        QTest::mouseClick(
            screen == SignUpScreen ? signIn->signUpButton() : signIn->forgetPasswordButton(),
            Qt::LeftButton);
        page = qobject_cast<CodeFormPage*>(nav()->top());
        return page && page->isVisible();
    }
    void type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    int formRequests() const {
        int n = 0;
        for (const auto& r : service->requests()) n += kFormPaths.contains(r.path);
        return n;
    }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : service->requests()) n += r.path == path;
        return n;
    }
    QJsonObject lastBodyTo(const QString& path) const {
        const auto all = service->requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->path == path) return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
    QString sendLabel() const { return page->sendButton()->text(); }
    bool sendEnabled() const { return page->sendButton()->isEnabled(); }
    QStringList storedSignIn() const {
        auto& p = Preferences::instance();
        return {p.getString(PrefKeys::API_USER_EMAIL).value_or(QString()),
                p.getString(PrefKeys::API_USER_TOKEN).value_or(QString()),
                QString::number(p.getInt(PrefKeys::API_USER_UID).value_or(-1)),
                QString::number(p.getInt(PrefKeys::API_USER_EXPIRED_AT).value_or(-1))};
    }
    static void addScreens() {
        QTest::addColumn<Screen>("screen");
        QTest::newRow("sign-up") << SignUpScreen;
        QTest::newRow("reset") << ResetScreen;
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
        AppConfig::GLOBAL_EVENT_BUS().on<UserLoggedInEvent>(&listener, [this] { ++loggedIn; });
        root = std::make_unique<MyApp>();
        root->resize(900, 900);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }
    void init() {
        world.resetPreferences();
        service->clearRequests();
        service->clearFaults();
        Feedback::instance().reset();
        Feedback::instance().setSnackDuration(10);
        loggedIn = 0;
        timers = std::make_unique<ManualTimers>();
        email = QStringLiteral("form%1@example.com").arg(++run);
        nav()->popToHome();
        signIn = qobject_cast<SignIn*>(nav()->push(QStringLiteral("/sign_in")));
        QVERIFY(signIn);
    }
    void cleanup() {
        nav()->popToHome();
        QTest::qWait(0);
        timers.reset();
    }

    // Titles, labels and the statement; focus starts in the e-mail field; every change lands
    // in the record; the action key walks the fields and the last one runs the main button.
    void formAndKeyboard_data() { addScreens(); }
    void formAndKeyboard() {
        QFETCH(Screen, screen);
        QVERIFY(open(screen));
        const S s;
        const bool up = screen == SignUpScreen;
        QCOMPARE(page->titleText(), up ? s.Sign_up() : s.reset_password());
        QCOMPARE(page->mainButton()->text(), up ? s.Sign_up() : s.confirm_reset());
        QCOMPARE(page->passwordField()->accessibleName(), up ? s.Password() : s.new_password());
        QCOMPARE(page->password2Field()->accessibleName(),
                 up ? s.Repeat_password() : s.repeat_new_password());
        QCOMPARE(page->inviteField() != nullptr, up);
        QCOMPARE(sendLabel(), s.Send());
        QVERIFY(page->statement()->text().contains(QLatin1String("color:#808080")));
        QVERIFY(page->statement()->text().contains(world.deployment.website + "/terms.html"));

        QTRY_COMPARE(QApplication::focusWidget(), page->emailField());
        QList<QLineEdit*> chain{page->emailField(), page->codeField(), page->passwordField(),
                                page->password2Field()};
        if (up) chain << page->inviteField();
        const QStringList typed{"  " + email, "123456", "pw 1", "pw 2", "INV1"};
        for (int i = 0; i < chain.size(); ++i) {
            QCOMPARE(QApplication::focusWidget(), chain.at(i));
            QTest::keyClicks(chain.at(i), typed.at(i));
            if (i + 1 < chain.size()) QTest::keyClick(chain.at(i), Qt::Key_Return);
        }
        Register& r = state()->record();
        QCOMPARE(QStringList({r.email, r.email_code, r.password, r.password2}), typed.mid(0, 4));
        QCOMPARE(r.invite_code, up ? typed.at(4) : QString());
        // The last field's action key runs the form's checks: the passwords differ.
        QTest::keyClick(chain.last(), Qt::Key_Return);
        QTRY_COMPARE(Feedback::instance().shownSnacks(),
                     QStringList{s.two_passwords_are_inconsistent()});
        QCOMPARE(r.email, email);  // stripped in the record, as typed on screen
        QCOMPARE(page->emailField()->text(), "  " + email);

        for (PasswordField* field : {page->passwordField(), page->password2Field()}) {
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            QCOMPARE(field->eyeButton()->accessibleName(), QStringLiteral("Show password"));
            QTest::mouseClick(field->eyeButton(), Qt::LeftButton);
            QCOMPARE(field->echoMode(), QLineEdit::Normal);
            QCOMPARE(field->eyeButton()->accessibleName(), QStringLiteral("Hide password"));
        }
        QTest::mouseClick(page->passwordField()->eyeButton(), Qt::LeftButton);
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(page->password2Field()->echoMode(), QLineEdit::Normal);
    }

    // Only the first failing check speaks, and nothing is sent.
    void localChecks_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("password2");
        QTest::addColumn<QString>("message");
        const S s;
        for (Screen screen : {SignUpScreen, ResetScreen}) {
            const char* name = screen == SignUpScreen ? "sign-up" : "reset";
            auto row = [&](const char* what) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(name, what)));
            };
            *row("spaces only") << screen << "   "
                                << "1"
                                << "a"
                                << "b" << s.E10003();
            *row("single-label domain") << screen << "u@localhost"
                                        << "1"
                                        << "a"
                                        << "a" << s.E10003();
            *row("last label ends in a digit") << screen << "u@example.c0"
                                               << "1"
                                               << "a"
                                               << "a" << s.E10003();
            *row("empty code wins over differing passwords") << screen << "u@example.com"
                                                             << ""
                                                             << "a"
                                                             << "b" << s.E10008();
            *row("empty password") << screen << "u@example.com"
                                   << "1"
                                   << ""
                                   << "" << s.E10002();
            *row("trailing space differs") << screen << "u@example.com"
                                           << "1"
                                           << "pass1"
                                           << "pass1 " << s.two_passwords_are_inconsistent();
        }
    }
    void localChecks() {
        QFETCH(Screen, screen);
        QFETCH(QString, address);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, password2);
        QFETCH(QString, message);
        QVERIFY(open(screen));
        type(page->emailField(), address);
        type(page->codeField(), code);
        type(page->passwordField(), password);
        type(page->password2Field(), password2);
        const NetworkWatch net;
        QTest::mouseClick(page->mainButton(), Qt::LeftButton);
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{message});
        QVERIFY(drainPostedEvents());
        QCOMPARE(net.started(), 0);
        QCOMPARE(formRequests(), 0);
        QCOMPARE(nav()->top(), page.data());
        QCOMPARE(storedSignIn(), (QStringList{"", "", "-1", "-1"}));
    }

    // "Send" with an address that fails the check: the message, no request, no countdown.
    void sendRefusesBadAddress_data() { addScreens(); }
    void sendRefusesBadAddress() {
        QFETCH(Screen, screen);
        QVERIFY(open(screen));
        type(page->emailField(), QStringLiteral("user@example"));
        const NetworkWatch net;
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{S().E10003()});
        QVERIFY(drainPostedEvents());
        QCOMPARE(net.started(), 0);
        QCOMPARE(formRequests(), 0);
        QVERIFY(!timers->last);
        QVERIFY(sendEnabled());
    }

    // Enabled for the first second, then 59 ... 0 each for one second and disabled, "Send"
    // again one second after 0.
    void countdown_data() { addScreens(); }
    void countdown() {
        QFETCH(Screen, screen);
        QVERIFY(open(screen));
        type(page->emailField(), email + "  ");
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QVERIFY(timers->last && timers->last->isActive());  // started before the request
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{S().sent_successfully()});
        QCOMPARE(lastBodyTo(kSendPath).value("email").toString(), email);
        QVERIFY(!service->lastVerificationCode(email).isEmpty());
        QCOMPARE(sendLabel(), S().Send());
        QVERIFY(sendEnabled());
        QVERIFY(!Feedback::instance().loadingVisible());

        page->sendButton()->setFocus();
        for (int left = 59; left >= 0; --left) {
            QVERIFY(timers->last->fire());
            QCOMPARE(QApplication::focusWidget(), page->codeField());
            QCOMPARE(sendLabel(), QString::number(left));
            QVERIFY(!sendEnabled());
        }
        QVERIFY(timers->last->fire());
        QCOMPARE(sendLabel(), S().Send());
        QVERIFY(sendEnabled());
        QVERIFY(!timers->last->isActive());
        QCOMPARE(requestsTo(kSendPath), 1);
    }

    // What a refused or failed code request does to the countdown on each screen.
    void codeRequestFailures_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("sendBackAtOnce");
        QTest::newRow("sign-up, refused address") << SignUpScreen << "10003" << true;
        QTest::newRow("sign-up, too frequent") << SignUpScreen << "10006" << true;
        QTest::newRow("sign-up, HTTP 500") << SignUpScreen << "500" << false;
        QTest::newRow("reset, refused address") << ResetScreen << "10003" << true;
        QTest::newRow("reset, too frequent") << ResetScreen << "10006" << false;
        QTest::newRow("reset, HTTP 500") << ResetScreen << "500" << false;
    }
    void codeRequestFailures() {
        QFETCH(Screen, screen);
        QFETCH(QString, failure);
        QFETCH(bool, sendBackAtOnce);
        QVERIFY(open(screen));
        QSignalSpy answered(state(), &CodeFormState::sendFinished);
        int expectedCode = failure.toInt();
        if (failure == "10003") {
            // Well-formed for the client, refused by the service.
            type(page->emailField(), QStringLiteral("user@[10.0.0.1]"));
        } else if (failure == "10006") {
            // A second press within the first second asks again too soon.
            type(page->emailField(), email);
            QTest::mouseClick(page->sendButton(), Qt::LeftButton);
            QTRY_COMPARE(answered.size(), 1);
            QCOMPARE(answered.at(0).at(0).toInt(), 200);
            answered.clear();
            QVERIFY(sendEnabled());
        } else {
            type(page->emailField(), email);
            service->setFault(ReferenceService::Fault::Status500, kSendPath);
            expectedCode = 0;
        }
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toInt(), expectedCode);
        QTRY_VERIFY(!Feedback::instance().shownSnacks().isEmpty());
        if (expectedCode) {
            QCOMPARE(Feedback::instance().shownSnacks().last(),
                     messageFor("E" + failure, QString()));
        }
        QVERIFY(!Feedback::instance().loadingVisible());
        QCOMPARE(state()->countdown(), 60);
        if (sendBackAtOnce) {
            QVERIFY(!timers->last->isActive());
            QVERIFY(sendEnabled());
            QCOMPARE(sendLabel(), S().Send());
        } else {
            QVERIFY(timers->last->isActive());
            if (failure == "10006") QCOMPARE(timers->last->starts, 2);  // the second begun again
            QVERIFY(timers->last->fire());
            QCOMPARE(sendLabel(), QStringLiteral("59"));
            QVERIFY(!sendEnabled());
        }
    }

    // A whole sign-up with the code the service mailed: both pages close, the user is in.
    void signUpSignsInAndClosesBothPages() {
        QVERIFY(open(SignUpScreen));
        type(page->emailField(), " " + email + " ");
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{S().sent_successfully()});
        type(page->codeField(), service->lastVerificationCode(email));
        type(page->passwordField(), kPassword);
        type(page->password2Field(), kPassword);
        QTest::mouseClick(page->mainButton(), Qt::LeftButton);
        QTRY_VERIFY(!page);
        QTRY_VERIFY(!signIn);
        QCOMPARE(nav()->depth(), 0);
        QVERIFY(Utils::islogin());
        const QStringList stored = storedSignIn();
        QCOMPARE(stored.at(0), email);
        QVERIFY(!stored.at(1).isEmpty());
        QCOMPARE(stored.at(3).toLongLong(), service->accountExpiry(email));
        QTRY_COMPARE(loggedIn, 1);
        const QJsonObject sent = lastBodyTo(QStringLiteral("/api/v1/user/register"));
        QCOMPARE(sent.value("email").toString(), email);
        QCOMPARE(sent.value("invite_code").toString(), QString());
        QVERIFY(sent.contains("invite_code"));
    }

    // Refused by the service: its message, nothing stored, the form as typed.
    void signUpRefused_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("wrong code") << "10008";
        QTest::newRow("address registered") << "10004";
    }
    void signUpRefused() {
        QFETCH(QString, why);
        if (why == "10004") service->createAccount(email, kPassword, 4102444800LL);
        QVERIFY(open(SignUpScreen));
        type(page->emailField(), email);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(Feedback::instance().shownSnacks().size(), 1);
        const QString code = service->lastVerificationCode(email);
        type(page->codeField(), why == "10008" ? (code == "000000" ? "111111" : "000000") : code);
        type(page->passwordField(), kPassword);
        type(page->password2Field(), kPassword);
        QTest::mouseClick(page->mainButton(), Qt::LeftButton);
        QTRY_COMPARE(Feedback::instance().shownSnacks().size(), 2);
        QCOMPARE(Feedback::instance().shownSnacks().last(), messageFor("E" + why, QString()));
        QVERIFY(NetworkWatch().settle());  // a sign-in event would be queued by now
        QCOMPARE(nav()->top(), page.data());
        QCOMPARE(storedSignIn(), (QStringList{"", "", "-1", "-1"}));
        QCOMPARE(loggedIn, 0);
        QCOMPARE(page->passwordField()->text(), kPassword);
    }

    // A reset sets the new password and goes back to sign-in, still signed out.
    void resetLeavesUserSignedOut() {
        service->createAccount(email, QStringLiteral("old-secret"), 4102444800LL);
        QVERIFY(open(ResetScreen));
        type(page->emailField(), email);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{S().sent_successfully()});
        type(page->codeField(), service->lastVerificationCode(email));
        type(page->passwordField(), kPassword);
        type(page->password2Field(), kPassword);
        QTest::keyClick(page->password2Field(), Qt::Key_Return);
        QTRY_VERIFY(!page);
        QCOMPARE(nav()->top(), signIn.data());
        QCOMPARE(Feedback::instance().shownSnacks().last(), S().reset_password_successfully());
        QVERIFY(!Utils::islogin());
        QCOMPARE(storedSignIn(), (QStringList{"", "", "-1", "-1"}));
        QCOMPARE(loggedIn, 0);
        QCOMPARE(lastBodyTo(QStringLiteral("/api/v1/user/password/reset"))
                     .value("invite_code")
                     .toString(),
                 QString());

        // The service now takes the new password only.
        for (const auto& [password, code] :
             {std::pair{QStringLiteral("old-secret"), 10001}, std::pair{kPassword, 200}}) {
            const Login login{email, password};
            const auto answer =
                awaitCall<ResultUser>([&](auto cb) { APIClient::create(this)->login(login, cb); });
            QVERIFY(answer.ok());
            QCOMPARE(answer.value().code, code);
        }
    }

    // Closing the page mid-countdown (and, on the reset screen, which shows no overlay, while
    // the code request is under way): nothing reaches the closed page.
    void closingStopsCountdownAndIgnoresLateAnswers_data() { addScreens(); }
    void closingStopsCountdownAndIgnoresLateAnswers() {
        QFETCH(Screen, screen);
        QVERIFY(open(screen));
        QSignalSpy answered(state(), &CodeFormState::sendFinished);
        type(page->emailField(), email);
        service->setFault(ReferenceService::Fault::Slow, kSendPath, 300);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QPointer<ManualSecondTimer> timer = timers->last;
        QVERIFY(timer && timer->isActive());
        QTRY_COMPARE(requestsTo(kSendPath), 1);
        if (screen == SignUpScreen) {
            // The overlay holds the page until the answer is in.
            QVERIFY(Feedback::instance().loadingVisible());
            QTRY_COMPARE(answered.size(), 1);
            QVERIFY(timer->fire());
            QCOMPARE(sendLabel(), QStringLiteral("59"));
            answered.clear();
            Feedback::instance().reset();
        }
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QCOMPARE(nav()->top(), signIn.data());
        QVERIFY(!timer || !timer->isActive());  // stopped as the page closed
        QTRY_VERIFY(!page);
        QVERIFY(!timer);                   // and gone with it
        QVERIFY(NetworkWatch().settle());  // the slow answer has come, to nobody
        QCOMPARE(answered.size(), 0);
        QVERIFY(Feedback::instance().shownSnacks().isEmpty());
        QVERIFY(!Feedback::instance().loadingVisible());
        QCOMPARE(nav()->top(), signIn.data());
    }

    // The real timer counts in whole seconds.
    void realTimerCounts() {
        timers.reset();
        QVERIFY(open(SignUpScreen));
        type(page->emailField(), email);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QCOMPARE(sendLabel(), S().Send());
        QTRY_COMPARE_WITH_TIMEOUT(sendLabel(), QStringLiteral("59"), 5000);
        QVERIFY(!sendEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(sendLabel(), QStringLiteral("58"), 5000);
    }
};

QTEST_MAIN(TestCodeForms)
#include "test_code_forms.moc"
