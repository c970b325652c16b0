/*
 * Signs and sends HTTP requests one at a time and blocks until the answer is in or the time is up.
 * A test fills a Call, SignedClient::call turns it into a signed URL, headers and body, and wait
 * turns the reply into an Answer, whose accessors parse the body anew at each use. baseUrl must be
 * set before the first request. A Call's defaults give a well-formed request, and its fields let a
 * test spoil one part of it.
 */
#pragma once

// A raw client of the reference service for its tests: builds the ten common query parameters
// and the signature itself, so that the service is checked against the wire rules rather than
// against code it shares with anyone.
#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

inline const QByteArray kSignKey = "test-sign-key-0123456789abcdefgh";
inline const QByteArray kDecryptKey = "test-aes-key-16b";

// After a time-out the defaults remain: finished is false, status 0 and error NoError, so check
// finished first. A dropped connection also has status 0, but with finished true and error set. A
// body that is no JSON object gives code() 0.
struct Answer {
    bool finished = false;
    int status = 0;  // 0: no HTTP response
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    int code() const { return json().value("code").toInt(); }
    QJsonValue entities() const { return json().value("entities"); }
};

// Tests fill this by position, as in {"POST", path, body}, so method, path and body must stay the
// first three fields, in this order.
struct Call {
    QByteArray method = "GET";
    QString path;
    QJsonObject body;
    QString token;
    QString did = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
    // Seconds added to _t before signing, so a shifted request still carries a matching signature.
    qint64 tOffset = 0;
    QByteArray sign;    // empty: the correct signature
    QString dropParam;  // a common parameter to leave out
    int timeoutMs = 5000;
};

inline QByteArray encodeComponent(const QString& v) {
    // A literal '+' is already %2B when spaces become '+', so the two stay distinct: "a b+c" gives
    // a+b%2Bc.
    return QUrl::toPercentEncoding(v, "-._~").replace("%20", "+");
}

inline QByteArray aesDecrypt(const QByteArray& base64, const QByteArray& key) {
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
    // The length is the sum of both steps, as Final strips the padding: 20 bytes of text in a
    // 32-byte cipher come out as 16 from Update and 4 from Final. A failed step, such as bad
    // padding, yields an empty array.
    return ok ? plain.left(n + tail) : QByteArray();
}

// Signed calls and plain GETs against one base URL; every call waits for its answer or time-out.
class SignedClient {
  public:
    QString baseUrl;
    QNetworkAccessManager nam;

    Answer wait(QNetworkReply* reply, int timeoutMs) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        Answer a;
        // The wait runs an event loop, which the reply needs to make progress; isFinished covers a
        // reply that ended before the spy was attached.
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
        // The query is not part of the signed text, so leaving out a parameter does not spoil the
        // signature.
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
        QNetworkRequest req(QUrl::fromEncoded(baseUrl.toUtf8() + c.path.toUtf8() + '?' + query));
        if (!c.token.isEmpty()) req.setRawHeader("Authorization", c.token.toUtf8());
        QByteArray body;
        if (c.method != "GET") {
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            body = QJsonDocument(c.body).toJson(QJsonDocument::Compact);
        }
        return wait(nam.sendCustomRequest(req, c.method, body), c.timeoutMs);
    }

    Answer get(const QString& path, int timeoutMs = 5000) {
        return wait(nam.get(QNetworkRequest(QUrl(baseUrl + path))), timeoutMs);
    }

    // Returns an empty string when the answer holds no token; the answer's code goes to *code if a
    // pointer is given.
    QString signIn(const QString& email, const QString& password, const QString& did,
                   int* code = nullptr) {
        Call c{"POST", "/api/v1/user/login", {{"email", email}, {"password", password}}};
        c.did = did;
        const Answer a = call(c);
        if (code) *code = a.code();
        return a.entities().toObject().value("token").toString();
    }
};
