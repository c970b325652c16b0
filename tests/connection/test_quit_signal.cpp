/*
 * Runs the client harness as a separate process against a reference service inside the test, ends
 * it with SIGTERM while connected, and checks what it leaves behind. Setup builds the private
 * environment in a fixed order: folders and variables, then the bus daemon, then the bus address,
 * which is known only once the daemon runs. The test then writes the client's preferences and
 * deployment file, waits for the connected state, and compares the proxy mode and the process list
 * before and after the signal.
 */
#include <gio/gio.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include "config/pref_keys.h"
#include "reference_service.h"
#include "support/fakes.h"

namespace {

// GLib hands over ownership of both the string and the settings object, so the text is copied into
// a QString before either is released.
QString proxyMode() {
    GSettings* s = g_settings_new("org.gnome.system.proxy");
    gchar* mode = g_settings_get_string(s, "mode");
    const QString out = QString::fromUtf8(mode);
    g_free(mode);
    g_object_unref(s);
    return out;
}

// pgrep exits with 0 only when some process matches. With -f the pattern is held against whole
// command lines across the system, so a core that this test did not start would count too.
bool coreRunning() {
    return QProcess::execute(QStringLiteral("pgrep"),
                             {QStringLiteral("-f"), QStringLiteral("v2ray -config stdin:")}) == 0;
}

}  // namespace

// A connected client that gets SIGTERM switches the desktop proxy off and leaves no core behind.
// The client and this test share a private session bus and dconf store.
class QuitSignalTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QProcess bus;
    // Copied from the process environment at construction, so later qputenv calls do not reach it;
    // setup has to insert each variable here as well for the bus and the client.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Declared before the service, which is built from its deployment, so that the service is
    // destroyed first.
    std::unique_ptr<TestWorld> world;
    std::unique_ptr<ReferenceService> service;

  private slots:
    void initTestCase() {
        const QString h = home.path();
        QList<QPair<QByteArray, QByteArray>> vars = {
            {"GSETTINGS_BACKEND", "dconf"},
            {"XDG_CURRENT_DESKTOP", "GNOME"},
            {"HOME", h.toUtf8()},
            {"XDG_CONFIG_HOME", (h + "/config").toUtf8()},
            {"XDG_DATA_HOME", (h + "/data").toUtf8()},
            {"XDG_CACHE_HOME", (h + "/cache").toUtf8()},
            {"XDG_RUNTIME_DIR", (h + "/run").toUtf8()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"QT_LOGGING_RULES", "vantiro.debug=true"},
        };
        QDir().mkpath(h + "/run");
        QFile::setPermissions(h + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto& [k, v] : vars) {
            qputenv(k.constData(), v);
            env.insert(QString::fromLatin1(k), QString::fromUtf8(v));
        }
        // The bus starts dconf's writer on demand; it must see the same folders as we do.
        bus.setProcessEnvironment(env);
        // With --nofork the daemon stays our direct child, so the kill in cleanup reaches it. The
        // address it prints is the only line read from it.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Has to be set before the first GSettings call in this process, because GIO looks the
        // session bus up from this variable.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        world = std::make_unique<TestWorld>(16);
        Platform::setSystemProxy(nullptr);
        service = std::make_unique<ReferenceService>(world->deployment);
        // The port is fixed because the URLs in deployment.json name it.
        QCOMPARE(service->listen(5087, QHostAddress(world->host1())), quint16(5087));
    }
    void cleanupTestCase() {
        bus.kill();
        bus.waitForFinished();
    }

    void sigtermWhileConnected() {
        // A core left over from elsewhere would make the later check for a running core pass for
        // the wrong reason.
        QVERIFY(!coreRunning());
        service->createAccount(QStringLiteral("q@example.com"), QStringLiteral("secret1"),
                               4102444800LL);
        const QString token = service->issueToken(QStringLiteral("q@example.com"));
        // The client's own preferences: signed in, a line chosen, English.
        const QString prefsDir = home.path() + QStringLiteral("/config/Vantiro/vantiro");
        QVERIFY(QDir().mkpath(prefsDir));
        QFile prefs(prefsDir + QStringLiteral("/preferences.json"));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(QStringLiteral(
                        "{\"pref_api_user_token\":\"%1\",\"pref_api_user_email\":\"q@example.com\","
                        "\"pref_api_user_uid\":1,\"pref_setting_language\":0,"
                        "\"pref_api_user_selected_line_lid\":\"us-sjc-1\","
                        "\"pref_api_user_selected_line_name\":\"San Jose\"}")
                        .arg(token)
                        .toUtf8());
        prefs.close();
        QFile deployment(home.filePath(QStringLiteral("deployment.json")));
        QVERIFY(deployment.open(QIODevice::WriteOnly));
        // The multi-argument arg() fills all places in one pass: host1 goes into five of them, and
        // a percent sign inside a key is not taken for a placeholder.
        deployment.write(
            QStringLiteral("{\"api_hosts\":[\"%1\",\"127.1.16.2\",\"127.1.16.3\"],"
                           "\"download_site\":\"http://%1:5087\",\"website\":\"http://%1:5087\","
                           "\"chat_url\":\"http://%1:5087/chat.html\","
                           "\"connectivity_test_url\":\"http://%1:5087/generate_204\","
                           "\"sign_key\":\"%2\",\"decrypt_key\":\"%3\"}")
                .arg(world->host1(), world->deployment.signKey, world->deployment.decryptKey)
                .toUtf8());
        deployment.close();

        QProcess client;
        client.setProcessEnvironment(env);
        client.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/vantiro-client-harness"),
            {deployment.fileName()});
        QVERIFY(client.waitForStarted());
        // Whatever happens below, no core outlives the test.
        auto reap = qScopeGuard([&] {
            // The client goes first, so that it cannot start another core after the pkill.
            client.kill();
            client.waitForFinished();
            QProcess::execute(QStringLiteral("pkill"),
                              {QStringLiteral("-f"), QStringLiteral("v2ray -config stdin:")});
        });
        QByteArray out;
        // Output is gathered across reads, since the awaited text may arrive in pieces.
        const bool connected = QTest::qWaitFor(
            [&] {
                out += client.readAllStandardOutput();
                return out.contains("status 0");
            },
            20000);
        QVERIFY2(connected, out.constData());
        const bool proxyOn =
            QTest::qWaitFor([] { return proxyMode() == QLatin1String("manual"); }, 5000);
        QVERIFY2(proxyOn, client.readAllStandardError().constData());
        QVERIFY(coreRunning());

        QVERIFY(::kill(pid_t(client.processId()), SIGTERM) == 0);
        QVERIFY2(client.waitForFinished(10000),
                 client.readAllStandardError().right(3000).constData());
        // A process that dies from an unhandled signal is reported as CrashExit, so NormalExit
        // shows that the client caught SIGTERM and left by itself.
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        // Retried, because the client's last write reaches our reads through dconf's writer, a
        // separate process.
        QTRY_COMPARE_WITH_TIMEOUT(proxyMode(), QStringLiteral("none"), 5000);
        // Checked once, without waiting: the core has to be gone by the time the client has
        // exited.
        QVERIFY(!coreRunning());
    }
};

QTEST_GUILESS_MAIN(QuitSignalTest)
#include "test_quit_signal.moc"
