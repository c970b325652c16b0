#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "pages/account/account_fixture.h"
#include "pages/devices/devices.h"
#include "pages/devices/devices_state.h"
#include "support/network_watch.h"

namespace {
const QString kDevices = QStringLiteral("/api/v1/user/devices");
}

class TestDevicesPage : public QObject {
    Q_OBJECT
    AccountFixture fx{61};
    QPointer<Devices> page;
    std::unique_ptr<QSignalSpy> finished;
    QString email;

    Devices* open() {
        page = qobject_cast<Devices*>(fx.nav()->push(QStringLiteral("/devices")));
        finished = std::make_unique<QSignalSpy>(page->state(), &DevicesState::requestFinished);
        return page;
    }
    bool settle(int n) {
        return QTest::qWaitFor([&] { return finished->count() >= n; }, 15000);
    }
    QStringList names() const {
        QStringList out;
        for (DeviceEntry* e : page->entries()) out << e->nameLabel()->text();
        return out;
    }
    QString stored() const {
        return Preferences::instance().getString(PrefKeys::API_USER_DEVICES).value_or("<absent>");
    }
    // An account with this machine (signed in, os linux) and the four named platforms.
    void signedInWithFiveDevices() {
        email = fx.newAccount();
        fx.signIn(email);
        fx.service->addDevice(email, *fx.world.deviceIds.id, "Debian desktop", "linux");
        fx.service->addDevice(email, "pc-1", "Work laptop", "win");
        fx.service->addDevice(email, "mac-1", "MacBook", "darwin");
        fx.service->addDevice(email, "ios-1", "iPhone", "ios");
        fx.service->addDevice(email, "and-1", "Pixel", "android");
    }

  private slots:
    void initTestCase() { QVERIFY(fx.start()); }
    void init() { fx.reset(); }

    void signedOutMakesNoRequestAndShowsTheStoredList() {
        Preferences::instance().setString(PrefKeys::API_USER_DEVICES,
                                          R"([{"did":"a","name":"Old","os":"win"}])");
        const NetworkWatch net;
        open();
        QCOMPARE(names(), QStringList{"Old"});
        QVERIFY(drainPostedEvents());
        QCOMPARE(net.started(), 0);
        QCOMPARE(fx.requestsTo(kDevices), 0);
        QVERIFY(!Feedback::instance().loadingVisible());
    }

    void signedInListsTheServersDevicesWithPlatformIcons() {
        signedInWithFiveDevices();
        open();
        QVERIFY(Feedback::instance().loadingVisible());
        QVERIFY(settle(1));
        QVERIFY(!Feedback::instance().loadingVisible());
        QCOMPARE(names().size(), 5);
        QMap<QString, bool> icons;
        for (DeviceEntry* e : page->entries()) icons[e->nameLabel()->text()] = e->hasIcon();
        QCOMPARE(icons.value("Work laptop"), true);
        QCOMPARE(icons.value("MacBook"), true);
        QCOMPARE(icons.value("iPhone"), true);
        QCOMPARE(icons.value("Pixel"), true);
        // This machine signed in as "linux": listed without an icon.
        QCOMPARE(page->state()->devices().first().os.value_or(""), QStringLiteral("linux"));
        QVERIFY(!page->entries().first()->hasIcon());
        QCOMPARE(stored().count(QStringLiteral("\"did\"")), 5);
    }

    void platformIcons_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("icon");
        for (const char* os : {"win", "darwin", "ios", "android"}) QTest::newRow(os) << os << true;
        for (const char* os : {"linux", "", "Win", "freebsd"}) QTest::newRow(os) << os << false;
    }
    void platformIcons() {
        QFETCH(QString, os);
        QFETCH(bool, icon);
        Device d;
        d.did = "x";
        d.name = "n";
        d.os = os;
        DeviceEntry entry(d);
        QCOMPARE(entry.hasIcon(), icon);
        if (icon) QVERIFY(!entry.findChild<QLabel*>("deviceIcon")->pixmap().isNull());
    }

    void deleteShowsMessageAndReloads() {
        signedInWithFiveDevices();
        open();
        QVERIFY(settle(1));
        const int index = names().indexOf("MacBook");
        QVERIFY(index >= 0);
        QTest::mouseClick(page->entries().at(index)->deleteButton(), Qt::LeftButton);
        QVERIFY(Feedback::instance().loadingVisible());
        QVERIFY(settle(3));  // the delete, then the reload
        QCOMPARE(Feedback::instance().shownSnacks(), QStringList{"Delete successfully"});
        QVERIFY(!names().contains("MacBook"));
        QCOMPARE(names().size(), 4);
        QVERIFY(!stored().contains("mac-1"));
        QCOMPARE(fx.service->deviceCount(email), 4);
    }

    void deletingTheLastDeviceStoresAnEmptyList() {
        email = fx.newAccount();
        fx.signIn(email);
        fx.service->addDevice(email, *fx.world.deviceIds.id, "Debian desktop", "linux");
        open();
        QVERIFY(settle(1));
        QCOMPARE(page->entries().size(), 1);
        QTest::mouseClick(page->entries().first()->deleteButton(), Qt::LeftButton);
        QVERIFY(settle(3));
        QVERIFY(page->entries().isEmpty());
        QCOMPARE(stored(), QStringLiteral("[]"));
    }

    void failedDeleteKeepsTheList() {
        signedInWithFiveDevices();
        open();
        QVERIFY(settle(1));
        fx.service->setFault(ReferenceService::Fault::Status500, kDevices);
        QTest::mouseClick(page->entries().first()->deleteButton(), Qt::LeftButton);
        QVERIFY(settle(2));
        QVERIFY(NetworkWatch().settle());
        QCOMPARE(names().size(), 5);
        QVERIFY(!Feedback::instance().shownSnacks().contains("Delete successfully"));
        QCOMPARE(Feedback::instance().pendingSnacks(), 0);  // nor waiting behind the error's
        QVERIFY(!Feedback::instance().loadingVisible());
    }

    void identicalAnswerIsNeitherWrittenNorDrawn() {
        signedInWithFiveDevices();
        open();
        QVERIFY(settle(1));
        QSignalSpy redraws(page->state(), &DevicesState::changed);
        const quint64 writes = Preferences::instance().writeCount();
        page->state()->initDevices();
        QCOMPARE(redraws.count(), 1);  // the stored list, at once
        QVERIFY(settle(2));
        QCOMPARE(redraws.count(), 1);
        QCOMPARE(Preferences::instance().writeCount(), writes);
    }

    void signOutEmptiesAtOnceAndSignInFills() {
        signedInWithFiveDevices();
        open();
        QVERIFY(settle(1));
        Utils::logout();
        QTRY_VERIFY(page->entries().isEmpty());
        QCOMPARE(stored(), QStringLiteral("<absent>"));
        fx.signIn(email);
        AppConfig::GLOBAL_EVENT_BUS().fire<UserLoggedInEvent>();
        QVERIFY(settle(2));
        QCOMPARE(names().size(), 5);
    }

    void answerAfterSignOutIsDropped() {
        signedInWithFiveDevices();
        fx.service->setFault(ReferenceService::Fault::Slow, kDevices, 400);
        open();
        Utils::logout();
        QVERIFY(settle(1));
        QVERIFY(NetworkWatch().settle());
        QVERIFY(page->entries().isEmpty());
        QCOMPARE(stored(), QStringLiteral("<absent>"));
    }

    // Stored lists that cannot be read show what they can and are replaced by the server's.
    void badStoredList_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("bad element dropped")
            << R"([{"did":"a","name":"A","os":"win"},{"did":1,"name":["x"]},{"name":"C"}])"
            << QStringList{"A", "C"};
        QTest::newRow("not JSON") << "[{\"did\"" << QStringList{};
        QTest::newRow("an object") << R"({"did":"a"})" << QStringList{};
    }
    void badStoredList() {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        email = fx.newAccount();
        fx.signIn(email);
        Preferences::instance().setString(PrefKeys::API_USER_DEVICES, text);
        open();
        QCOMPARE(names(), shown);
        QVERIFY(settle(1));
        QCOMPARE(names(), QStringList{});
        QCOMPARE(stored(), QStringLiteral("[]"));
    }
};

QTEST_MAIN(TestDevicesPage)
#include "test_devices_page.moc"
