#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "connection/proxy_backup.h"
#include "platform/linux/kde_system_proxy.h"
#include "support/fake_kwriteconfig.h"
#include "support/log_capture.h"

namespace {

const QString kOurs = QStringLiteral("http://127.0.0.1:10809");
const QByteArray kCompany =
    "[Proxy Settings]\nProxyType=1\nhttpProxy=http://alice:s3cret@proxy.corp.example 3128\n";
const QString kCompanyServer = QStringLiteral("http://proxy.corp.example:3128");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Alive and not a zombie.
bool alive(qint64 pid) {
    const QByteArray s = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    return !s.isEmpty() && !s.mid(s.lastIndexOf(')') + 2).startsWith('Z');
}

QString call(const QString& key, const QString& value) {
    return QStringLiteral(
               "--file\x1f"
               "kioslaverc\x1f--group\x1fProxy Settings\x1f--key\x1f") +
           key + QLatin1Char('\x1f') + value;
}

}  // namespace

// KdeSystemProxy against a stand-in kwriteconfig5 on PATH that writes a private kioslaverc.
class TestKdeSystemProxy : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_path;

    QString file(const char* name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    QString kioslaverc() const { return file("config/kioslaverc"); }
    QStringList calls() const {
        return QString::fromUtf8(readAll(file("calls.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QList<qint64> pids() const {
        QList<qint64> out;
        for (const QByteArray& line : readAll(file("pids")).split('\n'))
            if (!line.isEmpty()) out << line.toLongLong();
        return out;
    }
    void openGate() { QVERIFY(writeAll(file("gate"), "open")); }

  private slots:
    void initTestCase() { m_path = qgetenv("PATH"); }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(file("bin")) && QDir().mkpath(file("config")));
        QVERIFY(installFakeKwriteconfig(file("bin/kwriteconfig5")));
        qputenv("PATH", file("bin").toLocal8Bit() + ':' + m_path);
        qputenv("XDG_CONFIG_HOME", file("config").toLocal8Bit());
        qputenv("FAKE_KWRITECONFIG_LOG", file("calls.log").toLocal8Bit());
        qputenv("FAKE_KWRITECONFIG_PIDS", file("pids").toLocal8Bit());
        for (const char* name :
             {"FAKE_KWRITECONFIG_GATE", "FAKE_KWRITECONFIG_DELAY", "FAKE_KWRITECONFIG_FAIL"})
            qunsetenv(name);
    }
    void cleanup() {
        qputenv("PATH", m_path);
        m_dir.reset();
    }

    void writesKioslavercAndAnnouncesIt() {
        // A private session bus, to see the reparse signal that running KIO users act on.
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        QVERIFY2(bus.waitForStarted(), "dbus-daemon is not installed");
        auto endBus = qScopeGuard([&] {
            QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
            bus.terminate();
            bus.waitForFinished();
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        });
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
        QCOMPARE(KdeSystemProxy::findWriteTool(), file("bin/kwriteconfig5"));
        QCOMPARE(KdeSystemProxy::configPath(), kioslaverc());
        QVERIFY(!proxy.isEnabled());  // no file yet
        QVERIFY(proxy.setServer(kOurs));
        QVERIFY(proxy.setEnabled(true));
        QVERIFY(proxy.flush(10000));
        // Told once the writes have landed, not before.
        QTRY_COMPARE(m_reparses, 1);

        const QByteArray text = readAll(kioslaverc());
        for (const char* line :
             {"httpProxy=http://127.0.0.1 10809", "httpsProxy=http://127.0.0.1 10809",
              "ftpProxy=http://127.0.0.1 10809", "socksProxy=\n", "ProxyType=1"})
            QVERIFY2(text.contains(line), text.constData());
        QCOMPARE(calls().first(),
                 call(QStringLiteral("httpProxy"), QStringLiteral("http://127.0.0.1 10809")));
        QCOMPARE(calls().last(), call(QStringLiteral("ProxyType"), QStringLiteral("1")));

        // Backup and restore: a key that was absent is deleted again.
        QVERIFY(writeAll(kioslaverc(), kCompany));
        QCOMPARE(proxy.currentServer(), kCompanyServer);
        const QByteArray copy = proxy.snapshot();
        QVERIFY(proxy.setServer(kOurs));
        QVERIFY(proxy.restore(copy));
        QVERIFY(proxy.flush(10000));
        const QByteArray back = readAll(kioslaverc());
        QVERIFY2(back.contains("httpProxy=http://alice:s3cret@proxy.corp.example 3128"),
                 back.constData());
        QVERIFY(back.contains("ProxyType=1"));
        QVERIFY(!back.contains("httpsProxy") && !back.contains("socksProxy"));
        QTRY_COMPARE(m_reparses, 2);
        QVERIFY(!proxy.restore("not a snapshot"));
    }

    void readsTheProxyTypeOfItsOwnGroup_data() {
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
    void readsTheProxyTypeOfItsOwnGroup() {
        QFETCH(QByteArray, file);
        QFETCH(bool, enabled);
        QVERIFY(writeAll(kioslaverc(), file));
        QCOMPARE(KdeSystemProxy().isEnabled(), enabled);
    }

    // A tool that takes its time holds up nothing: the calls return while it runs, the event
    // loop turns, reads answer with what was asked for, and the writes land in the order asked.
    void slowWritesLeaveTheWindowFree() {
        QVERIFY(writeAll(kioslaverc(), kCompany));
        qputenv("FAKE_KWRITECONFIG_GATE", file("gate").toLocal8Bit());
        std::optional<bool> settled;  // outlives the proxy, which answers waiters as it goes
        KdeSystemProxy proxy;

        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(10);
        QVERIFY(proxy.setEnabled(false));
        QVERIFY(proxy.setServer(kOurs));
        QVERIFY(proxy.setEnabled(true));
        QVERIFY(proxy.setEnabled(false));
        QVERIFY(proxy.setEnabled(true));
        proxy.whenSettled([&settled](bool landed) { settled = landed; });
        QTRY_VERIFY(ticks >= 5);
        QTRY_COMPARE(calls().size(), 1);  // the first write waits at the gate, the rest behind it
        QCOMPARE(readAll(kioslaverc()), kCompany);
        QVERIFY(!settled);

        QVERIFY(proxy.isEnabled());
        QCOMPARE(proxy.currentServer(), kOurs);
        const QJsonObject seen = QJsonDocument::fromJson(proxy.snapshot()).object();
        QCOMPARE(seen.value(QStringLiteral("httpsProxy")).toString(),
                 QStringLiteral("http://127.0.0.1 10809"));
        QCOMPARE(seen.value(QStringLiteral("socksProxy")).toString(), QString());
        QCOMPARE(seen.value(QStringLiteral("ProxyType")).toString(), QStringLiteral("1"));

        openGate();
        QTRY_VERIFY_WITH_TIMEOUT(settled.has_value(), 15000);
        QVERIFY(*settled);
        const QString on = QStringLiteral("1"), off = QStringLiteral("0"),
                      value = QStringLiteral("http://127.0.0.1 10809");
        QCOMPARE(
            calls(),
            (QStringList{
                call(QStringLiteral("ProxyType"), off), call(QStringLiteral("httpProxy"), value),
                call(QStringLiteral("httpsProxy"), value), call(QStringLiteral("ftpProxy"), value),
                call(QStringLiteral("socksProxy"), QString()),
                call(QStringLiteral("ProxyType"), on), call(QStringLiteral("ProxyType"), off),
                call(QStringLiteral("ProxyType"), on)}));
        QVERIFY(readAll(kioslaverc()).contains("ProxyType=1"));
        QVERIFY(proxy.isEnabled());
        QCOMPARE(proxy.currentServer(), kOurs);
    }

    // The way out waits for the queue by the processes' own handles, with no event loop.
    void flushDrainsWithinItsBound() {
        qputenv("FAKE_KWRITECONFIG_DELAY", "0.05");
        KdeSystemProxy proxy;
        QVERIFY(proxy.setServer(kOurs));
        QVERIFY(proxy.setEnabled(true));
        QVERIFY(proxy.flush(15000));
        QCOMPARE(calls().size(), 5);
        QVERIFY(readAll(kioslaverc()).contains("ProxyType=1"));

        // Past the bound the running write is ended and the rest dropped; reads show the file.
        qunsetenv("FAKE_KWRITECONFIG_DELAY");
        qputenv("FAKE_KWRITECONFIG_GATE", file("gate").toLocal8Bit());
        QVERIFY(proxy.setEnabled(false));
        QVERIFY(proxy.setServer(QStringLiteral("http://127.0.0.2:8080")));
        QTRY_COMPARE(pids().size(), 6);
        QVERIFY(!proxy.flush(300));
        QVERIFY(!alive(pids().last()));
        QCOMPARE(calls().size(), 6);
        QVERIFY(proxy.isEnabled());
        QCOMPARE(proxy.currentServer(), kOurs);
        QVERIFY(proxy.flush(0));  // nothing left
    }

    void laterFailuresAreReportedWithoutTheValues_data() {
        QTest::addColumn<QByteArray>("env");
        QTest::newRow("tool exits non-zero") << QByteArray("FAKE_KWRITECONFIG_FAIL");
        QTest::newRow("tool hangs past its bound") << QByteArray("FAKE_KWRITECONFIG_GATE");
    }
    void laterFailuresAreReportedWithoutTheValues() {
        QFETCH(QByteArray, env);
        QVERIFY(writeAll(kioslaverc(), kCompany));
        std::optional<bool> settled;
        KdeSystemProxy proxy(300);
        const QByteArray copy = proxy.snapshot();
        QVERIFY(writeAll(kioslaverc(), "[Proxy Settings]\nProxyType=0\n"));

        LogCapture log;
        qputenv(env.constData(), file("gate").toLocal8Bit());
        QVERIFY(proxy.restore(copy));  // under way: the answer comes later
        QCOMPARE(proxy.currentServer(), kCompanyServer);
        proxy.whenSettled([&settled](bool landed) { settled = landed; });
        QTRY_VERIFY_WITH_TIMEOUT(settled.has_value(), 15000);
        QVERIFY(!*settled);

        // Reads follow the file again, which the failed writes did not change.
        QVERIFY(!proxy.isEnabled());
        QCOMPARE(proxy.currentServer(), QString());
        QCOMPARE(readAll(kioslaverc()), QByteArray("[Proxy Settings]\nProxyType=0\n"));
        for (qint64 pid : pids()) QVERIFY(!alive(pid));
        const QString text = log.text();
        QVERIFY2(text.contains(QLatin1String("failed for httpProxy")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("s3cret")), qPrintable(text));
    }

    // The tool removed (a Frameworks upgrade) while writes wait their turn: those fail to start,
    // the queue does not stall, and the next change runs with the tool found then.
    void toolGoneBeforeItsTurn() {
        qputenv("FAKE_KWRITECONFIG_GATE", file("gate").toLocal8Bit());
        std::optional<bool> settled;
        KdeSystemProxy proxy;
        QVERIFY(proxy.setServer(kOurs));
        proxy.whenSettled([&settled](bool landed) { settled = landed; });
        QTRY_COMPARE(calls().size(), 1);
        QVERIFY(QFile::rename(file("bin/kwriteconfig5"), file("kwriteconfig5")));
        openGate();
        QTRY_VERIFY_WITH_TIMEOUT(settled.has_value(), 15000);
        QVERIFY(!*settled);
        QCOMPARE(calls().size(), 1);
        QVERIFY(!proxy.setEnabled(true));  // and none on PATH now

        QVERIFY(QDir().mkpath(file("bin6")));
        QVERIFY(QFile::rename(file("kwriteconfig5"), file("bin6/kwriteconfig6")));
        qputenv("PATH", file("bin6").toLocal8Bit() + ':' + m_path);
        QVERIFY(proxy.setEnabled(true));
        QVERIFY(proxy.flush(15000));
        QVERIFY(readAll(kioslaverc()).contains("ProxyType=1"));
    }

    // No tool: nothing can be written, and the calls say so at once.
    void missingToolRefusesAtOnce() {
        QVERIFY(QFile::remove(file("bin/kwriteconfig5")));
        qputenv("PATH", file("bin").toLocal8Bit());
        KdeSystemProxy proxy;
        QVERIFY(!proxy.setEnabled(true));
        QVERIFY(!proxy.setServer(kOurs));
        QVERIFY(proxy.snapshot().isEmpty());
        QVERIFY(!proxy.isEnabled());
    }

    // A restore that fails after the stop has gone on must not cost the user's settings: the
    // copy comes back for the next stop or start.
    void backupSurvivesARestoreThatFailsLater() {
        QVERIFY(writeAll(kioslaverc(), kCompany));
        const ProxyBackup backup(file("system-proxy.backup"));
        KdeSystemProxy proxy;
        backup.saveBeforeChange(proxy);
        const QByteArray copy = readAll(file("system-proxy.backup"));
        QVERIFY(!copy.isEmpty());
        QVERIFY(proxy.setServer(kOurs));
        QVERIFY(proxy.setEnabled(true));
        QVERIFY(proxy.flush(15000));

        qputenv("FAKE_KWRITECONFIG_FAIL", "1");
        QVERIFY(backup.restore(proxy, kOurs));
        QVERIFY(!proxy.flush(15000));
        QVERIFY(backup.held());
        QCOMPARE(readAll(file("system-proxy.backup")), copy);

        qunsetenv("FAKE_KWRITECONFIG_FAIL");
        QVERIFY(backup.restore(proxy, kOurs));
        QVERIFY(proxy.flush(15000));
        QVERIFY(!backup.held());
        QCOMPARE(proxy.currentServer(), kCompanyServer);
        QVERIFY(readAll(kioslaverc()).contains("http://alice:s3cret@proxy.corp.example 3128"));
    }

  public slots:
    void onReparse(const QString&) { ++m_reparses; }

  private:
    int m_reparses = 0;
};

QTEST_GUILESS_MAIN(TestKdeSystemProxy)
#include "test_linux_kde_system_proxy.moc"
