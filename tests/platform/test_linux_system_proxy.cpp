// GIO before Qt: its headers use `signals` as a name, which Qt defines as a macro.
#include <gio/gio.h>

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "platform/linux/gnome_system_proxy.h"
#include "platform/linux/kde_system_proxy.h"
#include "platform/linux/linux_system_proxy.h"

namespace {

// Each read opens its own GSettings object, so the check sees what the shared store holds and not
// state kept inside the proxy under test. g_settings_get_string hands over a newly allocated
// string, so it is copied into the QString before g_free.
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

}  // namespace

// The cases share one in-process settings store, and nothing resets it between them. A value
// written by one case is still there in the next, so each case must first write or clear the keys
// its checks depend on.
class TestLinuxSystemProxy : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Before any GIO use: an in-process settings store with the real installed schemas.
        qputenv("GSETTINGS_BACKEND", "memory");
        // g_settings_new aborts the whole program on an unknown schema. A failed check here makes
        // Qt Test skip the cases, which gives a readable message instead of a crash.
        QVERIFY2(GnomeSystemProxy::schemaInstalled(), "gsettings-desktop-schemas is not installed");
        m_path = qgetenv("PATH");
    }
    // Runs after each case, also after one that returned early on a failed check, so the empty
    // PATH of unsupportedDesktopRefusesEverything cannot leak into a later case.
    void cleanup() { qputenv("PATH", m_path); }

    // Takes the proxy through off, server, on and off again. After each switch it compares
    // isEnabled() with the raw "mode" key: "none" reads as off, "manual" as on.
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
        // Written straight to the store, past the proxy object, so isEnabled() has to read the
        // live mode and not remember its own last call. The closing setEnabled(false) must also
        // succeed on a mode that the object did not set.
        g_settings_set_string(s, "mode", "auto");
        g_object_unref(s);
        QVERIFY(proxy.isEnabled());
        QVERIFY(proxy.setEnabled(false));
    }

    // The user's settings come back exactly: values, and keys that were unset stay unset.
    void gnomeSnapshotRestoresTheUsersSettings() {
        // Clears what earlier cases wrote, so that "unset" really is the starting state of the
        // keys checked at the end.
        for (const char* schema : {"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                                   "org.gnome.system.proxy.https", "org.gnome.system.proxy.ftp",
                                   "org.gnome.system.proxy.socks"}) {
            GSettings* s = g_settings_new(schema);
            for (const char* key : {"mode", "use-same-proxy", "host", "port"}) {
                GSettingsSchema* sc = nullptr;
                g_object_get(s, "settings-schema", &sc, nullptr);
                // The one key list is tried on all five schemas, but "mode" sits in the root and
                // "host" and "port" in the children. Resetting a key that its schema lacks would
                // abort the program, hence the test first.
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
        // The snapshot has to come before setServer() and setEnabled(), because those overwrite
        // the very values it must bring back.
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
        // These three keys had no user value when the snapshot was taken. An ordinary read cannot
        // tell a default from a written copy of it, whereas g_settings_get_user_value gives null
        // only when nothing is set.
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
        // A good address goes in first, so the checks after the refusal can show that host and
        // port still hold it. An implementation that wrote the host before finding the port
        // missing would fail here.
        QVERIFY(proxy.setServer(QStringLiteral("http://127.0.0.1:10809")));
        QVERIFY(!proxy.setServer(address));
        QCOMPARE(gsString("org.gnome.system.proxy.http", "host"), QStringLiteral("127.0.0.1"));
        QCOMPARE(gsInt("org.gnome.system.proxy.http", "port"), 10809);
    }

    // Each row gives the desktop string and whether the GSettings schema and the KDE tool are
    // present. The enum travels as int, so the column needs no metatype of its own.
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
        // A desktop whose own means is absent does not borrow the other one: GNOME without the
        // schema gives None although the KDE tool is there, and KDE without its tool gives None
        // although GSettings is. Only desktops that are neither fall back to GSettings.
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
        // The environment must be in place before createLinuxSystemProxy() is called, as the
        // choice of backend depends on it.
        qputenv("PATH", empty.path().toLocal8Bit());
        std::unique_ptr<SystemProxy> proxy(createLinuxSystemProxy());
        QVERIFY(!dynamic_cast<KdeSystemProxy*>(proxy.get()));
        QVERIFY(!dynamic_cast<GnomeSystemProxy*>(proxy.get()));
        QVERIFY(!proxy->setServer(QStringLiteral("http://127.0.0.1:10809")));
        QVERIFY(!proxy->setEnabled(true));
        QVERIFY(!proxy->isEnabled());
        // Switching off is refused too, so a caller is not told that a proxy was turned off when
        // none could be reached.
        QVERIFY(!proxy->setEnabled(false));

        // PATH still names the empty directory and only the desktop changes, so this also shows
        // that the GNOME choice needs no program from PATH.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        std::unique_ptr<SystemProxy> gnome(createLinuxSystemProxy());
        QVERIFY(dynamic_cast<GnomeSystemProxy*>(gnome.get()));
    }

  private:
    QByteArray m_path;
};

QTEST_GUILESS_MAIN(TestLinuxSystemProxy)
#include "test_linux_system_proxy.moc"
