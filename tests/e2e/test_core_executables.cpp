/*
 * Runs the built core programs as real processes and checks how they refuse bad command lines,
 * whether v2ray loads the generated data files, and whether traffic is routed by them.
 * initTestCase installs the programs and data into a temporary directory that the later tests
 * reach through m_core, so nothing else can run before it succeeds. Short runs go through run(),
 * which hands back the exit code and error output. The traffic test instead drives CoreProcess,
 * with a local web server as the destination and an in-memory system proxy. kRoutingConfig serves
 * both the load check and the traffic test.
 */
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_files.h"
#include "connection/core_process.h"
#include "platform/platform.h"

namespace {

// Keeps the proxy switch in memory, so starting a core in a test leaves the desktop's own proxy
// settings alone.
class QuietProxy final : public SystemProxy {
  public:
    bool isEnabled() override { return on; }
    // The comma stores v first and then returns true, so switching off also reports success
    // instead of returning false.
    bool setEnabled(bool v) override { return on = v, true; }
    bool setServer(const QString&) override { return true; }
    bool on = false;
};

// The -1 stands for a program that did not start or that crashed, which keeps both apart from a
// real exit code.
struct Run {
    int code = -1;
    QByteArray err;
};

Run run(const QString& program, const QStringList& args, const QByteArray& input = {},
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted()) return {};
    p.write(input);
    // Programs that read their configuration from standard input wait for its end, so the channel
    // is closed even when input is empty.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) p.kill();
    // exitCode() means something only after a normal exit, so a crash is reported as -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// Only blackholes and loopback: nothing reaches the network, yet each answer shows which rule
// matched. "http" blackholes answer 403; the default one closes without a word.
const char* kRoutingConfig = R"({
  "log": {"loglevel": "warning"},
  "inbounds": [{"listen": "127.0.0.1", "port": 10809, "protocol": "http"}],
  "outbounds": [
    {"protocol": "blackhole", "tag": "default"},
    {"protocol": "freedom", "tag": "direct"},
    {"protocol": "blackhole", "tag": "refused", "settings": {"response": {"type": "http"}}}
  ],
  "routing": {"domainStrategy": "AsIs", "rules": [
    {"type": "field", "ip": ["geoip:private"], "outboundTag": "direct"},
    {"type": "field", "ip": ["geoip:cn"], "outboundTag": "refused"},
    {"type": "field", "domain": ["geosite:category-ads-all"], "outboundTag": "refused"}
  ]}
})";

// The first IPv4 network of a country in the generated text database.
QString firstAddressOf(const QString& dbPath, const QByteArray& code) {
    QFile f(dbPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith(code + ' ') && !line.contains(':')) {
            const QByteArray net = line.mid(code.size() + 1);
            return QString::fromLatin1(net.left(net.indexOf('/')));
        }
    }
    return {};
}

}  // namespace

class TestCoreExecutables : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        m_assets = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/core");
        // Checked one by one before the install, so a missing build product is named in the
        // failure.
        for (const QString& f :
             CoreFiles::dataFiles() + QStringList{"linux/zrp", "linux/zrt", "linux/vantiro-tun"}) {
            QVERIFY2(QFile::exists(m_assets + QLatin1Char('/') + f),
                     qPrintable(f + " was not built"));
        }
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("v2ray")).isEmpty(),
                 "v2ray is not installed");
        QVERIFY(m_dir.isValid());
        QString error;
        m_core = m_dir.filePath(QStringLiteral("core"));
        // The programs lie under linux/ in the assets, but the tests start them straight from
        // m_core, as m_core/zrp for example.
        QVERIFY2(installCoreFiles(&error, m_assets, m_core), qPrintable(error));
    }

    void zrpAcceptsOnlyRun_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("other word") << QStringList{"start"};
        // The right word is not enough: anything after it is refused as well.
        QTest::newRow("extra argument") << QStringList{"run", "-c"};
        QTest::newRow("v2ray option") << QStringList{"-config", "stdin:"};
    }
    void zrpAcceptsOnlyRun() {
        QFETCH(QStringList, args);
        const Run r = run(m_core + QStringLiteral("/zrp"), args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("usage: zrp run"), r.err.constData());
    }

    void zrtRefusesCleanly_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        // The one row whose arguments are accepted. It gets as far as reading the "{}" that the
        // test sends and fails there, so its message differs although the exit code is 2 in all
        // four rows.
        QTest::newRow("its command line, no usable configuration")
            << QStringList{"-D", m_core, "run", "-c", "stdin"} << 2
            << QByteArray("zrt: invalid configuration");
        QTest::newRow("no arguments") << QStringList{} << 2 << QByteArray("usage: zrt");
        QTest::newRow("empty dir")
            << QStringList{"-D", "", "run", "-c", "stdin"} << 2 << QByteArray("usage: zrt");
        QTest::newRow("not stdin")
            << QStringList{"-D", m_core, "run", "-c", "file"} << 2 << QByteArray("usage: zrt");
    }
    void zrtRefusesCleanly() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        const Run r = run(m_core + QStringLiteral("/zrt"), args, "{}\n");
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), r.err.constData());
    }

    void v2rayLoadsTheGeneratedDataFiles() {
        const QString config = m_dir.filePath(QStringLiteral("routing.json"));
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kRoutingConfig);
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // v2ray looks in this directory for the data behind the geoip: and geosite: names in the
        // routing rules.
        env.insert(QStringLiteral("V2RAY_LOCATION_ASSET"), m_core);
        // With -test v2ray loads the configuration and exits, without serving on the port.
        const Run ok = run(QStringLiteral("v2ray"), {"-test", "-config", config}, {}, env);
        QVERIFY2(ok.code == 0, ok.err.constData());
        // The same check without the files fails, so the pass above is the files' doing.
        env.insert(QStringLiteral("V2RAY_LOCATION_ASSET"),
                   m_dir.filePath(QStringLiteral("nowhere")));
        QVERIFY(run(QStringLiteral("v2ray"), {"-test", "-config", config}, {}, env).code != 0);
    }

    void proxyCoreCarriesTrafficAndRoutesByTheDataFiles() {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, 10809);
        // The port is fixed in kRoutingConfig. Another program listening there would take the
        // requests meant for the core.
        QVERIFY2(!probe.waitForConnected(1000), "port 10809 is already in use");

        QTcpServer web;
        // No port is given, so the system picks a free one; the request below asks serverPort()
        // for it.
        QVERIFY(web.listen(QHostAddress::LocalHost));
        const QByteArray page = "served through the core";
        connect(&web, &QTcpServer::newConnection, &web, [&] {
            QTcpSocket* s = web.nextPendingConnection();
            // The core may pass the request on in pieces, the blank line split between them.
            auto seen = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, s, [s, page, seen] {
                *seen += s->readAll();
                // A blank line ends the request's headers. Until it has arrived the pieces are
                // only collected, in a buffer that belongs to this one connection.
                if (!seen->contains("\r\n\r\n")) return;
                seen->clear();
                s->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: "
                    "close\r\nContent-Length: " +
                    QByteArray::number(page.size()) + "\r\n\r\n" + page);
                // Closes only after the bytes still waiting have been written, so the page is not
                // cut short.
                s->disconnectFromHost();
            });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        });

        QTemporaryDir prefs;
        Preferences::openAt(prefs.filePath(QStringLiteral("prefs.ini")));
        QuietProxy proxy;
        Platform::setSystemProxy(&proxy);
        CoreProcess core;
        core.setCoreDirectory(m_core);
        // The spies are attached before start(), so a signal sent during that call is counted too.
        QSignalSpy exited(&core, &CoreProcess::exited);
        QSignalSpy started(&core, &CoreProcess::started);
        QSignalSpy failed(&core, &CoreProcess::failedToStart);
        QVERIFY(core.start(QString::fromUtf8(kRoutingConfig)));
        // Waiting for either signal lets a failed start end the wait at once, and the next check
        // can then show its reason.
        QTRY_VERIFY(started.count() + failed.count() > 0);
        QVERIFY2(started.count() == 1, qPrintable(failed.value(0).value(0).toString()));
        QVERIFY(proxy.on);
        // A started process may not be listening yet, so the port is tried until it accepts a
        // connection.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, 10809);
                return s.waitForConnected(200);
            }(),
            30000);

        QNetworkAccessManager nam;
        // The proxy is set by hand because QuietProxy changes nothing outside this test.
        nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 10809));
        QString why;  // of the last exchange, for a failure's message
        auto get = [&](const QString& url) {
            QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
            QSignalSpy done(reply, &QNetworkReply::finished);
            why = done.wait(20000) ? reply->errorString() : QStringLiteral("no answer in 20 s");
            // The deletion happens only when control returns to the event loop, so the reads below
            // still find the reply alive.
            reply->deleteLater();
            // An exchange that ends without an HTTP answer has no status attribute, and toInt()
            // makes that 0.
            return std::make_pair(
                reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll());
        };

        // geoip:private covers loopback, so the page comes back through the core.
        const auto home = get(QStringLiteral("http://127.0.0.1:%1/").arg(web.serverPort()));
        QVERIFY2(home.first == 200, qPrintable(why));
        QCOMPARE(home.second, page);
        // geosite:category-ads-all and geoip:cn match their own entries, and geoip:cn no others.
        QCOMPARE(get(QStringLiteral("http://ads.doubleclick.net/")).first, 403);
        // Taking the addresses from the installed database keeps the test in step with the data
        // instead of fixing networks that may move to another country.
        const QString cn = firstAddressOf(m_core + QStringLiteral("/geoip.db"), "CN");
        const QString us = firstAddressOf(m_core + QStringLiteral("/geoip.db"), "US");
        QVERIFY(!cn.isEmpty() && !us.isEmpty());
        QCOMPARE(get(QStringLiteral("http://%1/").arg(cn)).first, 403);
        // A US address matches none of the rules and falls to the first outbound, the silent
        // blackhole, so it must not get the 403 of "refused".
        QVERIFY(get(QStringLiteral("http://%1/").arg(us)).first != 403);
        QCOMPARE(exited.count(), 0);

        core.stop();
        QVERIFY(core.restoreSystemProxy());
        QVERIFY(!proxy.on);
        // The stop has to free the port as well, so it is tried until connecting fails.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, 10809);
                return !s.waitForConnected(200);
            }(),
            10000);
        QTRY_VERIFY(!core.isRunning());
        QCOMPARE(exited.count(), 1);  // once, by the stop
        // proxy is a local variable, so the platform must let go of it before this function
        // returns.
        Platform::setSystemProxy(nullptr);
    }

  private:
    // Owns everything the tests write here, the installed core included, and removes it when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    QString m_assets;
    QString m_core;
};

QTEST_GUILESS_MAIN(TestCoreExecutables)
#include "test_core_executables.moc"
