#include <QDateTime>
#include <QtTest>
#include <memory>

#include "app/shell/desktop_notices.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "pages/home/expiry_notice.h"
#include "pages/home/home_state.h"
#include "support/fakes.h"

using Recovery = ConnectionController::Recovery;
using Shown = FakeDesktopNotifier::Notice;
Q_DECLARE_METATYPE(QList<Recovery>)

// The desktop notices over the run's controller and the home page's data, with the fake
// notifier and clock of the test's world.
class TestDesktopNotices : public QObject {
    Q_OBJECT
    TestWorld world{161};
    std::unique_ptr<ConnectionController> controller;
    std::unique_ptr<HomeState> home;
    std::unique_ptr<DesktopNotices> notices;
    const qint64 kNoonMs = QDateTime(QDate(2027, 1, 3), QTime(12, 0)).toMSecsSinceEpoch();

    // Signed in with the subscription ending `days` from now; the line "Tokyo 1" remembered.
    void signIn(double days) {
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, QStringLiteral("ann@example.com"));
        prefs.setString(PrefKeys::API_USER_TOKEN, QStringLiteral("t0ken"));
        prefs.setInt(PrefKeys::API_USER_UID, 7);
        prefs.setInt(PrefKeys::API_USER_EXPIRED_AT, world.clock.ms / 1000 + qint64(days * 86400));
    }
    // A new run's home page and notices.
    void make() {
        notices.reset();
        home = std::make_unique<HomeState>(*controller);
        notices = std::make_unique<DesktopNotices>(*controller, home.get());
    }
    Shown expiryNotice() const {
        return {DesktopNotices::expiryTag(), S().subscription_ends_within_three_days(),
                ExpiryNotice::text(HomeState::Expiry::EndsSoon, home->expiredAt())};
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
    }
    void init() {
        world.resetPreferences();
        world.notifier.shown.clear();
        world.clock.ms = kNoonMs;
        controller = std::make_unique<ConnectionController>();
        Preferences::instance().setString(PrefKeys::API_USER_SELECTED_LINE_LID,
                                          QStringLiteral("l1"));
        Preferences::instance().setString(PrefKeys::API_USER_SELECTED_LINE_NAME,
                                          QStringLiteral("Tokyo 1"));
    }
    void cleanup() {
        notices.reset();
        home.reset();
        controller.reset();
    }

    // Dropped, back, lost: one notice each, under one tag so each takes the last one's place,
    // with the line's name; a switch turned off silences its kind only.
    void connectionNotices_data() {
        QTest::addColumn<QString>("offKey");
        QTest::addColumn<QList<Recovery>>("told");
        QTest::addColumn<QStringList>("summaries");
        const QList<Recovery> story{Recovery::Dropped, Recovery::Restored, Recovery::Dropped,
                                    Recovery::Lost};
        const S s;
        QTest::newRow("all on") << QString() << story
                                << QStringList{s.connection_dropped(), s.connection_back(),
                                               s.connection_dropped(), s.connection_lost()};
        QTest::newRow("dropped off") << QString(PrefKeys::SETTING_NOTIFY_DROPPED) << story
                                     << QStringList{s.connection_back()};
        QTest::newRow("back off") << QString(PrefKeys::SETTING_NOTIFY_BACK) << story
                                  << QStringList{s.connection_dropped(), s.connection_dropped(),
                                                 s.connection_lost()};
    }
    void connectionNotices() {
        QFETCH(QString, offKey);
        QFETCH(QList<Recovery>, told);
        QFETCH(QStringList, summaries);
        if (!offKey.isEmpty()) Preferences::instance().setInt(offKey, 0);
        make();
        for (Recovery r : told) emit controller->recovery(r);
        QList<Shown> expected;
        for (const QString& summary : summaries)
            expected << Shown{DesktopNotices::connectionTag(), summary, QStringLiteral("Tokyo 1")};
        QCOMPARE(world.notifier.shown, expected);
    }

    // Within three days of the end: told at the end of start-up, then not again that local
    // day, not by a redraw, not by a restart; again on the next day.
    void expiryIsToldOncePerDay() {
        signIn(2);
        make();
        QVERIFY(world.notifier.shown.isEmpty());  // nothing before start-up is done
        notices->start();
        QCOMPARE(world.notifier.shown, QList<Shown>{expiryNotice()});
        QVERIFY(world.notifier.shown.first().body.contains(QStringLiteral("2027-01-05")));
        notices->checkExpiry();
        emit home->changed();
        make();
        notices->start();
        QCOMPARE(world.notifier.shown.size(), 1);

        world.clock.ms += 12LL * 3600 * 1000 + 60000;  // just past midnight
        notices->checkExpiry();
        QCOMPARE(world.notifier.shown, (QList<Shown>{expiryNotice(), expiryNotice()}));
    }

    void expiryIsNotTold_data() {
        QTest::addColumn<double>("days");  // from now; 0: signed out
        QTest::addColumn<bool>("switchedOff");
        QTest::newRow("five days left") << 5.0 << false;
        QTest::newRow("ended") << -1.0 << false;
        QTest::newRow("signed out") << 0.0 << false;
        QTest::newRow("switched off") << 2.0 << true;
    }
    void expiryIsNotTold() {
        QFETCH(double, days);
        QFETCH(bool, switchedOff);
        if (days != 0) signIn(days);
        if (switchedOff) Preferences::instance().setInt(PrefKeys::SETTING_NOTIFY_EXPIRY, 0);
        make();
        notices->start();
        QVERIFY(world.notifier.shown.isEmpty());
        QVERIFY(!Preferences::instance().contains(PrefKeys::EXPIRY_NOTIFIED_DAY));
    }

    // The end coming within three days while the program runs is told when the home screen's
    // notice changes to it.
    void expiryComingCloserIsTold() {
        signIn(3.0 + 1.0 / 24);
        make();
        notices->start();
        QVERIFY(world.notifier.shown.isEmpty());
        world.clock.ms += 2LL * 3600 * 1000;
        home->updateExpiry();
        QCOMPARE(world.notifier.shown, QList<Shown>{expiryNotice()});
    }
};

QTEST_MAIN(TestDesktopNotices)
#include "test_desktop_notices.moc"
