#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_process.h"
#include "connection/process_runner.h"
#include "connection/traffic_stats.h"
#include "connection/tunnel_texts.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home_state.h"
#include "pages/setting/setting_state.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/netns_lab.h"
#include "support/serve_world.h"

namespace {

using Status = HomeState::Status;

// Starts the cores inside the lab's client namespace, optionally as an unprivileged user.
class NetnsRunner final : public ProcessRunner {
  public:
    explicit NetnsRunner(const NetnsLab& lab) : m_lab(lab) {}
    QStringList prefix;
    QProcess* create(const QString& program, const QStringList& arguments,
                     QObject* owner) override {
        auto* p = new QProcess(owner);
        p->setProgram(QStringLiteral("ip"));
        p->setArguments(m_lab.clientCommand(prefix + QStringList{program} + arguments));
        return p;
    }

  private:
    const NetnsLab& m_lab;
};

}  // namespace

// The connection controller with the real cores in a namespace of the test's own: the reference
// service's configuration, the line's server behind a veth, and the settings choice that picks
// the adapter tunnel.
class TunConnectTest : public QObject {
    Q_OBJECT
    TestWorld world{91};
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<NetnsLab> lab;
    std::unique_ptr<NetnsRunner> runner;

    NetnsLab::Result curl(const char* host, bool viaSystemProxy = false) const {
        QStringList args{"curl", "-sS", "-m", "8"};
        args << (viaSystemProxy ? QStringList{"-x", CoreProcess::PROXY_ADDRESS}
                                : QStringList{"--noproxy", "*"});
        args << QStringLiteral("http://%1:%2/hello.txt")
                    .arg(QLatin1String(host))
                    .arg(NetnsLab::kWebPort);
        return lab->inClient(args);
    }
    QString firstLid() {
        ConnectionController own;
        HomeState probe(own);
        if (!QTest::qWaitFor([&] { return !probe.lines().isEmpty(); }, 10000)) return {};
        for (const auto& l : probe.lines()) {
            if (l.online.value_or(false)) return *l.lid;
        }
        return {};
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        lab = std::make_unique<NetnsLab>(QStringLiteral("ctl"));
        if (!lab->setUp()) {
            const QByteArray why = "network namespaces cannot be made here: " + lab->why().toUtf8();
            qWarning("%s", why.constData());
            QSKIP(why.constData());
        }
        runner = std::make_unique<NetnsRunner>(*lab);
        service = serveWorld(world);
        QVERIFY(service);
        service->setLineExit(lab->lineExit());
    }
    void cleanupTestCase() {
        service.reset();
        lab.reset();
    }
    void init() {
        world.resetPreferences();
        service->createAccount(QStringLiteral("t@example.com"), QStringLiteral("secret1"),
                               4102444800LL);
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, QStringLiteral("t@example.com"));
        prefs.setString(PrefKeys::API_USER_TOKEN,
                        service->issueToken(QStringLiteral("t@example.com")));
        prefs.setInt(PrefKeys::API_USER_UID, 1);
        prefs.setString(PrefKeys::API_USER_CONNECTION_MODE, QStringLiteral("global"));
        runner->prefix.clear();
    }

    void settingsChoiceThenModeSwitchThenDisconnect() {
        const QString lid = firstLid();
        QVERIFY(!lid.isEmpty());
        CoreProcess core;
        core.setProcessRunner(runner.get());
        core.setCoreDirectory(lab->coreDir());
        ConnectionController controller(&core);
        HomeState state(controller);

        // System proxy first: the proxy core serves the local port the system proxy names.
        state.selectLine(lid, QStringLiteral("line"));
        QTRY_COMPARE_WITH_TIMEOUT(state.status(), Status::Connected, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(curl(NetnsLab::kTarget, true).out, lab->helloText(), 10000);
        QVERIFY(world.systemProxy.enabled);

        // Choosing the adapter tunnel leaves the running connection alone ...
        SettingState settings;
        settings.choose(SettingState::Dialog::InterfaceMode, 0);
        QCOMPARE(state.status(), Status::Connected);
        QVERIFY(world.systemProxy.enabled);
        QCOMPARE(lab->tunnelState(), QStringList());

        // ... and the next connect runs the tunnel core: no proxy anywhere, traffic flows.
        state.stopVPN();
        QTRY_COMPARE(state.status(), Status::Disconnected);
        state.startVPN();
        QTRY_COMPARE_WITH_TIMEOUT(state.status(), Status::Connected, 20000);
        QVERIFY(!world.systemProxy.enabled);
        const auto page = curl(NetnsLab::kTarget);
        QVERIFY2(page.code == 0, page.err.constData());
        QCOMPARE(page.out, lab->helloText());
        // The engine's own counts reach the client's live status through its directory.
        QCOMPARE(core.trafficEndpoint().kind, TrafficEndpoint::CountersFile);
        TrafficProbe probe;
        std::optional<TrafficCounters> counted;
        QTRY_VERIFY_WITH_TIMEOUT((probe.query(core.trafficEndpoint(), [&](auto c) { counted = c; }),
                                  counted && counted->down >= page.out.size() && counted->up > 0),
                                 5000);

        // Another connection mode while Connected: stop, then start with it (the old engine has
        // cleaned up before the new one takes the device name).
        QSignalSpy statuses(&state, &HomeState::statusChanged);
        state.selectConnectionMode(QStringLiteral("auto"));
        QTRY_VERIFY_WITH_TIMEOUT(statuses.count() >= 3 && state.status() == Status::Connected,
                                 20000);
        QCOMPARE(statuses.first().first().value<Status>(), Status::Disconnecting);
        QCOMPARE(curl(NetnsLab::kLinkRemote).out, lab->helloText());  // private: direct, marked

        state.stopVPN();
        QTRY_COMPARE(state.status(), Status::Disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(lab->tunnelState(), QStringList(), 10000);
        QVERIFY(curl(NetnsLab::kTarget).code != 0);
    }

    // Without the system's helper a user's zrt cannot bring the tunnel up, and says how to.
    void missingHelperEndsDisconnectedWithAMessage() {
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        runner->prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        const QString lid = firstLid();
        CoreProcess core;
        core.setProcessRunner(runner.get());
        core.setCoreDirectory(lab->coreDir());
        ConnectionController controller(&core);
        HomeState state(controller);
        QSignalSpy snacks(&Feedback::instance(), &Feedback::snackChanged);
        state.selectLine(lid, QStringLiteral("line"));
        QTRY_VERIFY_WITH_TIMEOUT(!snacks.isEmpty(), 20000);
        QTRY_COMPARE(state.status(), Status::Disconnected);
        QCOMPARE(snacks.first().first().toString(), TunnelTexts::helperMissing());
        QCOMPARE(lab->tunnelState(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TunConnectTest)
#include "test_tun_connect.moc"
