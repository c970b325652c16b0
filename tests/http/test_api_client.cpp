#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "http/http_client.h"
#include "http/rest_client.h"
#include "l10n/app_localization_delegate.h"
#include "package_info.h"
#include "reference_service.h"
#include "support/await_call.h"
#include "support/fakes.h"
#include "support/network_watch.h"
#include "support/serve_world.h"

// The client against the reference service on loopback.
class ApiClientTest : public QObject {
    Q_OBJECT
    TestWorld world{11};
    std::unique_ptr<ReferenceService> service;

    // Callers use the returned pointer as a temporary, so their handle is gone before the answer
    // arrives. A call must therefore not depend on the caller keeping the client.
    std::shared_ptr<RestClient> client() { return APIClient::create(this); }
    // Creates the account and token directly in the service and stores them as a finished login
    // would, without sending a login request. The returned token lets a test compare it with the
    // header or expire it.
    QString signIn(const QString& email = QStringLiteral("ann@example.com")) {
        service->createAccount(email, QStringLiteral("secret1"), 4102444800LL);
        const QString token = service->issueToken(email);
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, email);
        prefs.setString(PrefKeys::API_USER_TOKEN, token);
        prefs.setInt(PrefKeys::API_USER_UID, 1);
        return token;
    }

  private slots:
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        service = serveWorld(world);
        QVERIFY(service);
    }
    void init() {
        world.resetPreferences();
        world.clock.ms = -1;
        service->clearFaults();
        service->setEncrypted(false);
        service->clearRequests();
        // Undoes the short timeouts that aServerThatNeverAnswersTimesOut installs for the whole
        // process.
        HttpClient::setDefaultSettings({});
    }

    void loginSendsTheExactSignedRequest() {
        world.clock.ms = 1700000000499;  // rounds down
        // The clock is pinned to a fixed moment so that the signature is reproducible. The window
        // is widened so that the service still accepts that timestamp, however far the real time
        // has moved on.
        service->setTimeWindowSeconds(1000000000);
        service->createAccount(QStringLiteral("a@example.com"), QStringLiteral("b-pass"),
                               4102444800LL);
        Login body;
        body.email = QStringLiteral("a@example.com");
        body.password = QStringLiteral("b-pass");
        auto r = awaitCall<ResultUser>([&](auto cb) { client()->login(body, cb); });
        QVERIFY(r.ok());
        QCOMPARE(r.value().code, std::optional<qint64>(200));

        const auto req = service->lastRequest();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, QStringLiteral("/api/v1/user/login"));
        QStringList keys;
        for (const auto& [k, v] : req.query) keys << k;
        // The list comparison covers order as well as presence, so adding, dropping or moving a
        // query parameter fails here. For osv this is the sole check, since its value depends on
        // the machine.
        QCOMPARE(keys, (QStringList{"aff", "did", "country", "language", "os", "osv", "dn",
                                    "version", "sign", "_t"}));
        // An empty value is still sent: the key list above already requires aff to be present.
        QCOMPARE(req.queryValue("aff"), QString(""));
        // Digests computed outside the program (Python's hashlib): MD5 of "machine-1234", and of
        // "POST/api/v1/user/login1700000000" followed by the test deployment's signing key.
        QCOMPARE(req.queryValue("did"), QStringLiteral("908ca7f6ca11b7c2a6e011ff59b1c581"));
        QCOMPARE(req.queryValue("country"), QStringLiteral("US"));
        QCOMPARE(req.queryValue("language"), QStringLiteral("en-US"));
        QCOMPARE(req.queryValue("os"), QStringLiteral("linux"));
        QCOMPARE(req.queryValue("dn"), QStringLiteral("alice's Debian GNU/Linux 12 (bookworm)"));
        QCOMPARE(req.queryValue("version"), QString::fromLatin1(PackageInfo::kBuildNumber));
        QCOMPARE(req.queryValue("_t"), QStringLiteral("1700000000"));
        QCOMPARE(req.queryValue("sign"), QStringLiteral("f45056f17c18d3e0d315bda7a71ebef6"));
        QCOMPARE(req.header("user-agent"), QByteArray(BaseInterceptor::USER_AGENT));
        QVERIFY(req.header("content-type").startsWith("application/json"));
        // Nobody is signed in here, so the header must be missing altogether, not sent empty.
        QVERIFY(!req.hasHeader("authorization"));
        const QJsonObject sent = QJsonDocument::fromJson(req.body).object();
        // QJsonObject returns its keys sorted, so this proves that exactly these two fields are
        // sent but says nothing about their order in the body.
        QCOMPARE(sent.keys(), (QStringList{"email", "password"}));
        QCOMPARE(sent.value("password").toString(), QStringLiteral("b-pass"));
        // The raw identifier is stored, only its digest is sent.
        QCOMPARE(Preferences::instance().getString(PrefKeys::DEVICE_ID),
                 std::optional<QString>(QStringLiteral("machine-1234")));
        service->setTimeWindowSeconds(300);
    }

    void tokenTravelsAsAuthorizationAndDeleteCarriesItsBody() {
        const QString token = signIn();
        auto r = awaitCall<Result>(
            [&](auto cb) { client()->delDevice(DelDevice{QStringLiteral("dev-9")}, cb); });
        QVERIFY(r.ok());
        const auto req = service->lastRequest();
        QCOMPARE(req.method, QByteArray("DELETE"));
        QCOMPARE(req.path, QStringLiteral("/api/v1/user/devices"));
        QCOMPARE(req.header("authorization"), token.toUtf8());  // no scheme word
        // Comparing the whole object also rules out extra fields in the body.
        QCOMPARE(QJsonDocument::fromJson(req.body).object(), (QJsonObject{{"did", "dev-9"}}));

        auto list = awaitCall<ResultDevices>([&](auto cb) { client()->devices(cb); });
        QVERIFY(list.ok());
        QCOMPARE(service->lastRequest().method, QByteArray("GET"));
        QVERIFY(service->lastRequest().body.isEmpty());
    }

    void encryptedAndPlainAnswersGiveTheSameRecords() {
        signIn();
        auto plain = awaitCall<ResultLines>([&](auto cb) { client()->lines(cb); });
        service->setEncrypted(true);
        auto enc = awaitCall<ResultLines>([&](auto cb) { client()->lines(cb); });
        QVERIFY(plain.ok());
        QVERIFY(enc.ok());
        // Without this, two empty lists would compare equal and the test would prove nothing about
        // decryption.
        QVERIFY(plain.value().entities && !plain.value().entities->isEmpty());
        QCOMPARE(enc.value().entities, plain.value().entities);
        QVERIFY(Feedback::instance().shownSnacks().isEmpty());
    }

    void errorCodesAreShownThroughTheCatalogue() {
        service->setDeviceLimit(1);
        service->createAccount(QStringLiteral("lim@example.com"), QStringLiteral("secret1"),
                               4102444800LL);
        Login body;
        body.email = QStringLiteral("lim@example.com");
        body.password = QStringLiteral("secret1");
        // Setting the stored identifier makes the client appear as a chosen device. The first
        // login takes the only slot; the second, under another identifier, is the one refused with
        // 10018.
        Preferences::instance().setString(PrefKeys::DEVICE_ID, QStringLiteral("first-device"));
        QCOMPARE(awaitCall<ResultUser>([&](auto cb) { client()->login(body, cb); }).value().code,
                 std::optional<qint64>(200));
        Preferences::instance().setString(PrefKeys::DEVICE_ID, QStringLiteral("second-device"));
        auto r = awaitCall<ResultUser>([&](auto cb) { client()->login(body, cb); });
        QVERIFY(r.ok());  // an error code still reaches the caller
        QCOMPARE(r.value().code, std::optional<qint64>(10018));
        QTRY_COMPARE(
            Feedback::instance().shownSnacks(),
            QStringList{"This account has reached the upper limit for logging in to the device"});
        service->setDeviceLimit(5);
    }

    // The codes fall into two groups: 1002 and 1003 concern the token and end the session, while
    // 1001 and 1004 concern the signature or time and must leave the user signed in.
    void forbiddenCodesAndTheirEffects_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("1001 bad signature")
            << "badsign"
            << "The server cannot validate the signatures, please correct your device time"
            << false;
        QTest::newRow("1002 unknown token")
            << "badtoken"
            << "The server cannot validate the token, please login again" << true;
        QTest::newRow("1003 expired token") << "expired"
                                            << "The token is expired, please login again" << true;
        QTest::newRow("1004 old time")
            << "oldtime"
            << "The signatures is expired, please correct your device time" << false;
    }
    void forbiddenCodesAndTheirEffects() {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(bool, signedOut);
        const QString token = signIn();
        // Stored so that its removal can be observed: with no value to begin with, the signed-out
        // rows would pass without anything being cleared.
        Preferences::instance().setString(PrefKeys::API_USER_INFO, QStringLiteral("{}"));
        Deployment tampered = world.deployment;
        // The client signs with the current deployment's key, so a wrong key gives a well-formed
        // request whose signature does not match.
        if (setup == "badsign") tampered.signKey = QStringLiteral("x").repeated(32);
        if (setup == "badtoken")
            Preferences::instance().setString(PrefKeys::API_USER_TOKEN, "nope");
        if (setup == "expired") service->expireToken(token);
        // Equals 1000000000 seconds, far behind the service's window. The signature itself is
        // still computed with the right key, so the age of the request is what gets refused.
        if (setup == "oldtime") world.clock.ms = 1000000000000;
        Deployment::setCurrent(tampered);
        auto r = awaitCall<ResultUser>([&](auto cb) { client()->userInfo(cb); });
        // Restored before the first check, because a failing check returns from the function at
        // once and would leave the wrong key in place for later tests.
        Deployment::setCurrent(world.deployment);
        QVERIFY(!r.ok());
        QCOMPARE(r.error().httpStatus, 403);
        QTRY_COMPARE(Feedback::instance().shownSnacks(), QStringList{message});
        QCOMPARE(!Preferences::instance().getString(PrefKeys::API_USER_TOKEN).has_value(),
                 signedOut);
        QCOMPARE(!Preferences::instance().getString(PrefKeys::API_USER_INFO).has_value(),
                 signedOut);
        QVERIFY(Preferences::instance().getString(PrefKeys::API_USER_EMAIL));  // the rest stays
        QCOMPARE(Utils::islogin(), !signedOut);
    }

    void serverErrorLeavesTheHostAlone() {
        service->setFault(ReferenceService::Fault::Status500);
        Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, 0);
        auto r = awaitCall<ResultLines>([&](auto cb) { client()->lines(cb); });
        QVERIFY(!r.ok());
        QCOMPARE(r.error().httpStatus, 500);
        // A 500 is still an answer, so the host counts as reachable and the index stays at 0. Only
        // a missing answer moves it on, as the next tests show.
        QCOMPARE(Preferences::instance().getInt(PrefKeys::API_HOST_INDEX),
                 std::optional<qint64>(0));
        QTRY_COMPARE(Feedback::instance().shownSnacks(),
                     QStringList{"Network error, please retry or check your device network"});
    }

    void refusedConnectionsWalkTheHostList() {
        Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, 1);  // nothing listens there
        QList<qint64> visited;
        for (int i = 0; i < 5; ++i) {
            auto r = awaitCall<ResultLines>([&](auto cb) { client()->lines(cb); });
            QVERIFY(!r.ok());
            QCOMPARE(r.error().kind, ApiError::Kind::NoResponse);
            // Records the index left after the failure, which is the host the next call will use.
            // Starting at 1, the five calls try hosts 1 to 5 and leave 2, 3, 4, 5 and then 0, so
            // the list wraps after its sixth entry.
            visited << *Preferences::instance().getInt(PrefKeys::API_HOST_INDEX);
        }
        QCOMPARE(visited, (QList<qint64>{2, 3, 4, 5, 0}));
        // Position 0 reaches the service again.
        auto ok = awaitCall<ResultLines>([&](auto cb) { client()->lines(cb); });
        // Nobody is signed in, so either a refusal or an envelope with a code is acceptable. The
        // path check below is what proves arrival, since the refused calls never reached the
        // service.
        QVERIFY(!ok.ok() || ok.value().code.has_value());
        QCOMPARE(service->lastRequest().path, QStringLiteral("/api/v1/user/lines"));
    }

    void aServerThatNeverAnswersTimesOut() {
        HttpClient::setDefaultSettings({1000, 1000});
        service->setFault(ReferenceService::Fault::Hang);
        Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, 0);
        // The 5000 ms wait is well above the client's 1000 ms limits, so it is the client's own
        // timeout that ends the call, not the helper giving up.
        auto r = awaitCall<ResultLines>([&](auto cb) { client()->lines(cb); }, 5000);
        QVERIFY(!r.ok());
        QCOMPARE(r.error().kind, ApiError::Kind::NoResponse);
        QCOMPARE(Preferences::instance().getInt(PrefKeys::API_HOST_INDEX),
                 std::optional<qint64>(1));
    }

    // A body that is not an envelope fails the call quietly; a dropped connection is a missing
    // answer, which tells the user and moves to the next host.
    void unusableAnswers_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("snacks");
        QTest::addColumn<qint64>("hostIndex");
        QTest::newRow("garbage: no message, no write")
            << int(ReferenceService::Fault::Garbage) << int(ApiError::Kind::Type) << QStringList{}
            << qint64(0);
        QTest::newRow("dropped: network message, next host")
            << int(ReferenceService::Fault::Drop) << int(ApiError::Kind::NoResponse)
            << QStringList{QStringLiteral(
                   "Network error, please retry or check your device network")}
            << qint64(1);
    }
    void unusableAnswers() {
        QFETCH(int, fault);
        QFETCH(int, kind);
        QFETCH(QStringList, snacks);
        QFETCH(qint64, hostIndex);
        Feedback::instance().reset();
        signIn();
        service->setFault(ReferenceService::Fault(fault));
        Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, 0);
        // Stored up front because a request without a saved identifier writes one, as the login
        // test shows, and that write would upset the count taken below.
        Preferences::instance().setString(PrefKeys::DEVICE_ID, QStringLiteral("machine-1234"));
        const quint64 writes = Preferences::instance().writeCount();
        auto r = awaitCall<ResultLines>([&](auto cb) { client()->lines(cb); });
        QVERIFY(!r.ok());
        QCOMPARE(int(r.error().kind), kind);
        // Lets queued work run first. An immediate look at an empty message list would pass even
        // if a message were still on its way.
        QVERIFY(drainPostedEvents());
        QCOMPARE(Feedback::instance().shownSnacks(), snacks);
        QCOMPARE(Preferences::instance().getInt(PrefKeys::API_HOST_INDEX),
                 std::optional<qint64>(hostIndex));
        // Only the quiet row can demand an unchanged count: a dropped connection has to write the
        // new host index.
        if (snacks.isEmpty()) QCOMPARE(Preferences::instance().writeCount(), writes);
    }
};

QTEST_GUILESS_MAIN(ApiClientTest)
#include "test_api_client.moc"
