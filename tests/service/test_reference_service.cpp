// Drives the reference service over real HTTP with raw requests whose signatures this test
// computes itself, so that the service is checked against the wire rules, not its own code.
#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "reference_service.h"

namespace {

const QByteArray kSignKey = "test-sign-key-0123456789abcdefgh";
const QByteArray kDecryptKey = "test-aes-key-16b";

struct Answer {
    bool finished = false;
    int status = 0;  // 0: no HTTP response
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    int code() const { return json().value("code").toInt(); }
    QJsonValue entities() const { return json().value("entities"); }
};

struct Call {
    QByteArray method = "GET";
    QString path;
    QJsonObject body;
    QString token;
    QString did = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
    qint64 tOffset = 0;
    QByteArray sign;    // empty: the correct signature
    QString dropParam;  // a common parameter to leave out
    int timeoutMs = 5000;
};

QByteArray encodeComponent(const QString& v) {
    return QUrl::toPercentEncoding(v, "-._~").replace("%20", "+");
}

QByteArray aesDecrypt(const QByteArray& base64, const QByteArray& key) {
    const QByteArray cipher = QByteArray::fromBase64(base64);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char iv[16] = {};
    QByteArray plain(cipher.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), iv) == 1 &&
        EVP_DecryptUpdate(ctx, out, &n, reinterpret_cast<const unsigned char*>(cipher.constData()),
                          int(cipher.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx, out + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? plain.left(n + tail) : QByteArray();
}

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
    QNetworkAccessManager nam_;

    Answer wait(QNetworkReply* reply, int timeoutMs) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        Answer a;
        a.finished = reply->isFinished() || done.wait(timeoutMs);
        if (a.finished) {
            a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            a.error = reply->error();
            a.body = reply->readAll();
        } else {
            reply->abort();
        }
        reply->deleteLater();
        return a;
    }

    Answer call(const Call& c) {
        const qint64 t = QDateTime::currentSecsSinceEpoch() + c.tOffset;
        const QByteArray sign = c.sign.isEmpty()
                                    ? QCryptographicHash::hash(c.method + c.path.toUtf8() +
                                                                   QByteArray::number(t) + kSignKey,
                                                               QCryptographicHash::Md5)
                                          .toHex()
                                    : c.sign;
        const QList<QPair<QString, QString>> params{{"aff", ""},
                                                    {"did", c.did},
                                                    {"country", "DE"},
                                                    {"language", "de-DE"},
                                                    {"os", "linux"},
                                                    {"osv", "6.1.0"},
                                                    {"dn", "tester's Debian GNU/Linux 12"},
                                                    {"version", "100"},
                                                    {"sign", QString::fromLatin1(sign)},
                                                    {"_t", QString::number(t)}};
        QByteArray query;
        for (const auto& p : params) {
            if (p.first == c.dropParam) continue;
            if (!query.isEmpty()) query += '&';
            query += p.first.toUtf8() + '=' + encodeComponent(p.second);
        }
        QNetworkRequest req(
            QUrl::fromEncoded(service_->baseUrl().toUtf8() + c.path.toUtf8() + '?' + query));
        if (!c.token.isEmpty()) req.setRawHeader("Authorization", c.token.toUtf8());
        QByteArray body;
        if (c.method != "GET") {
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            body = QJsonDocument(c.body).toJson(QJsonDocument::Compact);
        }
        return wait(nam_.sendCustomRequest(req, c.method, body), c.timeoutMs);
    }

    Answer get(const QString& path, int timeoutMs = 5000) {
        return wait(nam_.get(QNetworkRequest(QUrl(service_->baseUrl() + path))), timeoutMs);
    }

    QString signIn(const QString& email, const QString& password, const QString& did,
                   int* code = nullptr) {
        Call c{"POST", "/api/v1/user/login", {{"email", email}, {"password", password}}};
        c.did = did;
        const Answer a = call(c);
        if (code) *code = a.code();
        return a.entities().toObject().value("token").toString();
    }

  private slots:
    void init() {
        service_ = std::make_unique<ReferenceService>(kSignKey, kDecryptKey);
        QVERIFY(service_->listen(0) != 0);
        nam_.clearConnectionCache();
    }
    void cleanup() { service_.reset(); }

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
        Call c{"GET", "/api/v1/user/plan"};
        c.sign = sign;
        c.tOffset = tOffset;
        c.dropParam = dropParam;
        const Answer a = call(c);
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
        QCOMPARE(names, ApiRouter::commonParameters());
        QCOMPARE(r.queryValue("aff"), QString(""));
        QCOMPARE(r.queryValue("dn"), QString("tester's Debian GNU/Linux 12"));
        QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(QJsonDocument::fromJson(r.body).object(), c.body);
    }

    void tokenChecks() {
        service_->createAccount("t@example.com", "secret1",
                                QDateTime::currentSecsSinceEpoch() + 3600);
        const QString token = service_->issueToken("t@example.com");
        Call c{"GET", "/api/v1/user/lines"};
        QCOMPARE(call(c).status, 403);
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
};

QTEST_GUILESS_MAIN(TestReferenceService)
#include "test_reference_service.moc"
