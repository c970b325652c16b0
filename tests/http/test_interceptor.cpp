#include <openssl/evp.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/feedback.h"
#include "http/base_interceptor.h"
#include "http/request_options.h"
#include "l10n/app_localization_delegate.h"
#include "support/fakes.h"

namespace {

// Independent encryption for test data: AES-128-CBC, zero IV, PKCS#7, Base64.
QString encrypt(const QByteArray& plain, const QByteArray& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const unsigned char iv[16] = {};
    // OpenSSL takes no key length here and reads 16 bytes for AES-128, so a shorter key would be
    // read past its end. PKCS#7 padding is the default and needs no call.
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()), iv);
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough: 3 bytes of text become 16, and 16
    // would become 32.
    QByteArray out(plain.size() + 32, 0);
    int n = 0, m = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    // The last, padded block goes after the n bytes already written. For "abc" the update gives n
    // = 0 and this call gives m = 16. The buffer is then cut to n + m, since leftover zeros would
    // be encoded as ciphertext.
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n + m);
    return QString::fromLatin1(out.toBase64());
}

// The flag is left out, not set to false, when the body is plain, so the plain rows also show that
// a missing flag means no decryption.
QJsonObject envelope(qint64 code, const QJsonValue& entities, bool encrypted) {
    QJsonObject o{{"code", code}, {"entities", entities}};
    if (encrypted) o.insert("encrypted", true);
    return o;
}

}  // namespace

class InterceptorTest : public QObject {
    Q_OBJECT
    TestWorld world{12};
    QByteArray key() const { return world.deployment.decryptKey.toUtf8(); }

  private slots:
    // Runs once, before all tests. The locale has to be fixed because responseBodies compares a
    // message with its English text.
    void initTestCase() {
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
    }
    // QtTest calls this before each table row as well as each plain test. The last hostList row
    // leaves index 3 stored, for example, while hostListShape needs none.
    void init() { world.resetPreferences(); }

    void localeValues_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("language");
        // Without a region the country falls back to US. Bare "en" also gains the region in its
        // language value, unlike "zh-Hans" below, which stays as it is.
        QTest::newRow("en") << "en"
                            << "US"
                            << "en-US";
        QTest::newRow("zh-Hant-HK") << "zh-Hant-HK"
                                    << "HK"
                                    << "zh-Hant-HK";
        QTest::newRow("zh-Hans-CN") << "zh-Hans-CN"
                                    << "CN"
                                    << "zh-Hans-CN";
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "US"
                                 << "zh-Hans";
        QTest::newRow("de-DE") << "de-DE"
                               << "DE"
                               << "de-DE";
        // A withdrawn region code is replaced by its successor in the country only; the language
        // keeps the tag as the system gave it.
        QTest::newRow("deprecated BU") << "my-BU"
                                       << "MM"
                                       << "my-BU";
        QTest::newRow("deprecated ZR") << "fr-ZR"
                                       << "CD"
                                       << "fr-ZR";
        // A region may also be three digits, and these pass through as the country.
        QTest::newRow("numeric region") << "es-419"
                                        << "419"
                                        << "es-419";
    }
    void localeValues() {
        QFETCH(QString, tag);
        QFETCH(QString, country);
        QFETCH(QString, language);
        const auto v = BaseInterceptor::localeValues(tag);
        QCOMPARE(v.country, country);
        QCOMPARE(v.language, language);
    }

    // The two inputs sit on either side of the half second: 499 ms drops to the second before, 500
    // ms goes up to the next.
    void timeIsRoundedHalfUp() {
        QCOMPARE(BaseInterceptor::roundedSeconds(1700000000499), 1700000000);
        QCOMPARE(BaseInterceptor::roundedSeconds(1700000000500), 1700000001);
    }

    // The signature covers method, path, time and key only: a different token, device, locale,
    // stale query or body leaves it as it is. Expected digests were computed outside the program
    // (Python's hashlib) from method + path + seconds + the test deployment's key.
    void signCoversMethodPathAndTimeOnly_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("otherContext");
        QTest::addColumn<QString>("sign");
        const QString lines = QStringLiteral("/api/v1/user/lines");
        QTest::newRow("reference") << "GET" << lines << qint64(1700000000000) << false
                                   << "e58d9cabd615b7c9ed238fb18fc985f1";
        // 499 ms round down to 1700000000, the same second as the reference row, so the digest
        // must match although everything else differs.
        QTest::newRow("other token, device, locale, query and body")
            << "GET" << lines << qint64(1700000000499) << true
            << "e58d9cabd615b7c9ed238fb18fc985f1";
        QTest::newRow("method") << "POST" << lines << qint64(1700000000000) << false
                                << "54b38fae107a73aff8c8a9387f5bbcfb";
        QTest::newRow("path") << "GET"
                              << "/api/v1/user/info" << qint64(1700000000000) << false
                              << "ae0fb42484731ab3233eb6ef240b381d";
        // 500 ms round up to 1700000001, so this digest differs from the reference.
        QTest::newRow("time rounded up") << "GET" << lines << qint64(1700000000500) << false
                                         << "b0315bd95b4038cde74962ce06c00bba";
    }
    void signCoversMethodPathAndTimeOnly() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(qint64, ms);
        QFETCH(bool, otherContext);
        QFETCH(QString, sign);
        world.clock.ms = ms;
        RequestOptions o;
        o.method = method;
        o.path = path;
        o.setQuery(QStringLiteral("sign"), QStringLiteral("stale"));  // replaced, not doubled
        if (otherContext) {
            Preferences::instance().setString(PrefKeys::API_USER_TOKEN, QStringLiteral("tok-9"));
            Preferences::instance().setString(PrefKeys::DEVICE_ID, QStringLiteral("other-device"));
            world.systemInfo.tag = QStringLiteral("zh-Hant-TW");
            o.setQuery(QStringLiteral("extra"), QStringLiteral("1"));
            o.body = QByteArray(R"({"email":"a@example.com"})");
        }
        BaseInterceptor interceptor(nullptr, world.deployment.signKey);
        interceptor.onRequest(o, [] {});
        // A failing QCOMPARE returns from the slot at once, so the tag is put back before the
        // first check. Otherwise a failed row could leave zh-Hant-TW behind for later tests, one
        // of which expects country=US.
        world.systemInfo.tag = QStringLiteral("en-US");
        QStringList signs;
        // Gathers each "sign" pair and not just the first, so a stale value left beside the new
        // one gives two entries and fails.
        for (const auto& [k, v] : o.query)
            if (k == QLatin1String("sign")) signs << v;
        QCOMPARE(signs, QStringList{sign});
        // The stale pair was set before the hook ran, yet the signature must end up ninth. Rows
        // with the extra pair are left out because it could shift the positions.
        if (!otherContext) QCOMPARE(o.query.at(8).first, QStringLiteral("sign"));
    }

    // An id stored as an empty string counts as stored: it is sent as it is, and the device id
    // source is not consulted.
    void emptyDeviceIdIsSentEmptyAndNotAskedAgain() {
        Preferences::instance().setString(PrefKeys::DEVICE_ID, QString());
        // Earlier tests may already have raised this count, so it starts from zero here.
        world.deviceIds.asked = 0;
        BaseInterceptor interceptor(nullptr, world.deployment.signKey);
        RequestOptions o;
        o.method = QStringLiteral("GET");
        o.path = QStringLiteral("/x");
        interceptor.onRequest(o, [] {});
        QCOMPARE(o.query.at(1), (QPair<QString, QString>{"did", ""}));
        QCOMPARE(world.deviceIds.asked, 0);
        // Empty values keep their name and equals sign in the query; they are not dropped.
        QVERIFY(o.encodedQuery().startsWith("aff=&did=&country=US"));
    }

    // A space becomes "+", so a real plus has to become %2B to stay distinct. Other characters are
    // escaped by their UTF-8 bytes, which turns é into %C3%A9.
    void queryValuesAreEncodedAsComponents() {
        QCOMPARE(RequestOptions::encodeQueryComponent(QStringLiteral("alice's Debian 12")),
                 QByteArray("alice%27s+Debian+12"));
        QCOMPARE(RequestOptions::encodeQueryComponent(QStringLiteral("a+b/é~._-")),
                 QByteArray("a%2Bb%2F%C3%A9~._-"));
    }

    // A row has one of three outcomes: the hook fails, it passes and shows a snack, or it passes
    // quietly. The entities column is compared only in the third.
    void responseBodies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QJsonValue>("entities");  // expected after the hook, when it passes
        QTest::addColumn<QString>("snack");
        // Must be the key the interceptor decrypts with, or the encrypted rows that should pass
        // would fail.
        const QByteArray k = "vantiro-dev-key!";
        QTest::newRow("plain") << 200 << QJsonValue(envelope(200, QJsonArray{1, 2}, false)) << false
                               << QJsonValue(QJsonArray{1, 2}) << "";
        QTest::newRow("encrypted array")
            << 200 << QJsonValue(envelope(200, encrypt("[{\"lid\":\"a\"}]", k), true)) << false
            << QJsonValue(QJsonArray{QJsonObject{{"lid", "a"}}}) << "";
        // Decrypted text that does not parse as JSON is kept as a string, not treated as an error.
        QTest::newRow("encrypted non-JSON text")
            << 200 << QJsonValue(envelope(200, encrypt("abc", k), true)) << false
            << QJsonValue("abc") << "";
        // The lone 0xFF byte is not valid UTF-8 and turns into U+FFFD; the response still passes.
        QTest::newRow("encrypted malformed UTF-8")
            << 200 << QJsonValue(envelope(200, encrypt("a\xff", k), true)) << false
            << QJsonValue(QString("a") + QChar(0xFFFD)) << "";
        // An error code inside an HTTP 200 reply is shown to the user, but the hook itself reports
        // no error.
        QTest::newRow("error code 10011") << 200 << QJsonValue(envelope(10011, QJsonValue(), false))
                                          << false << QJsonValue() << "The account has expired";
        // A code without a message of its own is shown as "E" and the number.
        QTest::newRow("unknown code") << 200 << QJsonValue(envelope(99999, QJsonValue(), false))
                                      << false << QJsonValue() << "E99999";
        QTest::newRow("201 with 500 passes untouched")
            << 201 << QJsonValue(envelope(500, 7, false)) << false << QJsonValue(7) << "";
        QTest::newRow("not base64")
            << 200 << QJsonValue(envelope(200, "***", true)) << true << QJsonValue() << "";
        // Valid Base64, but 15 bytes are not a whole number of 16-byte cipher blocks.
        QTest::newRow("wrong length")
            << 200
            << QJsonValue(envelope(200, QString::fromLatin1(QByteArray(15, 'a').toBase64()), true))
            << true << QJsonValue() << "";
        // Another key yields noise that is very unlikely to end in valid padding. Key, IV and text
        // are fixed, so the outcome is the same on every run.
        QTest::newRow("wrong key")
            << 200 << QJsonValue(envelope(200, encrypt("[1]", "0123456789abcdef"), true)) << true
            << QJsonValue() << "";
        QTest::newRow("entities not a string")
            << 200 << QJsonValue(envelope(200, QJsonArray{}, true)) << true << QJsonValue() << "";
        QTest::newRow("body not an object")
            << 200 << QJsonValue(QJsonArray{1}) << true << QJsonValue() << "";
        QTest::newRow("code not an integer")
            << 200 << QJsonValue(QJsonObject{{"code", 2.5}}) << true << QJsonValue() << "";
        QTest::newRow("no code") << 200 << QJsonValue(QJsonObject{{"entities", 1}}) << true
                                 << QJsonValue() << "";
    }
    void responseBodies() {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(bool, fails);
        QFETCH(QJsonValue, entities);
        QFETCH(QString, snack);
        // Loading is switched on first, so the check below proves that the hook hides it, on
        // failing rows too.
        Feedback::instance().showLoading();
        BaseInterceptor interceptor(nullptr, world.deployment.signKey);
        // The hook changes body in place, which is why the decrypted entities are read from the
        // same variable afterwards.
        const auto error = interceptor.onResponse(status, body);
        QVERIFY(!Feedback::instance().loadingVisible());
        // Also guards the dereference below: on a mismatch the macro returns before an empty error
        // could be read.
        QCOMPARE(error.has_value(), fails);
        if (fails) {
            QCOMPARE(error->kind, ApiError::Kind::Type);
        } else if (!snack.isEmpty()) {
            QCOMPARE(Feedback::instance().currentSnack(), snack);
        } else {
            QCOMPARE(body.toObject().value("entities"), entities);
        }
        if (snack.isEmpty()) QVERIFY(Feedback::instance().shownSnacks().isEmpty());
    }

    void hostList_data() {
        QTest::addColumn<int>("stored");  // -1: absent
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("afterCurrent");
        QTest::addColumn<int>("next");
        QTest::newRow("fresh") << -1 << 0 << 0 << 1;
        QTest::newRow("last wraps") << 5 << 5 << 5 << 0;
        // Index 9 is past the six hosts. Reading uses host 0 but leaves 9 stored, and advancing
        // goes to 0, where a plain (9 + 1) % 6 would give 4.
        QTest::newRow("out of range") << 9 << 0 << 9 << 0;
        QTest::newRow("middle") << 2 << 2 << 2 << 3;
    }
    void hostList() {
        QFETCH(int, stored);
        QFETCH(int, current);
        QFETCH(int, afterCurrent);
        QFETCH(int, next);
        auto& prefs = Preferences::instance();
        if (stored >= 0) prefs.setInt(PrefKeys::API_HOST_INDEX, stored);
        // The order of calls matters. With nothing stored, apiHost stores 0 and nextApiHost then
        // moves to 1; nextApiHost called first would only give 0.
        QCOMPARE(Utils::apiHost(), Utils::apiHostList().at(current));
        QCOMPARE(prefs.getInt(PrefKeys::API_HOST_INDEX), std::optional<qint64>(afterCurrent));
        QCOMPARE(Utils::nextApiHost(), Utils::apiHostList().at(next));
        QCOMPARE(prefs.getInt(PrefKeys::API_HOST_INDEX), std::optional<qint64>(next));
    }

    void hostListShape() {
        // The order is checked too, because preferences hold a position in this list and not an
        // address.
        QCOMPARE(Utils::apiHostList(),
                 (QStringList{"http://127.0.0.12:5087", "http://127.0.0.12", "https://127.0.0.12",
                              "https://127.1.12.2", "http://127.1.12.3", "http://127.1.12.2"}));
        // With nothing stored, nextApiHost stores 0 without advancing.
        QCOMPARE(Utils::nextApiHost(), QStringLiteral("http://127.0.0.12:5087"));
        QCOMPARE(Preferences::instance().getInt(PrefKeys::API_HOST_INDEX),
                 std::optional<qint64>(0));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(InterceptorTest)
#include "test_interceptor.moc"
