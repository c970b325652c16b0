// A whole purchase: sign in through the sign-in state, press "Renewal", choose a method; the
// address handed to the browser is then fetched by an HTTP client the way a browser would, and
// the account's expiry read back through the API has moved on by the plan's time.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include "app/my_app.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/app_localization_delegate.h"
#include "pages/renewal/payment_method_dialog.h"
#include "pages/renewal/renewal.h"
#include "pages/renewal/renewal_button.h"
#include "pages/renewal/renewal_fixture.h"
#include "pages/renewal/renewal_state.h"
#include "pages/sign_in/sign_in_state.h"
#include "support/await_call.h"
#include "support/fakes.h"
#include "support/serve_world.h"

// Takes one new account through a purchase against the reference service and checks the expiry it
// ends with. The service is started once and kept for the run. The test signs in through
// SignInState before it builds the window, so Renewal, installed as the home page, loads for a
// signed-in user. Choosing a method leaves an address in the fake URL opener, and fetching it
// completes the payment.
class TestRenewalEndToEnd : public QObject {
    Q_OBJECT
    TestWorld world{72};
    // Declared after world, so it is destroyed before it.
    std::unique_ptr<ReferenceService> service;

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
    }

    void purchaseMovesTheExpiry() {
        const QString email = QStringLiteral("e2e@example.com");
        // An hour ahead of now, so that extending from the old expiry and extending from the
        // moment of payment give different results; the last check accepts only the first.
        const qint64 start = QDateTime::currentSecsSinceEpoch() + 3600;
        QVERIFY(service->createAccount(email, QStringLiteral("secret1"), start) > 0);

        SignInState signIn;
        signIn.record().email = email;
        signIn.record().password = QStringLiteral("secret1");
        QSignalSpy signedIn(&signIn, &SignInState::finished);
        signIn.login();
        QVERIFY(signedIn.wait(15000));
        QCOMPARE(signedIn.first().first().toBool(), true);

        // Set before MyApp is built, so that its home view is the Renewal page.
        MyApp::setHomeFactory([] { return new Renewal; });
        MyApp root;
        root.resize(1000, 760);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto* page = qobject_cast<Renewal*>(root.homeView());
        QVERIFY(page);
        QTRY_VERIFY(page->state()->ready());
        const Plan bought = *page->state()->selectedPlan();
        // Nothing has been clicked yet, so this is the plan selected by default. The 365 days in
        // the last check depend on it.
        QCOMPARE(bought.pid, std::optional<qint64>(4));  // one year

        QTest::mouseClick(page->renewalButton(), Qt::LeftButton);
        QTRY_VERIFY(page->methodDialog());
        PaymentMethodRow* alipay = page->methodDialog()->rows().at(0);
        QCOMPARE(alipay->text(), QStringLiteral("Alipay"));
        QTest::mouseClick(alipay, Qt::LeftButton);
        QTRY_COMPARE(world.urlOpener.opened.size(), 1);
        QVERIFY(!page->methodDialog());

        // Opening the payment page completes the payment.
        QNetworkAccessManager browser;
        QNetworkReply* reply = browser.get(QNetworkRequest(world.urlOpener.opened.first()));
        // Connecting after get() misses nothing: the reply finishes through the event loop, which
        // next runs in wait().
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(15000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->readAll().contains("Payment complete"));
        reply->deleteLater();

        const auto info = awaitCall<ResultUser>(
            [](auto done) { APIClient::create(nullptr)->userInfo(std::move(done)); });
        QVERIFY(info.ok());
        QVERIFY(info.value().entities);
        // One year is 365 * 24 * 3600 = 31536000 seconds, added to the old expiry exactly, with no
        // tolerance.
        QCOMPARE(info.value().entities->expired_at, std::optional<qint64>(start + 365 * 24 * 3600));
    }
};

QTEST_MAIN(TestRenewalEndToEnd)
#include "test_renewal_end_to_end.moc"
