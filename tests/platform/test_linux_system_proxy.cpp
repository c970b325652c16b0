// GIO before Qt: its headers use `signals` as a name, which Qt defines as a macro.
#include <gio/gio.h>

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "platform/linux/gnome_system_proxy.h"
#include "platform/linux/kde_system_proxy.h"
#include "platform/linux/linux_system_proxy.h"

namespace {

QString gsString(const char* schema, const char* key) {
    GSettings* s = g_settings_new(schema);
    gchar* v = g_settings_get_string(s, key);
    const QString out = QString::fromUtf8(v);
    g_free(v);
    g_object_unref(s);
    return out;
}

int gsInt(const char* schema, const char* key) {
    GSettings* s = g_settings_new(schema);
    const int v = g_settings_get_int(s, key);
    g_object_unref(s);
    return v;
}

// Stands in for KDE's kwriteconfig5: records each argument vector and applies it to the file
// in KConfig's key=value syntax, so that the real parser reads back what was written.
const char* kFakeKwriteconfig = R"(#!/usr/bin/env python3
import configparser, os, sys
with open(os.environ["FAKE_KWRITECONFIG_LOG"], "a") as log:
    log.write("\x1f".join(sys.argv[1:]) + "\n")
a = sys.argv[1:]
assert a[0] == "--file" and a[2] == "--group" and a[4] == "--key" and len(a) == 7
path = os.path.join(os.environ["XDG_CONFIG_HOME"], a[1])
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(path)
if not c.has_section(a[3]):
    c.add_section(a[3])
if a[6] == "--delete":
    c.remove_option(a[3], a[5])
else:
    c.set(a[3], a[5], a[6])
with open(path, "w") as f:
    c.write(f, space_around_delimiters=False)
)";

}  // namespace

class TestLinuxSystemProxy : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Before any GIO use: an in-process settings store with the real installed schemas.
        qputenv("GSETTINGS_BACKEND", "memory");
        QVERIFY2(GnomeSystemProxy::schemaInstalled(), "gsettings-desktop-schemas is not installed");
        m_path = qgetenv("PATH");
    }
    void cleanup() { qputenv("PATH", m_path); }

    void gnomeProxyPointsEveryProtocolAtTheCore() {
        GnomeSystemProxy proxy;
        QVERIFY(proxy.setEnabled(false));
        QVERIFY(!proxy.isEnabled());
        QVERIFY(proxy.setServer(QStringLiteral("http://127.0.0.1:10809")));
        QVERIFY(proxy.setEnabled(true));

        QCOMPARE(gsString("org.gnome.system.proxy", "mode"), QStringLiteral("manual"));
        QVERIFY(proxy.isEnabled());
        for (const char* schema : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
                                   "org.gnome.system.proxy.ftp"}) {
            QCOMPARE(gsString(schema, "host"), QStringLiteral("127.0.0.1"));
            QCOMPARE(gsInt(schema, "port"), 10809);
        }
        // The core's 10809 speaks HTTP only, so the SOCKS entry must not point there.
        QCOMPARE(gsString("org.gnome.system.proxy.socks", "host"), QString());
        GSettings* root = g_settings_new("org.gnome.system.proxy");
        QVERIFY(g_settings_get_boolean(root, "use-same-proxy"));
        g_object_unref(root);

        QVERIFY(proxy.setEnabled(false));
        QCOMPARE(gsString("org.gnome.system.proxy", "mode"), QStringLiteral("none"));
        QVERIFY(!proxy.isEnabled());

        // Another program's non-manual proxy also counts as enabled.
        GSettings* s = g_settings_new("org.gnome.system.proxy");
        g_settings_set_string(s, "mode", "auto");
        g_object_unref(s);
        QVERIFY(proxy.isEnabled());
        QVERIFY(proxy.setEnabled(false));
    }

    // The user's settings come back exactly: values, and keys that were unset stay unset.
    void gnomeSnapshotRestoresTheUsersSettings() {
        for (const char* schema : {"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                                   "org.gnome.system.proxy.https", "org.gnome.system.proxy.ftp",
                                   "org.gnome.system.proxy.socks"}) {
            GSettings* s = g_settings_new(schema);
            for (const char* key : {"mode", "use-same-proxy", "host", "port"}) {
                GSettingsSchema* sc = nullptr;
                g_object_get(s, "settings-schema", &sc, nullptr);
                if (g_settings_schema_has_key(sc, key)) g_settings_reset(s, key);
                g_settings_schema_unref(sc);
            }
            g_object_unref(s);
        }
        GSettings* root = g_settings_new("org.gnome.system.proxy");
        GSettings* http = g_settings_new("org.gnome.system.proxy.http");
        GSettings* socks = g_settings_new("org.gnome.system.proxy.socks");
        g_settings_set_string(root, "mode", "manual");
        g_settings_set_string(http, "host", "proxy.corp.example");
        g_settings_set_int(http, "port", 3128);

        GnomeSystemProxy proxy;
        QCOMPARE(proxy.currentServer(), QStringLiteral("http://proxy.corp.example:3128"));
        const QByteArray copy = proxy.snapshot();
        QVERIFY(!copy.isEmpty());
        QVERIFY(proxy.setServer(QStringLiteral("http://127.0.0.1:10809")));
        QVERIFY(proxy.setEnabled(true));
        QCOMPARE(proxy.currentServer(), QStringLiteral("http://127.0.0.1:10809"));

        QVERIFY(proxy.restore(copy));
        QCOMPARE(gsString("org.gnome.system.proxy", "mode"), QStringLiteral("manual"));
        QCOMPARE(gsString("org.gnome.system.proxy.http", "host"),
                 QStringLiteral("proxy.corp.example"));
        QCOMPARE(gsInt("org.gnome.system.proxy.http", "port"), 3128);
        for (auto [settings, key] : {std::pair{root, "use-same-proxy"}, std::pair{socks, "host"},
                                     std::pair{socks, "port"}}) {
            GVariant* user = g_settings_get_user_value(settings, key);
            QVERIFY2(!user, key);  // back to the default, not a copy of it
            if (user) g_variant_unref(user);
        }
        QVERIFY(!proxy.restore("not a snapshot"));
        g_object_unref(root);
        g_object_unref(http);
        g_object_unref(socks);
    }

    void gnomeRejectsMalformedAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("no scheme") << "127.0.0.1:10809";
        QTest::newRow("no port") << "http://127.0.0.1";
        QTest::newRow("socks scheme") << "socks5://127.0.0.1:10808";
        QTest::newRow("empty") << "";
    }
    void gnomeRejectsMalformedAddresses() {
        QFETCH(QString, address);
        GnomeSystemProxy proxy;
        QVERIFY(proxy.setServer(QStringLiteral("http://127.0.0.1:10809")));
        QVERIFY(!proxy.setServer(address));
        QCOMPARE(gsString("org.gnome.system.proxy.http", "host"), QStringLiteral("127.0.0.1"));
        QCOMPARE(gsInt("org.gnome.system.proxy.http", "port"), 10809);
    }

    void kdeWritesKioslavercAndAnnouncesIt() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString config = dir.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(config));
        QFile tool(bin + QStringLiteral("/kwriteconfig5"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write(kFakeKwriteconfig);
        tool.close();
        tool.setPermissions(tool.permissions() | QFile::ExeOwner);
        const QString log = dir.filePath(QStringLiteral("calls.log"));
        qputenv("FAKE_KWRITECONFIG_LOG", log.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        qputenv("PATH", bin.toLocal8Bit() + ':' + m_path);

        // A private session bus, to see the reparse signal that running KIO users act on.
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        QVERIFY2(bus.waitForStarted(), "dbus-daemon is not installed");
        QTRY_VERIFY(bus.canReadLine());
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
        QDBusConnection watcher = QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
        QVERIFY(watcher.isConnected());
        m_reparses = 0;
        QVERIFY(watcher.connect(
            QString(), QStringLiteral("/KIO/Scheduler"), QStringLiteral("org.kde.KIO.Scheduler"),
            QStringLiteral("reparseSlaveConfiguration"), this, SLOT(onReparse(QString))));

        KdeSystemProxy proxy;
        QCOMPARE(KdeSystemProxy::findWriteTool(), bin + QStringLiteral("/kwriteconfig5"));
        QCOMPARE(KdeSystemProxy::configPath(), config + QStringLiteral("/kioslaverc"));
        QVERIFY(!proxy.isEnabled());  // no file yet
        QVERIFY(proxy.setServer(QStringLiteral("http://127.0.0.1:10809")));
        QVERIFY(proxy.setEnabled(true));
        QVERIFY(proxy.isEnabled());
        QTRY_VERIFY(m_reparses >= 2);

        QFile written(KdeSystemProxy::configPath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        written.close();
        QVERIFY2(text.contains("httpProxy=http://127.0.0.1 10809"), text.constData());
        QVERIFY(text.contains("httpsProxy=http://127.0.0.1 10809"));
        QVERIFY(text.contains("ftpProxy=http://127.0.0.1 10809"));

        QFile calls(log);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(),
                 QStringLiteral("--file\x1f"
                                "kioslaverc\x1f--group\x1fProxy "
                                "Settings\x1f--key\x1fhttpProxy\x1fhttp://127.0.0.1 10809"));
        QCOMPARE(lines.last(),
                 QStringLiteral("--file\x1f"
                                "kioslaverc\x1f--group\x1fProxy Settings\x1f--key\x1fProxyType\x1f"
                                "1"));

        QVERIFY(proxy.setEnabled(false));
        QVERIFY(!proxy.isEnabled());

        // Backup and restore: a key that was absent is deleted again.
        QFile before(KdeSystemProxy::configPath());
        QVERIFY(before.open(QIODevice::WriteOnly | QIODevice::Truncate));
        before.write("[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.corp.example 3128\n");
        before.close();
        QCOMPARE(proxy.currentServer(), QStringLiteral("http://proxy.corp.example:3128"));
        const QByteArray copy = proxy.snapshot();
        QVERIFY(proxy.setServer(QStringLiteral("http://127.0.0.1:10809")));
        QVERIFY(proxy.restore(copy));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray back = written.readAll();
        written.close();
        QVERIFY2(back.contains("httpProxy=http://proxy.corp.example 3128"), back.constData());
        QVERIFY(back.contains("ProxyType=1"));
        QVERIFY(!back.contains("httpsProxy") && !back.contains("socksProxy"));

        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        bus.terminate();
        bus.waitForFinished();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void kdeReadsTheProxyTypeOfItsOwnGroup_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("manual") << QByteArray("[Proxy Settings]\nProxyType=1\n") << true;
        QTest::newRow("none") << QByteArray("[Proxy Settings]\nProxyType=0\n") << false;
        QTest::newRow("pac") << QByteArray("[Proxy Settings]\nProxyType=2\n") << true;
        QTest::newRow("immutable flag")
            << QByteArray("[Proxy Settings]\nProxyType[$i]=1\n") << true;
        QTest::newRow("other group")
            << QByteArray("[Other]\nProxyType=1\n[Proxy Settings]\nNoProxyFor=x\n") << false;
        QTest::newRow("garbage value") << QByteArray("[Proxy Settings]\nProxyType=yes\n") << false;
    }
    void kdeReadsTheProxyTypeOfItsOwnGroup() {
        QFETCH(QByteArray, file);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        QFile f(dir.filePath(QStringLiteral("kioslaverc")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        QCOMPARE(KdeSystemProxy().isEnabled(), enabled);
    }

    void backendFollowsTheDesktop_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("gsettings");
        QTest::addColumn<bool>("kdeTool");
        QTest::addColumn<int>("backend");
        const int gnome = int(LinuxProxyBackend::Gnome), kde = int(LinuxProxyBackend::Kde),
                  none = int(LinuxProxyBackend::None);
        QTest::newRow("gnome") << "GNOME" << true << true << gnome;
        QTest::newRow("ubuntu") << "ubuntu:GNOME" << true << false << gnome;
        QTest::newRow("cinnamon") << "X-Cinnamon" << true << false << gnome;
        QTest::newRow("budgie") << "Budgie:GNOME" << true << false << gnome;
        QTest::newRow("unity") << "Unity" << true << false << gnome;
        QTest::newRow("gnome without schema") << "GNOME" << false << true << none;
        QTest::newRow("kde") << "KDE" << true << true << kde;
        QTest::newRow("kde without tool") << "KDE" << true << false << none;
        QTest::newRow("xfce falls back to gsettings") << "XFCE" << true << false << gnome;
        QTest::newRow("unset falls back to gsettings") << "" << true << false << gnome;
        QTest::newRow("nothing usable") << "XFCE" << false << true << none;
    }
    void backendFollowsTheDesktop() {
        QFETCH(QString, desktop);
        QFETCH(bool, gsettings);
        QFETCH(bool, kdeTool);
        QFETCH(int, backend);
        QCOMPARE(int(chooseLinuxProxyBackend(desktop, gsettings, kdeTool)), backend);
    }

    void unsupportedDesktopRefusesEverything() {
        // KDE session without any kwriteconfig: nothing can be switched, and nothing pretends.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        std::unique_ptr<SystemProxy> proxy(createLinuxSystemProxy());
        QVERIFY(!dynamic_cast<KdeSystemProxy*>(proxy.get()));
        QVERIFY(!dynamic_cast<GnomeSystemProxy*>(proxy.get()));
        QVERIFY(!proxy->setServer(QStringLiteral("http://127.0.0.1:10809")));
        QVERIFY(!proxy->setEnabled(true));
        QVERIFY(!proxy->isEnabled());
        QVERIFY(!proxy->setEnabled(false));

        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        std::unique_ptr<SystemProxy> gnome(createLinuxSystemProxy());
        QVERIFY(dynamic_cast<GnomeSystemProxy*>(gnome.get()));
    }

  public slots:
    void onReparse(const QString&) { ++m_reparses; }

  private:
    QByteArray m_path;
    int m_reparses = 0;
};

QTEST_GUILESS_MAIN(TestLinuxSystemProxy)
#include "test_linux_system_proxy.moc"
