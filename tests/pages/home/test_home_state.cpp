/*
 * Runs HomeState and ConnectionController against a local ReferenceService, with shell scripts
 * standing in for the cores that CoreProcess launches. Each test prepares preferences, builds a
 * state with makeState(), triggers an action and compares the recorded statuses, the service's
 * request log, the fake system proxy and the core process. Preferences, the service and the script
 * directory are shared by all tests, so init() clears what an earlier one left. Signing in comes
 * before makeState() where lines are needed, because a new HomeState fetches them only when signed
 * in.
 */
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_process.h"
#include "connection/tunnel_texts.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home_state.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/network_watch.h"
#include "support/serve_world.h"

namespace {

// A core that keeps its input and stays up until terminated, or, while "$0.fail" exists, says
// why on standard error and ends with an error as a core with a bad configuration does. Each
// mode has its own copy, so a test knows which one ran.
const char* kFakeCore =
    "#!/bin/sh\n"
    "cat > \"$0.stdin\"\n"
    "if [ -e \"$0.fail\" ]; then echo \"cannot open the device\" >&2; exit 23; fi\n"
    "echo 'zrt: tunnel ready'\n"
    "exec sleep 600\n";

using Status = HomeState::Status;
using Statuses = QList<Status>;

}  // namespace

// The connection controller against the reference service, with a fake core and system proxy.
class HomeStateTest : public QObject {
    Q_OBJECT
    TestWorld world{13};
    // Started once in initTestCase() and kept for the whole run, so its request log and its
    // omit-data switch carry over until init() resets them.
    std::unique_ptr<ReferenceService> service;
    // Holds the two scripts and what they leave beside themselves: a ".stdin" copy of their input
    // and, when a test puts it there, a ".fail" marker.
    QTemporaryDir coreDir;
    // Statuses in the order they were emitted. Tests clear it just before the action they examine,
    // so an exact comparison also rules out extra steps.
    Statuses seen;
    std::unique_ptr<ConnectionController> controller;  // the run's, over the test's core

    // Writes the account straight into preferences without firing UserLoggedInEvent. A state that
    // already exists is therefore not told; signInRefreshesTheLines() relies on this and fires the
    // event itself.
    void signIn() {
        service->createAccount(QStringLiteral("c@example.com"), QStringLiteral("secret1"),
                               4102444800LL);
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, QStringLiteral("c@example.com"));
        prefs.setString(PrefKeys::API_USER_TOKEN,
                        service->issueToken(QStringLiteral("c@example.com")));
        prefs.setInt(PrefKeys::API_USER_UID, 1);
    }
    // The core is passed on by address, so the caller declares it before the state and keeps it
    // alive while the state is in use. A second call replaces the controller under any state made
    // earlier.
    std::unique_ptr<HomeState> makeState(CoreProcess& core) {
        core.setCoreDirectory(coreDir.path());
        controller = std::make_unique<ConnectionController>(&core);
        auto state = std::make_unique<HomeState>(*controller);
        // Connected after construction, so a status emitted by the constructor itself is not in
        // the list.
        connect(state.get(), &HomeState::statusChanged, this, [this](Status s) { seen << s; });
        return state;
    }
    // Signed in, a line chosen and Connected through the fake core; nothing when that fails.
    std::unique_ptr<HomeState> connectedState(CoreProcess& core) {
        // Must precede firstLid(), whose probe gets no lines from the service while signed out.
        signIn();
        const QString lid = firstLid();
        auto state = makeState(core);
        // Choosing a new line while Disconnected connects by itself, so no startVPN() follows.
        state->selectLine(lid, QStringLiteral("x"));
        // QVERIFY expands to a bare return and cannot be used in a function that returns a value.
        // Failure is passed on as null, which callers check with QVERIFY(state).
        if (!QTest::qWaitFor([&] { return state->status() == Status::Connected; }, 5000))
            return nullptr;
        return state;
    }
    // Selects a line without connecting, unlike selectLine(). Callers follow it with initLines()
    // and then startVPN(), which makes the connect a separate step.
    void storeSelection(const QString& lid) {
        Preferences::instance().setString(PrefKeys::API_USER_SELECTED_LINE_LID, lid);
        Preferences::instance().setString(PrefKeys::API_USER_SELECTED_LINE_NAME,
                                          QStringLiteral("x"));
    }
    // Searches from the newest request back. With no connect request the result is an empty
    // object, whose values read as empty strings and zeros, so only a comparison with a non-empty
    // value proves that a request was made.
    QJsonObject lastConnectBody() {
        for (int i = service->requests().size() - 1; i >= 0; --i) {
            const auto& r = service->requests().at(i);
            if (r.path == QLatin1String("/api/v1/user/line/connect"))
                return QJsonDocument::fromJson(r.body).object();
        }
        return {};
    }
    // Counts since the last clearRequests() in init(). Fetching the lines uses another path and
    // does not count, so calling firstLid() leaves the number at 0.
    int connectRequests() {
        int n = 0;
        for (const auto& r : service->requests())
            n += r.path == QLatin1String("/api/v1/user/line/connect");
        return n;
    }
    // Finds a line that can be connected to, using a controller and state that live only for this
    // call. Returns an empty string if no list arrives within five seconds or no line is online.
    // As a side effect the fetched list is stored in preferences.
    QString firstLid() {
        // Declared before the probe that refers to it, so it is destroyed after it.
        ConnectionController own;
        HomeState probe(own);
        // The catalogue's lines come from the service; a signed-in refresh fetches them.
        if (!QTest::qWaitFor([&] { return !probe.lines().isEmpty(); }, 5000)) return QString();
        for (const auto& l : probe.lines()) {
            // A line without an online flag counts as offline and is passed over.
            if (l.online.value_or(false)) return *l.lid;
        }
        return QString();
    }

  private slots:
    void initTestCase() {
        // Fixes the language, since noLineSelected() compares an English message literally.
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
        // One script under two names: "zrp" is run in proxy mode and "zrt" in tunnel mode. As "$0"
        // differs, so do the files each writes, for example "zrt.stdin".
        for (const char* name : {"zrp", "zrt"}) {
            QFile f(coreDir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kFakeCore);
            f.close();
            // Without the execute bit the script could not be started as a program.
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
    }
    // Runs before each test, and before each data row of failuresEndDisconnected().
    void init() {
        world.resetPreferences();
        // A fresh fake drops the recorded calls, the enabled flag and a refusal set through
        // "result" all at once.
        world.systemProxy = FakeSystemProxy();
        service->clearRequests();
        // Undoes the "no-data" row, which would otherwise make later connects fail.
        service->setOmitConnectData(false);
        seen.clear();
        Feedback::instance().reset();
        // Removed so that the presence of one of these files shows which core ran in this test,
        // not in an earlier one.
        for (const char* name : {"zrp.stdin", "zrt.stdin"})
            QFile::remove(coreDir.filePath(QString::fromLatin1(name)));
    }

    // Runs once the test function has returned and its local HomeState is gone, so the controller
    // outlives the state that refers to it. It also runs after a failed check.
    void cleanup() { controller.reset(); }

    void connectAndDisconnect() {
        signIn();
        const QString lid = firstLid();
        QVERIFY(!lid.isEmpty());
        CoreProcess core;
        auto state = makeState(core);
        storeSelection(lid);
        state->initLines();
        state->startVPN();
        QTRY_COMPARE(state->status(), Status::Connected);
        QCOMPARE(seen, (Statuses{Status::Connecting, Status::Connected}));
        QVERIFY(core.isRunning());
        QCOMPARE(world.systemProxy.server, QStringLiteral("http://127.0.0.1:10809"));
        QVERIFY(world.systemProxy.enabled);
        const QJsonObject body = lastConnectBody();
        QCOMPARE(body.value("interfaces").toString(), QStringLiteral("proxy"));  // key absent
        QCOMPARE(body.value("ads").toInt(), 0);
        QCOMPARE(body.value("mode").toString(), QStringLiteral("auto"));
        // The configuration went to the core's input, followed by a line feed.
        QFile in(coreDir.filePath(QStringLiteral("zrp.stdin")));
        // Connected can be reported before the shell has copied its input. The redirection creates
        // the file empty first, so existence alone is not enough and the size is awaited too.
        QTRY_VERIFY(in.exists() && in.size() > 0);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray fed = in.readAll();
        QVERIFY(fed.endsWith("}\n"));
        QVERIFY(QJsonDocument::fromJson(fed).isObject());

        // From here only the statuses of the stop are recorded.
        seen.clear();
        state->stopVPN();
        QTRY_COMPARE(state->status(), Status::Disconnected);
        QCOMPARE(seen, (Statuses{Status::Disconnecting, Status::Disconnected}));
        // The proxy must already be off when Disconnected is reported, so this is checked without
        // waiting. The process may take a little longer to exit, so its end is awaited.
        QVERIFY(!world.systemProxy.enabled);
        QTRY_VERIFY(!core.isRunning());
    }

    void tunnelModeAndOptionsReachTheRequest() {
        signIn();
        const QString lid = firstLid();
        // Interface mode 0 selects the tunnel; it is set before the connect, which sends it as
        // "tun". With the key absent the request says "proxy", as connectAndDisconnect() checks.
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        Preferences::instance().setInt(PrefKeys::SETTING_BLOCK_ADS, 1);
        CoreProcess core;
        auto state = makeState(core);
        state->selectConnectionMode(QStringLiteral("global"));
        QCOMPARE(connectRequests(), 0);  // a mode change while Disconnected does not connect
        state->selectLine(lid, QStringLiteral("x"));  // a new line while Disconnected connects
        QTRY_COMPARE(state->status(), Status::Connected);
        const QJsonObject body = lastConnectBody();
        QCOMPARE(body.value("interfaces").toString(), QStringLiteral("tun"));
        QCOMPARE(body.value("ads").toInt(), 1);
        QCOMPARE(body.value("mode").toString(), QStringLiteral("global"));
        QVERIFY(!world.systemProxy.enabled);  // the tunnel leaves the system proxy alone
        // The enabled flag shows only the final state; the call list also catches a proxy switched
        // on and off again in between.
        QVERIFY(!world.systemProxy.calls.contains(QStringLiteral("enable")));
        QTRY_VERIFY(QFile::exists(coreDir.filePath(QStringLiteral("zrt.stdin"))));
        // Only the tunnel script may have run, so the proxy script must have left no input copy.
        QVERIFY(!QFile::exists(coreDir.filePath(QStringLiteral("zrp.stdin"))));
        state->stopVPN();
        QTRY_COMPARE(state->status(), Status::Disconnected);
    }

    // A running tunnel core carries every connection of the machine: no latency figure is
    // taken or shown while it runs, not even after the setting has been switched to the proxy
    // under it; once it is gone the open panel measures again.
    void noLatencyWhileATunnelCoreRuns() {
        signIn();
        const QString lid = firstLid();
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        CoreProcess core;
        auto state = makeState(core);
        QTRY_COMPARE(state->lines().size(), 6);
        // Cleared once the six lines are there, so the count below covers only what opening the
        // panel dials.
        world.latencyDialer.dialed.clear();
        state->setLinePanelOpen(true);
        // Dialling starts inside setLinePanelOpen(), so the number is known at once; the results
        // arrive later and are awaited.
        QCOMPARE(world.latencyDialer.dialed.size(), 6);
        QTRY_COMPARE(state->latencies().size(), 6);

        state->selectLine(lid, QStringLiteral("x"));
        QTRY_COMPARE(state->status(), Status::Connected);
        QVERIFY(core.runsTunnel());
        QVERIFY(!state->latencyShown());
        QCOMPARE(state->latencies().size(), 0);
        // The setting now says proxy while the tunnel core still runs. The checks below thus hold
        // only if the running core decides, not the setting.
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 1);
        world.latencyDialer.dialed.clear();
        state->setLinePanelOpen(true);
        QVERIFY(!state->latencyShown());
        QVERIFY(world.latencyDialer.dialed.isEmpty());
        QCOMPARE(state->latency(state->lines().first()), std::nullopt);

        state->stopVPN();
        QTRY_COMPARE(state->status(), Status::Disconnected);
        QVERIFY(!core.runsTunnel());
        QVERIFY(state->latencyShown());
        // The panel was not opened again after the stop. The list was cleared and seen empty while
        // the tunnel ran, so these six dials come from the end of the tunnel alone: one for each
        // line.
        QCOMPARE(world.latencyDialer.dialed.size(), 6);
    }

    // A tunnel core that cannot open its device ends at once: the screen must not stay Connected
    // with nothing carrying the traffic.
    void aTunnelCoreThatFailsEndsDisconnected() {
        signIn();
        const QString lid = firstLid();
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        // The script only tests that the file exists, so an empty one is enough to make it exit
        // with 23.
        QFile fail(coreDir.filePath(QStringLiteral("zrt.fail")));
        QVERIFY(fail.open(QIODevice::WriteOnly));
        fail.close();
        // Removes the marker on every way out, including a failed check. Left behind, it would
        // make the tunnel core fail in later tests.
        auto removeFail = qScopeGuard([&] { fail.remove(); });
        CoreProcess core;
        auto state = makeState(core);
        state->selectLine(lid, QStringLiteral("x"));
        // Waits for the number of statuses, because Disconnected occurs twice. Waiting for that
        // status could stop at the second entry, before the stop that follows the failure has
        // added its own two.
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(seen, (Statuses{Status::Connecting, Status::Disconnected, Status::Disconnecting,
                                 Status::Disconnected}));
        // Compares the whole list, so the failure must be reported exactly once.
        QCOMPARE(Feedback::instance().shownSnacks(), QStringList{TunnelTexts::couldNotStart()});
        QVERIFY(!core.isRunning());
        QVERIFY(!world.systemProxy.calls.contains(QStringLiteral("enable")));
    }

    // A desktop that refuses to switch its proxy off must not leave the screen in Disconnecting:
    // the core is ended either way and a new connect stays possible.
    void aProxyThatCannotBeSwitchedOffStillEndsDisconnected() {
        CoreProcess core;
        auto state = connectedState(core);
        QVERIFY(state);
        // Set only after the connection is up, so switching the proxy on succeeds and just the
        // switching off is refused.
        world.systemProxy.result = false;
        seen.clear();
        state->stopVPN();
        QTRY_COMPARE(state->status(), Status::Disconnected);
        QCOMPARE(seen, (Statuses{Status::Disconnecting, Status::Disconnected}));
        QTRY_VERIFY(!core.isRunning());
        // The new connect has to switch the proxy on again, so the fake accepts calls from here.
        // The line chosen earlier is still selected, which lets startVPN() work without another
        // choice.
        world.systemProxy.result = true;
        state->startVPN();
        QTRY_COMPARE(state->status(), Status::Connected);
        state->stopVPN();
        QTRY_COMPARE(state->status(), Status::Disconnected);
    }

    void lineAndModeChoices() {
        signIn();
        const QString lid = firstLid();
        CoreProcess core;
        auto state = makeState(core);
        state->selectLine(lid, QStringLiteral("x"));
        QTRY_COMPARE(state->status(), Status::Connected);
        QCOMPARE(connectRequests(), 1);

        // Watches requests from the client's side. One started by the call below would count at
        // once, even before the service had logged it.
        const NetworkWatch net;
        state->selectLine(lid, QStringLiteral("x"));  // the same line: no reconnect
        QCOMPARE(net.started(), 0);
        QCOMPARE(connectRequests(), 1);
        QCOMPARE(state->status(), Status::Connected);

        seen.clear();
        state->selectConnectionMode(QStringLiteral("global"));  // while Connected: restart
        // The request is awaited first, since the status may still be the old Connected right
        // after the call and would satisfy the next check too early.
        QTRY_COMPARE(connectRequests(), 2);
        QTRY_COMPARE(state->status(), Status::Connected);
        // A restart is a complete stop followed by a complete start, so Disconnected appears in
        // the middle, unlike in aStopFollowedAtOnceByALineChangeEndsConnected().
        QCOMPARE(seen, (Statuses{Status::Disconnecting, Status::Disconnected, Status::Connecting,
                                 Status::Connected}));
        QCOMPARE(lastConnectBody().value("mode").toString(), QStringLiteral("global"));
        QCOMPARE(Preferences::instance().getString(PrefKeys::API_USER_CONNECTION_MODE),
                 std::optional<QString>(QStringLiteral("global")));
        state->stopVPN();
        QTRY_COMPARE(state->status(), Status::Disconnected);
    }

    void failuresEndDisconnected_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("result false") << "unknown-line";
        QTest::newRow("no data") << "no-data";
        QTest::newRow("core cannot start") << "no-core";
        QTest::newRow("no response") << "no-service";
    }
    // Breaks the connect at a different point in each row and expects the same four statuses: the
    // failed attempt, then the stop that cleans up after it.
    void failuresEndDisconnected() {
        QFETCH(QString, failure);
        signIn();
        QString lid = firstLid();
        CoreProcess core;
        QTemporaryDir emptyDir;
        auto state = makeState(core);
        if (failure == "unknown-line") lid = QStringLiteral("no-such-line");
        if (failure == "no-data") service->setOmitConnectData(true);
        // Overrides the directory makeState() has just set. The empty one holds no script, so the
        // service's answer is good but no core can be launched.
        if (failure == "no-core") core.setCoreDirectory(emptyDir.path());
        // Changed only after firstLid() has returned, as that lookup needs the service to be
        // reachable.
        if (failure == "no-service") Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, 1);
        storeSelection(lid);
        state->initLines();
        // Cleared after initLines(), so the four entries awaited below belong to startVPN() alone.
        seen.clear();
        world.systemProxy.calls.clear();
        state->startVPN();
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(seen, (Statuses{Status::Connecting, Status::Disconnected, Status::Disconnecting,
                                 Status::Disconnected}));
        QVERIFY(!world.systemProxy.enabled);
        QVERIFY(!core.isRunning());
    }

    void noLineSelected() {
        CoreProcess core;
        auto state = makeState(core);
        state->startVPN();
        // Compared without waiting: a missing selection is noticed inside startVPN(). Nothing has
        // been started, so the Disconnecting and Disconnected pair of the other failures does not
        // follow.
        QCOMPARE(seen, (Statuses{Status::Connecting, Status::Disconnected}));
        QCOMPARE(Feedback::instance().currentSnack(),
                 QStringLiteral("Please select a line firstly"));
        QCOMPARE(connectRequests(), 0);
    }

    void unchangedLinesCauseNoWriteOrRedraw() {
        signIn();
        firstLid();  // stores the list once
        CoreProcess core;
        auto state = makeState(core);
        QSignalSpy redraws(state.get(), &HomeState::changed);
        // The refresh must be over before the write count is taken, or its late answer would be
        // mixed up with the one examined here.
        QVERIFY(NetworkWatch().settle());  // the constructor's refresh
        const quint64 writes = Preferences::instance().writeCount();
        const NetworkWatch net;
        state->initLines();
        redraws.clear();  // showing the cache is a redraw of its own; the answer must add none
        QCOMPARE(net.started(), 1);
        QVERIFY(net.settle());
        // Equal counts mean that the answer caused no write at all, not even of the same value.
        QCOMPARE(Preferences::instance().writeCount(), writes);
        QCOMPARE(redraws.size(), 0);
        QVERIFY(!state->lines().isEmpty());
    }

    void signedOutShowsTheCacheWithoutARequest() {
        // Stored before the state is built, because its constructor is what loads the cache. The
        // other line fields are left out and need not be present.
        Preferences::instance().setString(PrefKeys::API_USER_LINES,
                                          QStringLiteral("[{\"lid\":\"l1\",\"name\":\"Cached\"}]"));
        Preferences::instance().setString(PrefKeys::API_USER_SELECTED_LINE_LID,
                                          QStringLiteral("l1"));
        Preferences::instance().setString(PrefKeys::API_USER_SELECTED_LINE_NAME,
                                          QStringLiteral("Cached"));
        CoreProcess core;
        // Created before the state, so a request from the constructor would be counted.
        const NetworkWatch net;
        auto state = makeState(core);
        QCOMPARE(net.started(), 0);
        QCOMPARE(service->requests().size(), 0);
        QCOMPARE(state->lines().size(), 1);
        QCOMPARE(state->lines().first().name, std::optional<QString>(QStringLiteral("Cached")));
        QCOMPARE(state->selectedLid(), std::optional<QString>(QStringLiteral("l1")));
    }

    // The selected line is asked for again and a new core started; the screen shows
    // Connecting meanwhile.
    void aCoreThatDiesIsReplaced() {
        CoreProcess core;
        auto state = connectedState(core);
        QVERIFY(state);
        // Answers the flow check at once with true, so the outcome does not hang on a real check.
        controller->setFlowCheckCall([](std::function<void(bool)> done) { done(true); });
        const qint64 dead = core.processId();
        QVERIFY(dead > 0);
        const int before = connectRequests();
        const QString lid = *state->selectedLid();
        seen.clear();
        // SIGKILL cannot be caught, so the core vanishes without a stop having been asked for, and
        // the controller learns of it only from the process ending.
        QCOMPARE(::kill(pid_t(dead), SIGKILL), 0);
        // Compares the whole sequence, so a passing Disconnected between the two cores would fail
        // the test.
        QTRY_COMPARE(seen, (Statuses{Status::Connecting, Status::Connected}));
        QVERIFY(core.processId() > 0 && core.processId() != dead);
        QCOMPARE(connectRequests(), before + 1);
        QCOMPARE(lastConnectBody().value(QStringLiteral("lid")).toString(), lid);
        QVERIFY(world.systemProxy.enabled);
        state->stopVPN();
        QTRY_COMPARE(state->status(), Status::Disconnected);
        QVERIFY(!world.systemProxy.enabled);
    }

    void exitStopsTheCoreAndTheProxyFirst() {
        CoreProcess core;
        auto state = connectedState(core);
        QVERIFY(state);
        // Starts at a value that is not expected, so the 0 awaited below can only come from the
        // exit handler.
        int exitCode = -1;
        controller->setExitHandler([&](int code) { exitCode = code; });
        AppConfig::GLOBAL_EVENT_BUS().fire<ExitAppEvent>();
        QTRY_COMPARE(exitCode, 0);
        // Checked without waiting: core and proxy must both be down by the time the exit code is
        // delivered.
        QVERIFY(!core.isRunning());
        QVERIFY(!world.systemProxy.enabled);
    }

    // The stop's completion arrives after the restart has begun: it must not flip the new
    // attempt to Disconnected (a tap would then start a second connect).
    void aStopFollowedAtOnceByALineChangeEndsConnected() {
        CoreProcess core;
        auto state = connectedState(core);
        QVERIFY(state);
        QString other;
        for (const auto& l : state->lines()) {
            // Takes an online line other than the current one, since choosing the same line again
            // would not connect. The loop runs on, so the last match is used.
            if (l.online.value_or(false) && l.lid != state->selectedLid()) other = *l.lid;
        }
        QVERIFY(!other.isEmpty());
        const int before = connectRequests();
        const qint64 oldCore = core.processId();
        QVERIFY(oldCore > 0);
        seen.clear();
        state->stopVPN();
        // No event is handled between the stop and this call, so the stop cannot have completed
        // when the new attempt begins.
        state->selectLine(other, QStringLiteral("y"));
        QTRY_COMPARE(state->status(), Status::Connected);
        QCOMPARE(seen, (Statuses{Status::Disconnecting, Status::Connecting, Status::Connected}));
        // Only the stop could still undo Connected: it is over once its core has been reaped and
        // every exchange has been answered and handled.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(oldCore), 0) != 0, 15000);
        QVERIFY(NetworkWatch().settle());
        QCOMPARE(state->status(), Status::Connected);
        QCOMPARE(connectRequests(), before + 1);
        state->stopVPN();
        QTRY_COMPARE(state->status(), Status::Disconnected);
    }

    void signInRefreshesTheLines() {
        CoreProcess core;
        // Built while signed out, the reverse of the usual order, so the list starts empty and
        // only the event can fill it.
        auto state = makeState(core);
        QVERIFY(state->lines().isEmpty());
        signIn();
        AppConfig::GLOBAL_EVENT_BUS().fire<UserLoggedInEvent>();
        QTRY_VERIFY(!state->lines().isEmpty());
    }
};

// Only a QCoreApplication is created, as no widgets are used here, so no display is needed.
QTEST_GUILESS_MAIN(HomeStateTest)
#include "test_home_state.moc"
