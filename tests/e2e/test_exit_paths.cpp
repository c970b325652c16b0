/*
 * Runs the built client as a separate process, clicks its connect button, ends it by a signal and
 * compares the desktop proxy settings with a copy taken beforehand. Everything it launches shares
 * one environment, env, which initTestCase fills step by step: private folders, then a virtual
 * display, then a session bus, and after these the reference service and the staged client. The
 * KDE rows change that environment for their own run and put it back. Proxy settings are read from
 * outside the client, through gsettings or the kioslaverc file, so the checks hold after the
 * client is gone.
 */
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include "reference_service.h"
#include "support/fake_kwriteconfig.h"
#include "support/fakes.h"
#include "support/staged_client.h"

namespace {

// Where the connect control sits in the 1000 x 760 window (centre of the home page's button).
constexpr int kConnectX = 544;
// Both values are handed to xdotool relative to the window, so its place on the screen does not
// matter, but a changed layout or window size needs new ones.
constexpr int kConnectY = 432;

// Runs a tool to its end and returns what it printed to standard output. A program that cannot
// start, or is not done in ten seconds, gives an empty array, the same as one that prints nothing.
// The exit code is not looked at.
QByteArray run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

// Reads the process state from /proc. A zombie counts as dead, since it has ended and merely waits
// to be collected by its parent.
bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = stat.readAll();
    // The state letter follows the program name, which stands in parentheses and may itself hold
    // spaces or parentheses, hence the search for the last one. From "812 (v2ray) S 1" the two
    // skipped characters leave "S 1".
    return !s.mid(s.lastIndexOf(')') + 2).startsWith('Z');
}

// The [Proxy Settings] group of a kioslaverc, key by key (the stand-in tool rewrites the layout).
QMap<QString, QString> kdeProxyGroup(const QString& path) {
    // The map sorts by key, so two files with the same entries in another order compare equal. A
    // missing file gives an empty map, and a key that occurs twice keeps its last value.
    QMap<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return values;
    bool inGroup = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches this off again, so equal key names in other groups
            // are not picked up.
            inGroup = line == QLatin1String("[Proxy Settings]");
        } else if (inGroup && line.contains(QLatin1Char('='))) {
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        }
    }
    return values;
}

struct Baseline {
    const char* name;
    QList<QStringList> keys;  // gsettings set arguments; empty: every key reset
};

}  // namespace

// The real client (build/bin/vantiro) under Xvfb on a private session bus with dconf, connected
// by a click, then ended in each way a desktop ends programs. After each the desktop proxy is
// exactly what it was before and no core is left.
class ExitPathsTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QProcess bus;
    QProcess display;
    // Starts as a copy of the caller's environment and is passed to every program launched here. A
    // change to it reaches only programs started afterwards.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<TestWorld> world;
    std::unique_ptr<ReferenceService> service;
    QString app;  // the client's copy, beside its own deployment.json

    bool kde = false;  // the desktop is KDE, its proxy written by a slow stand-in kwriteconfig5

    // Lies under the folder that initTestCase sets as XDG_CONFIG_HOME, so it must change together
    // with that variable.
    QString kioslaverc() const { return home.path() + QStringLiteral("/config/kioslaverc"); }
    // A snapshot to be compared byte for byte. For KDE it is rebuilt as sorted key=value lines, so
    // the file's layout plays no part.
    QByteArray proxySettings() {
        if (kde) {
            QByteArray out;
            const auto values = kdeProxyGroup(kioslaverc());
            for (auto it = values.begin(); it != values.end(); ++it)
                out += (it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8();
            // The marker tells "no proxy settings" apart from an empty answer, which the test
            // treats as a failed read.
            return out.isEmpty() ? QByteArray("(none)") : out;
        }
        // The recursive listing takes in the child schemas for http, https, ftp and socks as well.
        return run(QStringLiteral("gsettings"),
                   {QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy")},
                   env);
    }
    QString get(const QString& schema, const QString& key) {
        return QString::fromUtf8(
                   run(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key}, env))
            .trimmed();
    }
    // Everything is reset before anything is set, so nothing a previous row left behind can slip
    // into the next snapshot.
    void setBaseline(const Baseline& b) {
        for (const char* schema : {"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                                   "org.gnome.system.proxy.https", "org.gnome.system.proxy.ftp",
                                   "org.gnome.system.proxy.socks"}) {
            run(QStringLiteral("gsettings"),
                {QStringLiteral("reset-recursively"), QString::fromLatin1(schema)}, env);
        }
        // Each list holds schema, key and value in this order, giving for example: gsettings set
        // org.gnome.system.proxy mode manual.
        for (const QStringList& k : b.keys)
            run(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + k, env);
    }
    // The file the client keeps while a core runs; startConnected takes the core's process id from
    // its first field, and it must be gone after each way out.
    QString coreRecord() {
        return home.filePath(QStringLiteral("config/Vantiro/vantiro/core.pid"));
    }

    QByteArray xdotool(const QStringList& args) {
        return run(QStringLiteral("xdotool"), args, env).trimmed();
    }

    // Whether window a (an id as xdotool prints it) is stacked above window b; xwininfo lists
    // the top-level windows top first.
    bool above(const QByteArray& a, const QByteArray& b) {
        // Only the root's direct children are listed. That is enough because no window manager is
        // started on this display to wrap windows in frames.
        const QByteArray tree = run(QStringLiteral("xwininfo"),
                                    {QStringLiteral("-root"), QStringLiteral("-children")}, env);
        const auto at = [&](const QByteArray& id) {
            // xdotool prints ids in decimal and xwininfo in hexadecimal: 4194311 is looked up as
            // "0x400007 ". The closing space keeps a shorter id from matching the start of a
            // longer one.
            return tree.indexOf("0x" + QByteArray::number(id.toULongLong(), 16) + ' ');
        };
        // A window missing from the list makes the answer false, whichever of the two it is.
        return at(a) >= 0 && at(b) >= 0 && at(a) < at(b);
    }

    // Starts the client and waits for its window; the window's id, or empty.
    QByteArray startWithWindow(QProcess& client) {
        // The caller owns the process object and must end it, also when no window appears.
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(app, {});
        if (!client.waitForStarted()) return QByteArray();
        QByteArray window;
        const bool shown = QTest::qWaitFor(
            [&] {
                window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(client.processId())});
                return !window.isEmpty();
            },
            15000);
        // The search may print several ids, one to a line; the last is used.
        return shown ? window.split('\n').last() : QByteArray();
    }

    // Starts the client, waits for its window and clicks connect; the core's pid once the
    // desktop proxy points at it, or 0.
    qint64 startConnected(QProcess& client) {
        const QByteArray window = startWithWindow(client);
        if (window.isEmpty()) return 0;
        QTest::qWait(1500);  // start-up (core files, proxy recovery) runs on the first turns
        // Move and click go into a single xdotool call, so the click cannot happen before the
        // pointer has arrived.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                 QString::fromLatin1(window), QString::number(kConnectX),
                 QString::number(kConnectY), QStringLiteral("click"), QStringLiteral("1")});
        qint64 pid = 0;
        (void)QTest::qWaitFor(
            [&] {
                // Polls for two things in turn: the core record must exist, then the desktop's
                // HTTP proxy must name the local address. Until both hold, the next round reads
                // the record afresh.
                QFile f(coreRecord());
                if (!f.open(QIODevice::ReadOnly)) return false;
                pid = f.readAll().split(' ').value(0).toLongLong();
                if (kde) {
                    // KDE keeps host and port in one value with a space between them, unlike
                    // GNOME, which has a key for each.
                    return kdeProxyGroup(kioslaverc()).value(QStringLiteral("httpProxy")) ==
                           QLatin1String("http://127.0.0.1 10809");
                }
                return get(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")) ==
                       QLatin1String("'127.0.0.1'");
            },
            20000);
        return pid;
    }

  private slots:
    void initTestCase() {
        const QString h = home.path();
        const QList<QPair<QString, QString>> vars = {
            {"GSETTINGS_BACKEND", "dconf"},
            {"XDG_CURRENT_DESKTOP", "GNOME"},
            {"HOME", h},
            {"XDG_CONFIG_HOME", h + "/config"},
            {"XDG_DATA_HOME", h + "/data"},
            {"XDG_CACHE_HOME", h + "/cache"},
            {"XDG_RUNTIME_DIR", h + "/run"},
            {"QT_QPA_PLATFORM", "xcb"},
        };
        QDir().mkpath(h + "/run");
        // The runtime directory has to be accessible to its owner alone, as the XDG rules demand.
        QFile::setPermissions(h + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto& [k, v] : vars) env.insert(k, v);
        env.remove(QStringLiteral("QT_LOGGING_RULES"));

        // A display of our own: the first free number from 180.
        for (int n = 180; n < 200 && display.state() != QProcess::Running; ++n) {
            // An existing socket file means that another X server has this number. With 180 and
            // 181 taken, 182 is tried; the search ends after 199.
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) continue;
            display.start(
                QStringLiteral("Xvfb"),
                {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                 QStringLiteral("1280x900x24"), QStringLiteral("-noreset"),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!display.waitForStarted()) continue;
            // The socket file shows that the server accepts clients, which a started process alone
            // does not. DISPLAY is set only then.
            if (QTest::qWaitFor(
                    [n] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); },
                    5000)) {
                env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(n));
            } else {
                // The server must have ended before the next round: the loop stops while the
                // process is running, and a running QProcess cannot be started again.
                display.kill();
                display.waitForFinished();
            }
        }
        QVERIFY2(env.contains(QStringLiteral("DISPLAY")), "no Xvfb display");

        // The bus starts dconf's writer on demand; it must see the same folders as the client.
        bus.setProcessEnvironment(env);
        // Without forking, the daemon stays a direct child that cleanupTestCase can end. It prints
        // its address on standard output, where the next lines read it.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // From here on every tool and client started with env talks to this private bus, and so to
        // the same dconf store.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

        world = std::make_unique<TestWorld>(16);
        service = std::make_unique<ReferenceService>(world->deployment);
        // Encrypted answers, so that the executable decrypts what it signs in with.
        service->setEncrypted(true);
        QCOMPARE(service->listen(5087, QHostAddress(world->host1())), quint16(5087));
        service->createAccount(QStringLiteral("q@example.com"), QStringLiteral("secret1"),
                               4102444800LL);

        app = stageBuiltClient(h + "/app", *world);
        QVERIFY(!app.isEmpty());
    }
    void cleanupTestCase() {
        bus.kill();
        bus.waitForFinished();
        // Asked to end, not killed, so that Xvfb can remove its socket and lock files and leave
        // the number free.
        display.terminate();
        display.waitForFinished();
    }

    // What main() wires up beyond the window: the update check at start, and a second start
    // that hands over to the running window, which comes to the front.
    void startUpChecksForUpdatesAndASecondStartRaisesTheFirst() {
        QFile::remove(home.path() + QStringLiteral("/config/Vantiro/vantiro/preferences.json"));
        // Forgets earlier requests, so an update request found below must come from this start.
        service->clearRequests();
        QProcess client;
        QProcess other;  // a window that covers the client's until the second start
        // A failed check returns from the function at once; the guard ends both programs on that
        // path too.
        auto reap = qScopeGuard([&] {
            for (QProcess* p : {&client, &other}) {
                p->kill();
                p->waitForFinished();
            }
        });
        const QByteArray window = startWithWindow(client);
        QVERIFY2(!window.isEmpty(), "the client showed no window");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto& r : service->requests())
                    if (r.path == QLatin1String("/update")) return true;
                return false;
            }(),
            15000);

        other.setProcessEnvironment(env);
        // The name given here becomes the window's instance name, by which the search below finds
        // it.
        other.start(QStringLiteral("xlogo"), {QStringLiteral("-name"), QStringLiteral("cover")});
        QVERIFY(other.waitForStarted());
        QByteArray holder;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(holder = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--classname"), QStringLiteral("cover")}))
                 .isEmpty(),
            10000);
        holder = holder.split('\n').last();
        // Establishes the starting order. If the client were already on top, the later check would
        // prove nothing.
        QVERIFY(above(holder, window));

        QProcess second;
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(app, {});
        // The second start must end by itself, normally and with code 0, while the first one keeps
        // running.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Polled, since the window may be raised only after the second process has exited.
        QTRY_VERIFY_WITH_TIMEOUT(above(window, holder), 10000);
        QCOMPARE(client.state(), QProcess::Running);

        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(client.exitCode(), 0);
    }

    void everyWayOutPutsTheProxyBack_data() {
        // Signals are held as int because the test passes the value straight to kill. SIGKILL and
        // SIGABRT lead to the crash branch of the test, the others to the branch that expects a
        // normal exit.
        QTest::addColumn<int>("sig");
        QTest::addColumn<bool>("company");  // a company proxy before, else none
        QTest::addColumn<bool>("onKde");
        QTest::newRow("SIGTERM, company proxy") << int(SIGTERM) << true << false;
        QTest::newRow("SIGINT, no proxy") << int(SIGINT) << false << false;
        QTest::newRow("SIGHUP, company proxy") << int(SIGHUP) << true << false;
        QTest::newRow("SIGQUIT, no proxy") << int(SIGQUIT) << false << false;
        QTest::newRow("SIGKILL then a new start, company proxy") << int(SIGKILL) << true << false;
        QTest::newRow("abort then a new start, no proxy") << int(SIGABRT) << false << false;
        // KDE's writes run in the background; the way out must wait for the restore to land.
        QTest::newRow("KDE, SIGTERM, company proxy") << int(SIGTERM) << true << true;
        QTest::newRow("KDE, SIGKILL then a new start, no proxy") << int(SIGKILL) << false << true;
    }
    void everyWayOutPutsTheProxyBack() {
        QFETCH(int, sig);
        QFETCH(bool, company);
        QFETCH(bool, onKde);
        // Rows share env and kde, so both are put back even when a check fails; otherwise the
        // GNOME rows that follow would run with KDE settings.
        const QProcessEnvironment gnomeEnv = env;
        auto backToGnome = qScopeGuard([&] {
            env = gnomeEnv;
            kde = false;
        });
        if (onKde) {
            kde = true;
            const QString bin = home.path() + QStringLiteral("/kdebin");
            QVERIFY(QDir().mkpath(bin));
            QVERIFY(installFakeKwriteconfig(bin + QStringLiteral("/kwriteconfig5")));
            env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value("PATH"));
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
            // Slow enough that a way out which does not wait loses most of the restore.
            env.insert(QStringLiteral("FAKE_KWRITECONFIG_DELAY"), QStringLiteral("0.15"));
            // KDE rows use the same file. With no company proxy it stays absent, and the snapshot
            // then reads "(none)".
            QFile::remove(kioslaverc());
            QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/config")));
            if (company) {
                QFile f(kioslaverc());
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(
                    "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.corp.example 3128\n"
                    "socksProxy=socks://socks.corp.example 1080\n");
            }
        }
        const Baseline none{"none", {}};
        // Sets http and socks but leaves https and ftp at their defaults, so a restore has to
        // bring back unset values as well as set ones.
        const Baseline corp{"company",
                            {{"org.gnome.system.proxy", "mode", "manual"},
                             {"org.gnome.system.proxy.http", "host", "proxy.corp.example"},
                             {"org.gnome.system.proxy.http", "port", "3128"},
                             {"org.gnome.system.proxy.socks", "host", "socks.corp.example"},
                             {"org.gnome.system.proxy.socks", "port", "1080"},
                             {"org.gnome.system.proxy", "use-same-proxy", "false"}}};
        setBaseline(company ? corp : none);
        // Taken after the baseline is in place and before the client starts; every later
        // comparison is with this copy.
        const QByteArray before = proxySettings();
        QVERIFY(!before.isEmpty());

        // The client's own preferences: signed in, a line chosen, English.
        const QString prefsDir = home.path() + QStringLiteral("/config/Vantiro/vantiro");
        QVERIFY(QDir().mkpath(prefsDir));
        // Opening for writing truncates the file, so nothing an earlier client saved there carries
        // over. The token is issued anew for each row.
        QFile prefs(prefsDir + QStringLiteral("/preferences.json"));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(QStringLiteral(
                        "{\"pref_api_user_token\":\"%1\",\"pref_api_user_email\":\"q@example.com\","
                        "\"pref_api_user_uid\":1,\"pref_setting_language\":0,"
                        "\"pref_api_user_selected_line_lid\":\"us-sjc-1\","
                        "\"pref_api_user_selected_line_name\":\"San Jose\"}")
                        .arg(service->issueToken(QStringLiteral("q@example.com")))
                        .toUtf8());
        prefs.close();

        QProcess client;
        QProcess next;
        qint64 core = 0;
        // The core is not a child of this test, so it is ended by its id, and only if it is still
        // alive. It is captured by reference because its value is assigned after the guard is
        // made.
        auto reap = qScopeGuard([&] {
            for (QProcess* p : {&client, &next}) {
                p->kill();
                p->waitForFinished();
            }
            if (core > 0 && alive(core)) ::kill(pid_t(core), SIGKILL);
        });
        core = startConnected(client);
        QVERIFY2(core > 0 && alive(core), "the client did not connect");
        // Shows that connecting really changed the settings; without this, the final comparison
        // could pass with nothing restored.
        QVERIFY(proxySettings() != before);

        QVERIFY(::kill(pid_t(client.processId()), sig) == 0);
        QVERIFY(client.waitForFinished(10000));
        // QProcess reports death by a signal as CrashExit. These two rows leave the proxy changed,
        // and a fresh start has to repair it.
        if (sig == SIGKILL || sig == SIGABRT) {
            QCOMPARE(client.exitStatus(), QProcess::CrashExit);
            // Nothing ran in the client: the kernel ends the core, the next start the rest.
            QTRY_VERIFY_WITH_TIMEOUT(!alive(core), 5000);
            next.setProcessEnvironment(env);
            next.start(app, {});
            QVERIFY(next.waitForStarted());
            // Polled, because the new client restores the settings some time after it has started.
            // It is then ended with SIGTERM, which must not disturb them again.
            QTRY_COMPARE_WITH_TIMEOUT(proxySettings(), before, 15000);
            QVERIFY(::kill(pid_t(next.processId()), SIGTERM) == 0);
            QVERIFY(next.waitForFinished(10000));
        } else {
            // Left to its default action, each of these signals would end the process and show up
            // as CrashExit, so a normal exit with code 0 means the client handled it.
            QCOMPARE(client.exitStatus(), QProcess::NormalExit);
            QCOMPARE(client.exitCode(), 0);
        }
        // No waiting here: once the client has exited, the settings must already be back and the
        // core gone. On KDE this fails if the client leaves while its slow writes are still under
        // way.
        QCOMPARE(proxySettings(), before);
        QVERIFY(!alive(core));
        QVERIFY(!QFile::exists(coreRecord()));
    }
};

// The test process itself needs no display; only the programs it launches are given the Xvfb one,
// through env.
QTEST_GUILESS_MAIN(ExitPathsTest)
#include "test_exit_paths.moc"
