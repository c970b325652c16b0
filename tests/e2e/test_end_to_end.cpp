/*
 * Plays a whole user session against a service child process: sign-up, sign-in, connecting,
 * loading a page, disconnecting, then a core killed while connected. initTestCase fixes the
 * desktop and GSettings backend, writes the deployment file, starts the service from it and
 * installs the core files, all of which the single test function needs. That function is one long
 * sequence in which each stage builds on the state the last one left. Traffic is checked by a
 * request through the local proxy port, the desktop side by reading GSettings, and the log
 * captured from the start is searched at the end.
 */
#include <gio/gio.h>
#include <signal.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_files.h"
#include "connection/core_process.h"
#include "connection/utils.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/app_localization_delegate.h"
#include "pages/home/home_state.h"
#include "pages/sign_in/sign_in_state.h"
#include "support/await_call.h"
#include "support/fakes.h"
#include "support/log_capture.h"

namespace {

// Gives a key's value as text so that callers can compare strings and numbers alike. Whatever is
// not a string is read as an int32, so only keys of these two types fit. A port of 10809 comes
// back as "10809". GIO aborts the process if the schema is not installed.
QString gsetting(const char* schema, const char* key) {
    GSettings* s = g_settings_new(schema);
    GVariant* v = g_settings_get_value(s, key);
    QString out = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)
                      ? QString::fromUtf8(g_variant_get_string(v, nullptr))
                      : QString::number(g_variant_get_int32(v));
    // Both references belong to this function. The text was already copied into out, so it
    // outlives the variant.
    g_variant_unref(v);
    g_object_unref(s);
    return out;
}

// Serves both directions of check: a refused connection returns false quickly, and an attempt
// without an answer gives up after half a second. Callers poll it with a longer limit.
bool portOpen(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(500);
}

}  // namespace

// The real parts together: the reference service as a child process, the real proxy core over
// v2ray, and GSettings as the desktop's proxy setting.
class EndToEndTest : public QObject {
    Q_OBJECT
    TestWorld world{14};
    std::unique_ptr<LogCapture> log;
    QProcess service;
    // Keeps growing and is never cleared, so a line that arrived in pieces, or before anyone
    // waited for it, can still be matched.
    QByteArray serviceOutput;
    QTemporaryDir dir;
    QString coreDir;

    // Returns the first capture group of the first match in all output so far, or an empty string
    // after five seconds. The pattern therefore needs a group, and it can match text printed
    // before the call.
    QString waitForOutput(const QRegularExpression& re) {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                serviceOutput += service.readAllStandardOutput();
                const auto m = re.match(QString::fromUtf8(serviceOutput));
                if (m.hasMatch()) found = m.captured(1);
                return !found.isEmpty();
            },
            5000);
        return found;
    }

    // Fetches a page by way of the core's local HTTP port. The wait runs the event loop, which the
    // reply needs to make progress. A timeout, a network error and an empty page all give an empty
    // array.
    QByteArray getThroughProxy(const QString& url) {
        QNetworkAccessManager nam;
        // The proxy is set on this manager directly, so the fetch tests the core's port whatever
        // the desktop setting says; that setting is compared separately.
        nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 10809));
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000)) return QByteArray();
        reply->deleteLater();
        return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    }

  private slots:
    void initTestCase() {
        // Everything the program writes to its debug log during the test, kept and shown.
        log = std::make_unique<LogCapture>(true);
        // The desktop's proxy setting, in this process's own GSettings store.
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        // Has to follow the two variables: GIO picks its default settings backend once per
        // process, at first use.
        Platform::setSystemProxy(nullptr);
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});

        QFile deployment(dir.filePath(QStringLiteral("deployment.json")));
        QVERIFY(deployment.open(QIODevice::WriteOnly));
        // The three values are filled in by one arg call, so a percent sign inside a key is not
        // taken for another placeholder. The host put in for %1 is also the address the service is
        // told to listen on, and both use port 5087.
        deployment.write(
            QStringLiteral("{\"api_hosts\":[\"%1\",\"127.1.14.2\",\"127.1.14.3\"],"
                           "\"download_site\":\"http://%1:5087\",\"website\":\"http://%1:5087\","
                           "\"chat_url\":\"http://%1:5087/chat.html\","
                           "\"connectivity_test_url\":\"http://%1:5087/generate_204\","
                           "\"sign_key\":\"%2\",\"decrypt_key\":\"%3\"}")
                .arg(world.host1(), world.deployment.signKey, world.deployment.decryptKey)
                .toUtf8());
        // Closing flushes the text to disk before the service is started with this path.
        deployment.close();
        service.setProgram(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/vantiro-service"));
        service.setArguments({QStringLiteral("--port"), QStringLiteral("5087"),
                              QStringLiteral("--address"), world.host1(),
                              QStringLiteral("--deployment"), deployment.fileName()});
        service.start();
        QVERIFY(service.waitForStarted());
        // A started process is not yet a listening one, so the setup goes on only after the
        // service has printed its address.
        QVERIFY(
            !waitForOutput(QRegularExpression(QStringLiteral("listening on (\\S+)"))).isEmpty());

        coreDir = dir.filePath(QStringLiteral("core"));
        QString why;
        QVERIFY2(installCoreFiles(&why, packagedCoreAssetDirectory(), coreDir), qPrintable(why));
    }
    void cleanupTestCase() {
        // The wait after the kill collects the child, so the QProcess is not destroyed while its
        // program still runs.
        service.kill();
        service.waitForFinished();
    }

    void signInConnectBrowseDisconnect() {
        // A new account through the service's own sign-up, with the code from its console.
        Register reg;
        reg.email = QStringLiteral("e2e@example.com");
        QVERIFY(
            awaitCall<Result>([&](auto cb) { APIClient::create(this)->sendVerify(reg, cb); }).ok());
        reg.email_code =
            waitForOutput(QRegularExpression(QStringLiteral("code for e2e@example.com: (\\S+)")));
        QVERIFY(!reg.email_code.isEmpty());
        reg.password = reg.password2 = QStringLiteral("secret-1");
        auto made =
            awaitCall<ResultUser>([&](auto cb) { APIClient::create(this)->registerUser(reg, cb); });
        // The call succeeding is not enough: the code inside the answer must be 200 as well.
        QVERIFY(made.ok() && made.value().code == 200);

        SignInState signIn;
        // The account was registered without these spaces, so sign-in works only if they are
        // dropped on the way.
        signIn.record().email = QStringLiteral("  e2e@example.com ");
        signIn.record().password = QStringLiteral("secret-1");
        // The spy exists before login is called, so the signal cannot be missed.
        QSignalSpy closed(&signIn, &SignInState::closeRequested);
        signIn.login();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        QVERIFY(Utils::islogin());

        // The order of these three matters: they are destroyed in reverse, so the home state goes
        // before the controller it uses, and the controller before the core it points to.
        CoreProcess core;
        core.setCoreDirectory(coreDir);
        ConnectionController controller(&core);
        HomeState home(controller);
        QTRY_VERIFY_WITH_TIMEOUT(!home.lines().isEmpty(), 10000);
        const Line line = home.lines().first();
        // There is no startVPN call here: choosing a line is expected to connect by itself.
        home.selectLine(*line.lid, *line.name);
        QTRY_COMPARE_WITH_TIMEOUT(home.status(), HomeState::Connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(portOpen(10809), 5000);

        const QByteArray page =
            getThroughProxy(QStringLiteral("http://%1:5087/terms.html").arg(world.host1()));
        QVERIFY2(page.contains("<html") || page.contains("<!DOCTYPE"), page.left(200).constData());
        QCOMPARE(gsetting("org.gnome.system.proxy", "mode"), QStringLiteral("manual"));
        QCOMPARE(gsetting("org.gnome.system.proxy.http", "host"), QStringLiteral("127.0.0.1"));
        QCOMPARE(gsetting("org.gnome.system.proxy.http", "port"), QStringLiteral("10809"));
        QCOMPARE(gsetting("org.gnome.system.proxy.https", "port"), QStringLiteral("10809"));

        home.stopVPN();
        QTRY_COMPARE_WITH_TIMEOUT(home.status(), HomeState::Disconnected, 5000);
        // Compared at once, without polling: by the time the status says Disconnected the desktop
        // setting must already be back. The port may take up to five seconds to close.
        QCOMPARE(gsetting("org.gnome.system.proxy", "mode"), QStringLiteral("none"));
        QTRY_VERIFY_WITH_TIMEOUT(!portOpen(10809), 5000);

        // The core killed from outside while Connected: a new one carries traffic again, the
        // desktop still pointed at it.
        home.startVPN();
        QTRY_COMPARE_WITH_TIMEOUT(home.status(), HomeState::Connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(portOpen(10809), 5000);
        QCOMPARE(gsetting("org.gnome.system.proxy", "mode"), QStringLiteral("manual"));
        // zrp execs v2ray, so the core's id is the engine's own.
        const qint64 dead = core.processId();
        QVERIFY(dead > 0);
        // Created only now, so it counts just the changes the kill causes: first Connecting, then
        // Connected.
        QSignalSpy statuses(&home, &HomeState::statusChanged);
        // SIGKILL cannot be caught, so the core gets no chance to tidy up or report its end.
        QCOMPARE(::kill(pid_t(dead), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, 10000);
        QCOMPARE(statuses.at(0).first().value<HomeState::Status>(), HomeState::Connecting);
        QCOMPARE(statuses.at(1).first().value<HomeState::Status>(), HomeState::Connected);
        QVERIFY(core.processId() > 0 && core.processId() != dead);
        // The new try is over once the check through the core has seen traffic flow.
        QTRY_COMPARE_WITH_TIMEOUT(controller.machine().tries, 0, 15000);
        QCOMPARE(home.status(), HomeState::Connected);
        QCOMPARE(gsetting("org.gnome.system.proxy", "mode"), QStringLiteral("manual"));
        const QByteArray again =
            getThroughProxy(QStringLiteral("http://%1:5087/terms.html").arg(world.host1()));
        QVERIFY(again.contains("<html") || again.contains("<!DOCTYPE"));
        home.stopVPN();
        QTRY_COMPARE_WITH_TIMEOUT(home.status(), HomeState::Disconnected, 5000);
        QCOMPARE(gsetting("org.gnome.system.proxy", "mode"), QStringLiteral("none"));

        // Nothing private reached the log: not the token (the Authorization value), the
        // password, the core configuration, nor an address the user visited.
        LineConnect request;
        // Asks for the same line again to obtain a configuration text and compare the log with it.
        request.lid = *line.lid;
        request.mode = QStringLiteral("auto");
        request.ads = 0;
        request.interfaces = QStringLiteral("proxy");
        auto connect = awaitCall<ResultLine>(
            [&](auto cb) { APIClient::create(this)->lineConnect(request, cb); });
        QVERIFY(connect.ok() && connect.value().entities && connect.value().entities->data);
        const QString config = *connect.value().entities->data;
        const QString token = *Preferences::instance().getString(PrefKeys::API_USER_TOKEN);
        // The absence checks below would all pass on an empty log, so two expected entries are
        // required first.
        const QString logText = log->text();
        QVERIFY(logText.contains(QLatin1String("starting core")));  // the capture works
        QVERIFY(logText.contains(QLatin1String("core:")));
        // The first 40 characters catch a configuration that was logged cut short, and the
        // inbounds key catches one that differs from the text fetched here.
        for (const QString& secret :
             {token, QStringLiteral("secret-1"), config, config.left(40),
              QStringLiteral("\"inbounds\""), QStringLiteral("/terms.html")}) {
            QVERIFY2(!logText.contains(secret), qPrintable(secret.left(60)));
        }
    }
};

// Runs on a QCoreApplication: no display is needed, but timers, sockets and signals still get an
// event loop.
QTEST_GUILESS_MAIN(EndToEndTest)
#include "test_end_to_end.moc"
