/*
 * Exercises services that the whole program shares, so state left by one test can reach the next.
 * The event bus queues what is fired and delivers it from the event loop, in order, to listeners
 * tied to an owner object. Feedback shows short messages one after another and keeps a loading
 * flag. Deployment settings are parsed from JSON and either come back complete or are refused with
 * a reason.
 */
#include <QtTest>

#include "config/deployment.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"

// The small app-wide services: event bus, message queue and loading flag, deployment settings.
class AppServicesTest : public QObject {
    Q_OBJECT
  private slots:
    void eventsAreDeliveredAfterTheFiringCodeHasGoneOn() {
        auto& bus = AppConfig::GLOBAL_EVENT_BUS();
        QObject owner;
        QStringList log;
        bus.on<UserLoggedInEvent>(&owner, [&] { log << QStringLiteral("in-1"); });
        bus.on<UserLoggedInEvent>(&owner, [&] { log << QStringLiteral("in-2"); });
        bus.on<ExitAppEvent>(&owner, [&] { log << QStringLiteral("exit"); });
        bus.fire<UserLoggedInEvent>();
        // Both ways of firing are used, by type alone and with an event object, and they must
        // share one queue for the order below to hold.
        bus.fire(ExitAppEvent{});
        log << QStringLiteral("after-fire");
        QTRY_COMPARE(log.size(), 4);
        // `after-fire` comes first because firing only queues the event. Listeners of one event
        // then run in the order they were added, and the second event waits until the first is
        // done.
        QCOMPARE(log, (QStringList{"after-fire", "in-1", "in-2", "exit"}));
    }

    void aListenerEndsWithItsOwner() {
        auto& bus = AppConfig::GLOBAL_EVENT_BUS();
        int calls = 0;
        {
            QObject owner;
            bus.on<UserLoggedOutEvent>(&owner, [&] { ++calls; });
            // Counted while the owner still lives, so the final count of 1 can only be the
            // witness: the first listener was really there and has gone.
            QCOMPARE(bus.listenerCount(typeid(UserLoggedOutEvent)), 1);
        }
        // Delivery is in order: once a later listener has heard the event, the ended one
        // would have too.
        QObject witness;
        int witnessed = 0;
        bus.on<UserLoggedOutEvent>(&witness, [&] { ++witnessed; });
        bus.fire<UserLoggedOutEvent>();
        QTRY_COMPARE(witnessed, 1);
        QCOMPARE(calls, 0);
        QCOMPARE(bus.listenerCount(typeid(UserLoggedOutEvent)), 1);
    }

    void snacksShowOneAtATimeInOrder() {
        auto& f = Feedback::instance();
        // The instance is shared, so messages and the flag from earlier tests are cleared first.
        f.reset();
        f.setSnackDuration(60);
        QStringList seen;
        auto c = connect(&f, &Feedback::snackChanged, this, [&](const QString& t) {
            // An empty text means that no message is showing, so it is left out of the list.
            if (!t.isEmpty()) seen << t;
        });
        f.snack(QStringLiteral("one"));
        f.snack(QStringLiteral("two"));
        f.snack(QStringLiteral("three"));
        QCOMPARE(f.currentSnack(), QStringLiteral("one"));
        // The message on show does not count as pending: three were given, one shows, two wait.
        QCOMPARE(f.pendingSnacks(), 2);
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen, (QStringList{"one", "two", "three"}));
        QTRY_COMPARE(f.currentSnack(), QString());
        // The lambda refers to the local list, while its context, the test object, lives on. Left
        // connected, a later message would write to a list that no longer exists.
        disconnect(c);
    }

    void loadingFlagSignalsOnlyOnChange() {
        auto& f = Feedback::instance();
        f.reset();
        QSignalSpy spy(&f, &Feedback::loadingChanged);
        f.showLoading();
        f.showLoading();
        f.dismissLoading();
        f.dismissLoading();
        // Four calls but two changes: the first show turns the flag on and the first dismissal
        // turns it off.
        QCOMPARE(spy.size(), 2);
        QVERIFY(!f.loadingVisible());
    }

    void deploymentSettingsAreValidated_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        // The bad rows each change one thing in a copy of this text, so a refusal points to that
        // one rule.
        const QByteArray good =
            "{\"api_hosts\":[\"a.example\",\"b.example\",\"c.example\"],"
            "\"download_site\":\"dl.example\",\"website\":\"http://127.0.0.1:5087\","
            "\"chat_url\":\"https://chat.example/x\","
            "\"connectivity_test_url\":\"https://t.example/generate_204\","
            "\"sign_key\":\"0123456789abcdef0123456789abcdef\",\"decrypt_key\":"
            "\"0123456789abcdef\"}";
        QTest::newRow("good") << good << true;
        QTest::newRow("not json") << QByteArray("{") << false;
        QByteArray two = good;
        two.replace(",\"c.example\"", "");
        QTest::newRow("two hosts") << two << false;
        QByteArray shortKey = good;
        // The closing brace in the pattern makes it match at the decrypt key only; the sign key
        // has a comma after its quote and stays as it is.
        shortKey.replace("0123456789abcdef\"}", "0123\"}");
        QTest::newRow("short decrypt key") << shortKey << false;
        QByteArray noSign = good;
        noSign.replace("sign_key", "sig");
        QTest::newRow("missing sign key") << noSign << false;
        QByteArray badSite = good;
        badSite.replace("dl.example", "ftp://dl.example");
        QTest::newRow("non-web download site") << badSite << false;
    }
    void deploymentSettingsAreValidated() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QString why;
        const auto d = Deployment::fromJson(json, &why);
        QCOMPARE(d.has_value(), valid);
        // A reason is given exactly when the settings are refused.
        QCOMPARE(why.isEmpty(), valid);
        if (d) {
            QCOMPARE(d->downloadSite, QStringLiteral("https://dl.example"));  // bare host: HTTPS
            QCOMPARE(d->website, QStringLiteral("http://127.0.0.1:5087"));    // origin kept
        }
    }
};

QTEST_GUILESS_MAIN(AppServicesTest)
#include "test_app_services.moc"
