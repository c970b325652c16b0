#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>

#include "app/my_app.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "pages/sign_in/sign_in.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/network_watch.h"
#include "support/serve_world.h"
#include "ui/html_fragment_view.h"
#include "ui/navigator.h"

namespace {

// Answers every request with one fixed JSON body, for answers the reference service never gives.
class FixedAnswerServer : public QTcpServer {
  public:
    explicit FixedAnswerServer(QByteArray body) : m_body(std::move(body)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_seen += s->readAll();
                    if (!m_seen.contains("\r\n\r\n")) return;
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                        "Content-Length: " +
                        QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

  private:
    QByteArray m_body;
    QByteArray m_seen;
};

const QString kPassword = QStringLiteral("secret1");

}  // namespace

// The sign-in page in the root view against the reference service on loopback.
class TestSignInPage : public QObject {
    Q_OBJECT
    TestWorld world{22};
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<MyApp> root;
    QPointer<SignIn> page;
    QString kEmail;  // a fresh account name per test: the service keeps its accounts
    int run = 0;
    int loggedIn = 0;
    QObject listener;

    Navigator* nav() const { return root->pageNavigator(); }
    void fill(const QString& email, const QString& password) {
        page->emailField()->setFocus();
        QTest::keyClicks(page->emailField(), email);
        QTest::keyClicks(page->passwordField(), password);
    }
    QStringList signInValues() const {
        auto& p = Preferences::instance();
        QStringList out;
        for (auto key : {PrefKeys::API_USER_EMAIL, PrefKeys::API_USER_TOKEN}) {
            out << p.getString(key).value_or(QStringLiteral("<absent>"));
        }
        for (auto key : {PrefKeys::API_USER_UID, PrefKeys::API_USER_EXPIRED_AT}) {
            const auto v = p.getInt(key);
            out << (v ? QString::number(*v) : QStringLiteral("<absent>"));
        }
        return out;
    }
    int loginRequests() const {
        int n = 0;
        for (const auto& r : service->requests())
            n += r.path == QLatin1String("/api/v1/user/login");
        return n;
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
        AppConfig::GLOBAL_EVENT_BUS().on<UserLoggedInEvent>(&listener, [this] { ++loggedIn; });
        root = std::make_unique<MyApp>();
        root->resize(900, 760);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }
    void init() {
        world.resetPreferences();
        service->clearRequests();
        service->setDeviceLimit(5);
        loggedIn = 0;
        kEmail = QStringLiteral("user%1@example.com").arg(++run);
        nav()->popToHome();
        page = qobject_cast<SignIn*>(nav()->push(QStringLiteral("/sign_in")));
        QVERIFY(page);
        QTRY_COMPARE(QApplication::focusWidget(), page->emailField());
    }

    void formRefusesAnEmptyEmail() {
        fill(QStringLiteral("   "), kPassword);
        const NetworkWatch net;
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        QTRY_COMPARE(Feedback::instance().shownSnacks(),
                     QStringList{"The email format is incorrect"});
        QCOMPARE(net.started(), 0);
        QCOMPARE(loginRequests(), 0);
        QCOMPARE(nav()->top(), page.data());
    }

    void spacesOnlyPasswordIsSentAndEmailIsTrimmed() {
        service->createAccount(kEmail, kPassword, 4102444800LL);
        fill(QStringLiteral("  ") + kEmail + QStringLiteral(" "), QStringLiteral("   "));
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        QTRY_COMPARE(loginRequests(), 1);
        const QJsonObject sent = QJsonDocument::fromJson(service->lastRequest().body).object();
        QCOMPARE(sent.value("email").toString(), kEmail);
        QCOMPARE(sent.value("password").toString(), QStringLiteral("   "));
        // Refused: the service's message shows, the form stays as typed.
        QTRY_VERIFY(!Feedback::instance().shownSnacks().isEmpty());
        QVERIFY(NetworkWatch().settle());
        QCOMPARE(nav()->top(), page.data());
        QCOMPARE(page->emailField()->text(), QStringLiteral("  ") + kEmail + QStringLiteral(" "));
        QVERIFY(!Utils::islogin());
    }

    void enterSignsInStoresTheAccountAndCloses() {
        const qint64 uid = service->createAccount(kEmail, kPassword, 4102444800LL);
        fill(kEmail, kPassword);
        QTest::keyClick(page->passwordField(), Qt::Key_Return);
        QTRY_VERIFY(!page);  // popped and deleted
        QCOMPARE(nav()->depth(), 0);
        const QStringList values = signInValues();
        QCOMPARE(values.at(0), kEmail);
        QVERIFY(!values.at(1).isEmpty() && values.at(1) != QLatin1String("<absent>"));
        QCOMPARE(values.at(2), QString::number(uid));
        QCOMPARE(values.at(3), QStringLiteral("4102444800"));
        QVERIFY(Utils::islogin());
        QTRY_COMPARE(loggedIn, 1);
    }

    void deviceLimitShowsBothMessagesInOrder() {
        service->createAccount(kEmail, kPassword, 4102444800LL);
        service->setDeviceLimit(0);  // no room for this device
        fill(kEmail, kPassword);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        const S s;
        QTRY_COMPARE(
            Feedback::instance().shownSnacks(),
            (QStringList{messageFor(QStringLiteral("E10018"), QString()), s.device_limit_tips()}));
        QCOMPARE(nav()->top(), page.data());
        QCOMPARE(signInValues(), QStringList(4, QStringLiteral("<absent>")));
        QCOMPARE(loggedIn, 0);
    }

    void successWithoutTokenStoresNothing() {
        service.reset();  // the address is needed for an answer the service never gives
        FixedAnswerServer fake(R"({"code":200,"result":true,"entities":)"
                               R"({"uid":9,"email":"x@example.com","expired_at":4102444800}})");
        QVERIFY(fake.listen(QHostAddress(world.host1()), 5087));
        fill(kEmail, kPassword);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        QTRY_VERIFY(!Feedback::instance().shownSnacks().isEmpty());
        QVERIFY(NetworkWatch().settle());
        QCOMPARE(signInValues(), QStringList(4, QStringLiteral("<absent>")));
        QCOMPARE(nav()->top(), page.data());
        QCOMPARE(loggedIn, 0);
        fake.close();
        service = serveWorld(world);
        QVERIFY(service);
    }

    void eyeTogglesAndNamesWhatItDoes() {
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(page->eyeButton()->accessibleName(), QStringLiteral("Show password"));
        QTest::mouseClick(page->eyeButton(), Qt::LeftButton);
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Normal);
        QCOMPARE(page->eyeButton()->accessibleName(), QStringLiteral("Hide password"));
        QTest::mouseClick(page->eyeButton(), Qt::LeftButton);
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Password);
    }

    void formTextsAndStatementLinks() {
        QCOMPARE(page->forgetPasswordButton()->text(), QStringLiteral("Forget password?"));
        const QString html = page->statement()->text();
        QVERIFY(html.contains(QLatin1String("color:#808080")));
        QVERIFY(html.contains(QLatin1String("font-size:10px")));
        const QString terms = world.deployment.website + QStringLiteral("/terms.html");
        QVERIFY2(html.contains(terms), qPrintable(html));
        emit page->statement()->linkActivated(QStringLiteral("javascript:alert(1)"));
        emit page->statement()->linkActivated(QStringLiteral("file:///etc/passwd"));
        emit page->statement()->linkActivated(terms);
        QCOMPARE(world.urlOpener.opened, QList<QUrl>{QUrl(terms)});
        world.urlOpener.opened.clear();

        QTest::mouseClick(page->forgetPasswordButton(), Qt::LeftButton);
        QCOMPARE(nav()->top()->routePath(), QStringLiteral("/reset_password"));
        nav()->pop();
        QCOMPARE(nav()->top(), page.data());
    }

    void signUpClosingClosesSignInOnlyWhenSignedIn() {
        QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
        QCOMPARE(nav()->top()->routePath(), QStringLiteral("/sign_up"));
        nav()->pop();                  // left with the back arrow
        QVERIFY(drainPostedEvents());  // the sign-in page decides on a queued turn
        QCOMPARE(nav()->top(), page.data());

        QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
        auto& prefs = Preferences::instance();  // what a successful sign-up stores
        prefs.setString(PrefKeys::API_USER_EMAIL, kEmail);
        prefs.setString(PrefKeys::API_USER_TOKEN, QStringLiteral("tok"));
        prefs.setInt(PrefKeys::API_USER_UID, 3);
        nav()->pop();
        QTRY_VERIFY(!page);
        QCOMPARE(nav()->depth(), 0);
    }
};

QTEST_MAIN(TestSignInPage)
#include "test_sign_in_page.moc"
