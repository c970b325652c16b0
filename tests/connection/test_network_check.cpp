#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "connection/utils.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"

// The network check against the reference service's /generate_204 and its fault switches.
class TestNetworkCheck : public QObject {
    Q_OBJECT
    TestWorld world{32};
    std::unique_ptr<ReferenceService> service;

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
    }
    void init() {
        world.resetPreferences();
        service->clearFaults();
        service->clearRequests();
    }

    void testConnectionYieldsTimeOrMinusOne_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("ok");
        QTest::newRow("204") << int(ReferenceService::Fault::None) << true;
        QTest::newRow("500") << int(ReferenceService::Fault::Status500) << false;
        QTest::newRow("dropped") << int(ReferenceService::Fault::Drop) << false;
        QTest::newRow("not json, but 200") << int(ReferenceService::Fault::Garbage) << true;
    }
    void testConnectionYieldsTimeOrMinusOne() {
        QFETCH(int, fault);
        QFETCH(bool, ok);
        service->setFault(ReferenceService::Fault(fault), QStringLiteral("/generate_204"));
        std::optional<int> result;
        Utils::testConnection([&](int ms) { result = ms; });
        QTRY_VERIFY(result.has_value());
        if (ok)
            QVERIFY2(*result >= 1, qPrintable(QString::number(*result)));
        else
            QCOMPARE(*result, -1);
        QCOMPARE(service->lastRequest().method, QByteArray("GET"));
        QCOMPARE(service->lastRequest().path, QStringLiteral("/generate_204"));
    }

    void testConnectionWithNoServerFails() {
        Deployment d = world.deployment;
        d.connectivityTestUrl =
            QStringLiteral("http://127.0.0.32:9/generate_204");  // nothing listens
        Deployment::setCurrent(d);
        std::optional<int> result;
        Utils::testConnection([&](int ms) { result = ms; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, -1);
        Deployment::setCurrent(world.deployment);
    }

    void buttonShowsOverlayThenTheVerdict_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("snack");
        QTest::newRow("204") << int(ReferenceService::Fault::None) << "Network connection is ok!";
        QTest::newRow("500")
            << int(ReferenceService::Fault::Status500)
            << "The network is not available, please try to reconnect or change the line.";
    }
    void buttonShowsOverlayThenTheVerdict() {
        QFETCH(int, fault);
        QFETCH(QString, snack);
        service->setFault(ReferenceService::Fault(fault), QStringLiteral("/generate_204"));
        ConnectionController controller;
        Home home(controller);
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QSignalSpy loading(&Feedback::instance(), &Feedback::loadingChanged);

        QTest::mouseClick(home.networkCheckButton(), Qt::LeftButton);
        QCOMPARE(loading.value(0).value(0).toBool(), true);
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{snack});
        QVERIFY(!Feedback::instance().loadingVisible());
    }
};

QTEST_MAIN(TestNetworkCheck)
#include "test_network_check.moc"
