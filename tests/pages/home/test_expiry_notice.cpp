#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/app_config.h"
#include "event/events.h"
#include "http/model/payload_records.h"
#include "http/session.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/expiry_notice.h"
#include "pages/home/home.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"

namespace {

constexpr qint64 kNow = 1'900'000'000;  // seconds; the world's clock
constexpr qint64 kDay = 24 * 3600;

QString localTime(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

// The home screen's notice of the subscription's end: none until three days before it, then
// that it ends (with when), after it that it has ended; signed in only; its "Renewal" asks for
// the renewal page; it follows the stored end as sign-in, refresh and sign-out change it.
class TestExpiryNotice : public QObject {
    Q_OBJECT
    TestWorld world{153};
    std::unique_ptr<ReferenceService> service;
    ConnectionController controller;
    Home* home = nullptr;

    void signIn(std::optional<qint64> expiredAt) {
        const QString email = QStringLiteral("n%1@example.com").arg(++m_accounts);
        service->createAccount(email, QStringLiteral("secret1"), expiredAt.value_or(0));
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, email);
        prefs.setString(PrefKeys::API_USER_TOKEN, service->issueToken(email));
        prefs.setInt(PrefKeys::API_USER_UID, m_accounts);
        if (expiredAt) prefs.setInt(PrefKeys::API_USER_EXPIRED_AT, *expiredAt);
    }
    void showHome() {
        home = new Home(controller);
        home->resize(1000, 700);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home));
    }
    // What the screen tells: nothing, or the notice's text.
    QString told() const {
        ExpiryNotice* n = home->expiryNotice();
        return n && n->isVisible() ? n->label()->text() : QString();
    }
    int m_accounts = 0;

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
    }
    void init() {
        world.resetPreferences();
        world.clock.ms = kNow * 1000;
    }
    void cleanup() {
        delete home;
        home = nullptr;
    }

    void byTimeLeft_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<std::optional<qint64>>("expiredAt");
        QTest::addColumn<QString>("text");
        const QString ended = QStringLiteral("Your subscription has ended.");
        const auto endsAt = [](qint64 at) {
            return QStringLiteral("Your subscription ends on %1.").arg(localTime(at));
        };
        QTest::newRow("4 days left") << true << std::optional(kNow + 4 * kDay) << QString();
        QTest::newRow("just over 3 days")
            << true << std::optional(kNow + 3 * kDay + 1) << QString();
        QTest::newRow("3 days left")
            << true << std::optional(kNow + 3 * kDay) << endsAt(kNow + 3 * kDay);
        QTest::newRow("2 days left")
            << true << std::optional(kNow + 2 * kDay) << endsAt(kNow + 2 * kDay);
        QTest::newRow("ends now") << true << std::optional(kNow) << ended;
        QTest::newRow("ended a year ago") << true << std::optional(kNow - 365 * kDay) << ended;
        QTest::newRow("ended at 0") << true << std::optional<qint64>(0) << ended;
        QTest::newRow("no end stored") << true << std::optional<qint64>() << QString();
        QTest::newRow("signed out, ended") << false << std::optional(kNow - kDay) << QString();
    }
    void byTimeLeft() {
        QFETCH(bool, signedIn);
        QFETCH(std::optional<qint64>, expiredAt);
        QFETCH(QString, text);
        if (signedIn)
            signIn(expiredAt);
        else if (expiredAt)
            Preferences::instance().setInt(PrefKeys::API_USER_EXPIRED_AT, *expiredAt);
        showHome();
        QCOMPARE(told(), text);
        // Nothing to tell makes no notice at all.
        if (text.isEmpty()) QVERIFY(!home->expiryNotice());
    }

    // "Renewal" is offered whether the end is near or past, and asks for the renewal page.
    void renewalAsksForTheRenewalPage() {
        for (const qint64 at : {kNow + kDay, kNow - kDay}) {
            world.resetPreferences();
            signIn(at);
            showHome();
            QSignalSpy asked(home, &Home::renewalRequested);
            QPushButton* renewal = home->expiryNotice()->renewalButton();
            QVERIFY(renewal->isVisible());
            QCOMPARE(renewal->text(), QStringLiteral("Renewal"));
            QTest::mouseClick(renewal, Qt::LeftButton);
            QCOMPARE(asked.count(), 1);
            delete home;
            home = nullptr;
        }
    }

    // What the account's refresh leaves: the fresh record, cached, and its announcement.
    static void refreshedRecord(qint64 expiredAt) {
        Preferences::instance().setString(
            PrefKeys::API_USER_INFO,
            QStringLiteral(R"({"email":"a@example.com","expired_at":%1})").arg(expiredAt));
        AppConfig::GLOBAL_EVENT_BUS().fire<UserExpiryChangedEvent>();
    }

    // A new end from the account's refresh, a sign-out and a sign-in each show at once.
    void followsTheStoredEnd() {
        signIn(kNow + 10 * kDay);
        showHome();
        QCOMPARE(told(), QString());

        refreshedRecord(kNow + kDay);
        QTRY_COMPARE(told(),
                     QStringLiteral("Your subscription ends on %1.").arg(localTime(kNow + kDay)));
        refreshedRecord(kNow - 60);
        QTRY_COMPARE(told(), QStringLiteral("Your subscription has ended."));
        // A renewal paid in the browser, seen by the next refresh.
        refreshedRecord(kNow + 30 * kDay);
        QTRY_COMPARE(told(), QString());

        refreshedRecord(kNow - 60);
        QTRY_VERIFY(!told().isEmpty());
        Session::signOut();
        QTRY_COMPARE(told(), QString());

        UserInfo user;
        user.email = QStringLiteral("back@example.com");
        user.expired_at = kNow + 2 * kDay;
        user.uid = service->createAccount(*user.email, QStringLiteral("secret1"), *user.expired_at);
        user.token = service->issueToken(*user.email);
        ResultUser answer;
        answer.entities = user;
        QVERIFY(Session::acceptSignIn(answer));
        QTRY_VERIFY(told().startsWith(QStringLiteral("Your subscription ends on")));
    }

    // The notice moves from "ends" to "ended" when the end passes while the screen is shown.
    void passesToEndedWhenTheTimeComes() {
        world.clock.ms = -1;  // the real time: the notice's own timer must bring the change
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        signIn(now + 2);
        showHome();
        QVERIFY(told().startsWith(QStringLiteral("Your subscription ends on")));
        QTRY_COMPARE_WITH_TIMEOUT(told(), QStringLiteral("Your subscription has ended."), 10000);
    }

    // Texts follow the language.
    void inEveryLanguage() {
        signIn(kNow - kDay);
        showHome();
        const auto switchTo = [this](const char* language, const char* country) {
            AppLocalizationDelegate::apply({QLatin1String(language), QLatin1String(country)});
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(home, &change);
        };
        switchTo("zh", "CN");
        QCOMPARE(told(), QStringLiteral("您的订阅已到期。"));
        QCOMPARE(home->expiryNotice()->renewalButton()->text(), QStringLiteral("续费"));
        switchTo("en", "US");
        QCOMPARE(told(), QStringLiteral("Your subscription has ended."));
    }
};

QTEST_MAIN(TestExpiryNotice)
#include "test_expiry_notice.moc"
