// Drives the reference service over real HTTP with raw requests whose signatures this test
// computes itself, so that the service is checked against the wire rules, not its own code.
#include <QDateTime>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "reference_service.h"
#include "signed_client.h"

namespace {

// Returns the first inbound on this port, or an empty object, whose fields read as empty texts, so
// a missing inbound fails the comparisons that follow.
QJsonObject inboundOn(const QJsonArray& inbounds, int port) {
    for (const auto& v : inbounds) {
        if (v.toObject().value("port").toInt() == port) return v.toObject();
    }
    return {};
}

}  // namespace

class TestReferenceService : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ReferenceService> service_;
    // Outlives the service, which is replaced for each test, so its address and its cached
    // connections have to be renewed whenever the service is.
    SignedClient client_;

    Answer call(const Call& c) { return client_.call(c); }
    Answer get(const QString& path, int timeoutMs = 5000) { return client_.get(path, timeoutMs); }
    // Signs in as device did and returns the token. The result code goes to code when the caller
    // passes one.
    QString signIn(const QString& email, const QString& password, const QString& did,
                   int* code = nullptr) {
        return client_.signIn(email, password, did, code);
    }

    // The real engine must accept what the service hands out.
    void checkWithEngine(const QByteArray& config) {
        // A missing engine fails the test and does not skip it. The QVERIFY macros here return
        // from this helper only, so the calling test goes on after a failure.
        const QString v2ray = QStandardPaths::findExecutable("v2ray");
        QVERIFY2(!v2ray.isEmpty(), "v2ray is missing: scripts/install-deps.sh installs it");
        QProcess p;
        p.start(v2ray, {"-test", "-config", "stdin:"});
        QVERIFY(p.waitForStarted());
        p.write(config);
        // Ends the engine's input. It reads the configuration from stdin and would otherwise wait
        // for more until the timeout.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(10000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardOutput().constData());
    }

  private slots:
    void init() {
        service_ = std::make_unique<ReferenceService>(kSignKey, kDecryptKey);
        // Port 0 asks the system for a free port, so runs side by side do not collide. A return of
        // 0 means that listening failed.
        QVERIFY(service_->listen(0) != 0);
        client_.baseUrl = service_->baseUrl();
        // The network manager is kept between tests and could otherwise try to reuse a connection
        // to the service of the test before.
        client_.nam.clearConnectionCache();
    }
    void cleanup() { service_.reset(); }

    // An empty sign lets the client compute the right one, and tOffset shifts _t in seconds. Being
    // 240 seconds behind is accepted, while 400 ahead and 3600 behind are refused with 1004.
    // Leaving out aff gives 1001, the same code as a wrong signature.
    void signatureAndTimeWindow_data() {
        QTest::addColumn<QByteArray>("sign");
        QTest::addColumn<qint64>("tOffset");
        QTest::addColumn<QString>("dropParam");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("good") << QByteArray() << qint64(0) << QString() << 200 << 200;
        QTest::newRow("good, clock 4 min off")
            << QByteArray() << qint64(-240) << QString() << 200 << 200;
        QTest::newRow("bad sign") << QByteArray(32, 'a') << qint64(0) << QString() << 403 << 1001;
        QTest::newRow("old _t") << QByteArray() << qint64(-3600) << QString() << 403 << 1004;
        QTest::newRow("future _t") << QByteArray() << qint64(400) << QString() << 403 << 1004;
        QTest::newRow("aff missing") << QByteArray() << qint64(0) << QString("aff") << 403 << 1001;
    }
    void signatureAndTimeWindow() {
        QFETCH(QByteArray, sign);
        QFETCH(qint64, tOffset);
        QFETCH(QString, dropParam);
        // This path answers without a token, so only the signature and the time decide the
        // outcome.
        Call c{"GET", "/api/v1/user/plan"};
        c.sign = sign;
        c.tOffset = tOffset;
        c.dropParam = dropParam;
        const Answer a = call(c);
        // QTEST compares with the data column of the given name, so status is checked as the HTTP
        // status and code() as the service's own result code.
        QTEST(a.status, "status");
        QTEST(a.code(), "code");
    }

    void recordsTheExactRequest() {
        Call c{"POST", "/api/v1/user/login", {{"email", "x@example.com"}, {"password", "p"}}};
        call(c);
        const ReferenceService::Request r = service_->lastRequest();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QString("/api/v1/user/login"));
        QStringList names;
        for (const auto& q : r.query) names << q.first;
        // Comparing the lists checks the order as well as the names, and leaves no room for an
        // extra or missing parameter. The empty aff below was therefore really sent.
        QCOMPARE(names, ApiRouter::commonParameters());
        QCOMPARE(r.queryValue("aff"), QString(""));
        // The apostrophe, the spaces and the slash must come through URL encoding unchanged.
        QCOMPARE(r.queryValue("dn"), QString("tester's Debian GNU/Linux 12"));
        // No token was set on the call, so the header must be absent altogether, not sent empty.
        QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(QJsonDocument::fromJson(r.body).object(), c.body);
    }

    void tokenChecks() {
        service_->createAccount("t@example.com", "secret1",
                                QDateTime::currentSecsSinceEpoch() + 3600);
        // Issues a token directly, so this test does not depend on the sign-in path.
        const QString token = service_->issueToken("t@example.com");
        Call c{"GET", "/api/v1/user/lines"};
        QCOMPARE(call(c).status, 403);
        // A missing token and an unknown one give the same code, 1002. An expired one gives 1003
        // below, so a client can tell that it was once good.
        QCOMPARE(call(c).code(), 1002);
        c.token = "not-a-token";
        QCOMPARE(call(c).code(), 1002);
        c.token = token;
        QCOMPARE(call(c).code(), 200);
        service_->expireToken(token);
        const Answer expired = call(c);
        QCOMPARE(expired.status, 403);
        QCOMPARE(expired.code(), 1003);
    }

    // Follows a new user from the verification mail to a working configuration. Each step uses
    // what the one before produced: the code, then the account, the token and the line id.
    void registerLoginAndConnect() {
        const QString email = QStringLiteral("new@example.com");
        Call send{"POST", "/api/v1/user/send_verify", {{"email", "not-an-address"}}};
        QCOMPARE(call(send).code(), 10003);
        send.body = {{"email", email}, {"password", ""}};
        QCOMPARE(call(send).code(), 200);
        QCOMPARE(call(send).code(), 10006);  // again within the minute
        // Read straight from the service, which takes the place of a mailbox here.
        const QString code = service_->lastVerificationCode(email);
        QCOMPARE(code.size(), 6);

        // Picks a wrong code that cannot equal the real one: 000000, or 111111 if the real code
        // happens to be 000000.
        const QString wrong = code == "000000" ? "111111" : "000000";
        QJsonObject reg{{"email", email},
                        {"password", "secret1"},
                        {"password2", "secret1"},
                        {"email_code", wrong},
                        {"invite_code", ""}};
        Call registerCall{"POST", "/api/v1/user/register", reg};
        QCOMPARE(call(registerCall).code(), 10008);
        reg["email_code"] = code;
        reg["password"] = reg["password2"] = "abc";
        // The call holds its own copy of the object, so each edit of reg has to be assigned again
        // before it is sent.
        registerCall.body = reg;
        // The verification code was right this time and the password was refused. Neither this nor
        // the wrong guess before may use the code up, as the same one has to succeed next.
        QCOMPARE(call(registerCall).code(), 10002);
        reg["password"] = reg["password2"] = "secret1";
        registerCall.body = reg;
        const Answer registered = call(registerCall);
        QCOMPARE(registered.code(), 200);
        QCOMPARE(registered.json().value("result").toBool(), true);
        const QJsonObject user = registered.entities().toObject();
        QCOMPARE(user.value("email").toString(), email);
        QVERIFY(user.value("uid").toInteger() > 0);
        QVERIFY(user.value("expired_at").toInteger() > QDateTime::currentSecsSinceEpoch());
        QVERIFY(!user.value("token").toString().isEmpty());
        // The very same request again: the account now exists, so the address is refused.
        QCOMPARE(call(registerCall).code(), 10004);

        int loginCode = 0;
        signIn("nobody@example.com", "secret1", "d1", &loginCode);
        // An unknown address gives 10000 and a wrong password 10001.
        QCOMPARE(loginCode, 10000);
        signIn(email, "wrong-one", "d1", &loginCode);
        QCOMPARE(loginCode, 10001);
        const QString token = signIn(email, "secret1", "d1", &loginCode);
        QCOMPARE(loginCode, 200);

        Call lines{"GET", "/api/v1/user/lines"};
        lines.token = token;
        const QJsonArray list = call(lines).entities().toArray();
        QVERIFY(list.size() >= 5);
        QSet<QString> countries;
        for (const auto& v : list) countries << v.toObject().value("country").toString();
        QVERIFY(countries.contains("US") && countries.contains("JP") && countries.contains("DE"));
        const QString lid = list.first().toObject().value("lid").toString();

        Call connect{"POST",
                     "/api/v1/user/line/connect",
                     {{"lid", lid}, {"mode", "auto"}, {"ads", 1}, {"interfaces", "proxy"}}};
        connect.token = token;
        const Answer connected = call(connect);
        QCOMPARE(connected.code(), 200);
        QCOMPARE(connected.json().value("result").toBool(), true);
        QCOMPARE(connected.entities().toObject().value("lid").toString(), lid);
        // The configuration arrives as JSON text inside a string field, so it needs a second
        // parse. Unreadable text would give an empty object, which the next check catches.
        const QJsonObject config =
            QJsonDocument::fromJson(
                connected.entities().toObject().value("data").toString().toUtf8())
                .object();
        QVERIFY(!config.isEmpty());
        const QJsonArray inbounds = config.value("inbounds").toArray();
        QCOMPARE(inboundOn(inbounds, 10809).value("protocol").toString(), QString("http"));
        QCOMPARE(inboundOn(inbounds, 10809).value("listen").toString(), QString("127.0.0.1"));
        QCOMPARE(inboundOn(inbounds, 10808).value("protocol").toString(), QString("socks"));
        QCOMPARE(inboundOn(inbounds, 10808).value("listen").toString(), QString("127.0.0.1"));
        // Turned back into text so that the names are found wherever they stand within the rules.
        const QByteArray rules =
            QJsonDocument(config.value("routing").toObject().value("rules").toArray()).toJson();
        QVERIFY(rules.contains("geosite:category-ads-all"));
        QVERIFY(rules.contains("geoip:private"));
        QVERIFY(rules.contains("geoip:de"));  // the client's own country goes direct

        // Global mode without ad blocking must give no routing rules at all, while both local
        // inbounds stay, even though "tun" is asked for.
        connect.body = {{"lid", lid}, {"mode", "global"}, {"ads", 0}, {"interfaces", "tun"}};
        const QByteArray global =
            call(connect).entities().toObject().value("data").toString().toUtf8();
        const QJsonObject globalConfig = QJsonDocument::fromJson(global).object();
        QVERIFY(!inboundOn(globalConfig.value("inbounds").toArray(), 10809).isEmpty());
        QVERIFY(!inboundOn(globalConfig.value("inbounds").toArray(), 10808).isEmpty());
        QVERIFY(globalConfig.value("routing").toObject().value("rules").toArray().isEmpty());
        // Passes on the text exactly as received, not a version rebuilt by Qt's JSON classes.
        checkWithEngine(global);

        connect.body = {
            {"lid", "no-such-line"}, {"mode", "auto"}, {"ads", 0}, {"interfaces", "proxy"}};
        // The token is still good, so the refusal is about the line id alone.
        QCOMPARE(call(connect).code(), 20036);
    }

    void encryptedEntitiesDecryptToTheSameJson() {
        Call plans{"GET", "/api/v1/user/plan"};
        // The plain answer is fetched first, as the reference for the decrypted one.
        const Answer plain = call(plans);
        QVERIFY(plain.entities().isArray());
        QCOMPARE(plain.json().value("encrypted").toBool(), false);

        // A switch on the service, not part of the request: the same call is answered differently
        // afterwards.
        service_->setEncrypted(true);
        const Answer sealed = call(plans);
        QCOMPARE(sealed.json().value("encrypted").toBool(), true);
        QVERIFY(sealed.entities().isString());
        // The entities field is now a text where the plain answer had an array. Decrypted, it has
        // to parse to that same array.
        const QByteArray text = aesDecrypt(sealed.entities().toString().toLatin1(), kDecryptKey);
        QCOMPARE(QJsonDocument::fromJson(text).array(), plain.entities().toArray());

        // Error answers carry no payload to hide.
        Call lines{"GET", "/api/v1/user/lines"};
        // The call has no token, so it is refused, and the refusal stays unencrypted although the
        // switch is still on.
        QCOMPARE(call(lines).json().value("encrypted").toBool(), false);
    }

    void deviceLimitAndDelete() {
        // Two places, so the third device is the first to be refused.
        service_->setDeviceLimit(2);
        service_->createAccount("d@example.com", "secret1",
                                QDateTime::currentSecsSinceEpoch() + 3600);
        int code = 0;
        const QString token = signIn("d@example.com", "secret1", "device-a", &code);
        QCOMPARE(code, 200);
        signIn("d@example.com", "secret1", "device-b", &code);
        QCOMPARE(code, 200);
        signIn("d@example.com", "secret1", "device-c", &code);
        // The refused device must not be recorded either: the list below still has two entries.
        QCOMPARE(code, 10018);
        signIn("d@example.com", "secret1", "device-a", &code);  // a known device is let in
        QCOMPARE(code, 200);

        Call list{"GET", "/api/v1/user/devices"};
        list.token = token;
        const QJsonArray devices = call(list).entities().toArray();
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).toObject().value("did").toString(), QString("device-a"));
        QCOMPARE(devices.at(0).toObject().value("os").toString(), QString("linux"));
        QCOMPARE(devices.at(0).toObject().value("name").toString(),
                 QString("tester's Debian GNU/Linux 12"));

        // The device to remove is named in the JSON body, and the token says whose it is.
        Call del{"DELETE", "/api/v1/user/devices", {{"did", "device-b"}}};
        del.token = token;
        QCOMPARE(call(del).code(), 200);
        const QJsonArray left = call(list).entities().toArray();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.at(0).toObject().value("did").toString(), QString("device-a"));
        signIn("d@example.com", "secret1", "device-c", &code);
        // Removing device-b freed a place, so the device refused earlier now gets in.
        QCOMPARE(code, 200);
    }

    void orderAndPaymentPage() {
        // Kept in a variable because the expiry is compared to the second before and after the
        // payment.
        const qint64 until = QDateTime::currentSecsSinceEpoch() + 3600;
        service_->createAccount("p@example.com", "secret1", until);
        const QString token = service_->issueToken("p@example.com");
        Call methods{"GET", "/api/v1/user/payment/methods"};
        const QJsonArray pms = call(methods).entities().toArray();
        QVERIFY(!pms.isEmpty());
        const QJsonObject first = pms.first().toObject();
        // Only the path of the icon's address is used, since get() works relative to the service's
        // own address.
        QCOMPARE(get(QUrl(first.value("icon_url").toString()).path()).status, 200);

        // A default QJsonValue is sent as null: there is no earlier order to name.
        Call order{"POST",
                   "/api/v1/user/order",
                   {{"pid", 1}, {"trade_no", QJsonValue()}, {"pm", "no-such-method"}}};
        order.token = token;
        QCOMPARE(call(order).code(), 10020);
        // Changes only the payment method, to one the service listed itself, so the refusal before
        // it was due to the method.
        order.body["pm"] = first.value("pm");
        const Answer placed = call(order);
        QCOMPARE(placed.code(), 200);
        const QUrl payUrl(placed.entities().toObject().value("pay_url").toString());
        // The payment page is served by the reference service, on the port it was given for this
        // test.
        QCOMPARE(payUrl.port(), int(service_->port()));
        QCOMPARE(service_->accountExpiry("p@example.com"), until);  // not paid yet

        // Opening the page is what pays the order.
        QCOMPARE(get(payUrl.path()).status, 200);
        const qint64 paidUntil = service_->accountExpiry("p@example.com");
        // The month is added to the old expiry, not to the present time, so the remaining hour is
        // kept: 30 * 24 * 3600 = 2592000 seconds on top of until.
        QCOMPARE(paidUntil, until + 30 * 24 * 3600);  // plan 1 is one month
        QCOMPARE(get(payUrl.path()).status, 200);     // opening it again pays nothing more
        QCOMPARE(service_->accountExpiry("p@example.com"), paidUntil);
    }

    // Each setFault() on this path takes the place of the one before. Together they give a client
    // the different ways a server can fail, and each must look different from outside.
    void faultSwitches() {
        const QString path = QStringLiteral("/api/v1/user/plan");
        Call plans{"GET", path};

        service_->setFault(ReferenceService::Fault::Hang, path);
        // The wait runs to its full length here, so a shorter timeout keeps the test quick. It is
        // put back afterwards because the same call object is used again.
        plans.timeoutMs = 2000;
        QVERIFY(!call(plans).finished);
        plans.timeoutMs = 5000;
        QCOMPARE(get("/generate_204").status, 204);  // other paths are untouched

        service_->setFault(ReferenceService::Fault::Drop, path);
        const Answer dropped = call(plans);
        // A dropped connection ends the request at once with a network error and no HTTP status,
        // whereas a hanging one never finishes.
        QVERIFY(dropped.finished);
        QCOMPARE(dropped.status, 0);
        QVERIFY(dropped.error != QNetworkReply::NoError);

        service_->setFault(ReferenceService::Fault::Garbage, path);
        const Answer garbage = call(plans);
        // The status looks like success, so only parsing the body shows the damage.
        QCOMPARE(garbage.status, 200);
        QJsonParseError err;
        QJsonDocument::fromJson(garbage.body, &err);
        QVERIFY(err.error != QJsonParseError::NoError);

        service_->setFault(ReferenceService::Fault::Status500, path);
        QCOMPARE(call(plans).status, 500);

        // With a delay of 1500 ms, a client waiting 300 ms gives up and one waiting 5000 ms gets
        // the normal answer.
        service_->setFault(ReferenceService::Fault::Slow, path, 1500);
        plans.timeoutMs = 300;
        QVERIFY(!call(plans).finished);
        plans.timeoutMs = 5000;
        const Answer slow = call(plans);
        QCOMPARE(slow.status, 200);
        QCOMPARE(slow.code(), 200);

        // A client that gives up before a late answer must not bring the service down.
        service_->setFault(ReferenceService::Fault::Slow, path, 400);
        plans.timeoutMs = 100;
        // Set up before the call so that the log line cannot be missed. The client leaves after
        // 100 ms and the answer is due at 400 ms.
        QSignalSpy log(service_.get(), &ReferenceService::logLine);
        QVERIFY(!call(plans).finished);
        // Keeps the event loop running until the service has dealt with its late answer. Without
        // this wait the test would go on before the moment it is about.
        QTRY_VERIFY(!log.isEmpty() &&
                    log.last().at(0).toString().contains(QLatin1String("slow answer")));

        service_->setFault(ReferenceService::Fault::None, path);
        plans.timeoutMs = 5000;
        // A normal answer on the same path shows that the service is still working and that the
        // fault is gone.
        QCOMPARE(call(plans).code(), 200);
    }

    void updateDocumentAndPages() {
        const Answer update = get("/update");
        QCOMPARE(update.status, 200);
        // The document is JSON wrapped in base64. Space around it is trimmed before decoding.
        const QJsonObject doc =
            QJsonDocument::fromJson(QByteArray::fromBase64(update.body.trimmed())).object();
        for (const char* platform : {"windows", "mac", "ubuntu"}) {
            // The version must be a JSON number, not a text. The platform's name is the message,
            // to tell which entry failed.
            QVERIFY2(doc.value(platform).toObject().value("version").isDouble(), platform);
        }
        service_->setUpdateDocument("  raw\n");
        // A document set by hand goes out byte for byte, with its spaces and line end and without
        // base64.
        QCOMPARE(get("/update").body, QByteArray("  raw\n"));

        const Answer probe = get("/generate_204");
        QCOMPARE(probe.status, 204);
        QVERIFY(probe.body.isEmpty());
        for (const char* page :
             {"/home.html", "/download.html", "/terms.html", "/privacy.html", "/chat.html"}) {
            QCOMPARE(get(page).status, 200);
        }
        QCOMPARE(get("/nothing-here.html").status, 404);
    }

    void statePersistsAcrossRestarts() {
        QTemporaryDir dir;
        const QString file = dir.filePath("state.json");
        // Opened before the account is made, so that the changes that follow have a file to go to.
        QVERIFY(service_->openState(file));
        // This time is beyond the 32-bit signed range, which ends at 2147483647, so it also shows
        // that the expiry is stored and read back without being cut.
        service_->createAccount("s@example.com", "secret1", 4102444800);
        int code = 0;
        signIn("s@example.com", "secret1", "device-a", &code);
        QCOMPARE(code, 200);

        // The new service is built before the assignment destroys the old one. The state file is
        // opened only after that, when the old service no longer exists.
        service_ = std::make_unique<ReferenceService>(kSignKey, kDecryptKey);
        QVERIFY(service_->openState(file));
        QVERIFY(service_->listen(0) != 0);
        // The new service may have a different port, so the client has to be pointed at it.
        client_.baseUrl = service_->baseUrl();
        QCOMPARE(service_->accountExpiry("s@example.com"), qint64(4102444800));
        QCOMPARE(service_->deviceCount("s@example.com"), 1);
        // The password and the known device must both have come through the file for this sign-in
        // to work as before.
        signIn("s@example.com", "secret1", "device-a", &code);
        QCOMPARE(code, 200);
    }
};

// Gives the test an application object without a display. The network classes and QTRY_VERIFY need
// its event handling.
QTEST_GUILESS_MAIN(TestReferenceService)
#include "test_reference_service.moc"
