/*
 * Adds identity, locale and signature to each API request, checks and decrypts answers with status
 * 200, and tells the user about failures. onRequest fills in headers and query values and then
 * calls passOn; onResponse may replace the body in place and returns an error only when the answer
 * is unusable; onError shows a message and then passes the error on. They share the preferences:
 * the token onRequest sends is the one onError may remove, and the host position onError moves is
 * read when the next client is created.
 */
#include "http/base_interceptor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/feedback.h"
#include "http/api_hosts.h"
#include "http/cipher.h"
#include "l10n/s.h"
#include "package_info.h"
#include "platform/platform.h"

namespace {

// Starts at 1 to pass over the language, and takes the first part made of two capitals or three
// digits: zh-Hans-SG gives SG, es-419 gives 419, en gives an empty string.
QString regionOf(const QString& tag) {
    static const QRegularExpression region(QStringLiteral("^([A-Z]{2}|[0-9]{3})$"));
    const QStringList parts = tag.split(QLatin1Char('-'));
    for (int i = 1; i < parts.size(); ++i) {
        if (region.match(parts[i]).hasMatch()) return parts[i];
    }
    return QString();
}

// Maps withdrawn country codes to their successors, DD to DE for example; other input, the empty
// string included, comes back unchanged.
QString successorRegion(const QString& region) {
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
    return replaced.value(region, region);
}

// Qt only parses objects and arrays at the top level; wrapping also accepts scalars.
std::optional<QJsonValue> parseAnyJson(const QString& text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &err);
    // The size check refuses text that only parses because of the added brackets: an empty text
    // gives no element, and 1,2 gives two.
    if (err.error != QJsonParseError::NoError || doc.array().size() != 1) return std::nullopt;
    return doc.array().first();
}

ApiError typeError(const QString& why) {
    return ApiError{ApiError::Kind::Type, 200, why, QJsonValue()};
}

}  // namespace

BaseInterceptor::BaseInterceptor(QObject* context, QString signingKey)
    : m_context(context), m_signingKey(std::move(signingKey)) {}

BaseInterceptor::LocaleValues BaseInterceptor::localeValues(const QString& tag) {
    LocaleValues v;
    if (tag.contains(QLatin1String("HK"))) {
        v.country = QStringLiteral("HK");
    } else if (tag.contains(QLatin1String("TW"))) {
        v.country = QStringLiteral("TW");
    } else if (tag.contains(QLatin1String("CN"))) {
        v.country = QStringLiteral("CN");
    } else {
        const QString region = successorRegion(regionOf(tag));
        v.country = region.isEmpty() ? QStringLiteral("US") : region;
    }
    // A tag with a hyphen is sent as it is, even if its country was replaced: de-DD gives country
    // DE and language de-DD, while ja gives US and ja-US.
    v.language = tag.contains(QLatin1Char('-')) ? tag : tag + QLatin1Char('-') + v.country;
    return v;
}

qint64 BaseInterceptor::roundedSeconds(qint64 ms) {
    // Halves go up on both sides of zero: 1500 gives 2 and -1500 gives -1, while -1501 gives -2.
    // Integer division cuts toward zero, hence the two forms.
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 499) / 1000);
}

QString BaseInterceptor::sign(const QString& method, const QString& path, qint64 t,
                              const QString& key) {
    return Cipher::md5Hex((method + path + QString::number(t) + key).toUtf8());
}

void BaseInterceptor::onRequest(RequestOptions& options, const std::function<void()>& passOn) {
    options.setHeader("user-agent", USER_AGENT);

    const SystemInfo& info = Platform::systemInfo();
    const LocaleValues locale = localeValues(info.localeTag());

    auto& prefs = Preferences::instance();
    if (const auto token = prefs.getString(PrefKeys::API_USER_TOKEN)) {
        options.setHeader("Authorization", token->toUtf8());
    }
    const qint64 t = roundedSeconds(Platform::clock().nowMs());
    const QString dn = info.userName() + QStringLiteral("'s ") + info.productName();

    auto deviceId = prefs.getString(PrefKeys::DEVICE_ID);
    if (!deviceId) {
        deviceId = Platform::deviceIdSource().deviceId().value_or(QString());
        prefs.setString(PrefKeys::DEVICE_ID, *deviceId);
    }
    // An empty id stays empty instead of becoming the hash of an empty text, which would look like
    // a real device.
    const QString did = deviceId->isEmpty() ? QString() : Cipher::md5Hex(deviceId->toUtf8());

    options.setQuery(QStringLiteral("aff"), QString());
    options.setQuery(QStringLiteral("did"), did);
    options.setQuery(QStringLiteral("country"), locale.country);
    options.setQuery(QStringLiteral("language"), locale.language);
    options.setQuery(QStringLiteral("os"), info.osId());
    options.setQuery(QStringLiteral("osv"), info.osVersion());
    options.setQuery(QStringLiteral("dn"), dn);
    options.setQuery(QStringLiteral("version"), QString::fromLatin1(PackageInfo::kBuildNumber));
    // The signed time must be the very t sent as _t below; reading the clock twice could give two
    // different seconds.
    options.setQuery(QStringLiteral("sign"), sign(options.method, options.path, t, m_signingKey));
    options.setQuery(QStringLiteral("_t"), QString::number(t));
    passOn();
}

std::optional<ApiError> BaseInterceptor::onResponse(int status, QJsonValue& body) {
    Feedback::instance().dismissLoading();
    if (status != 200) return std::nullopt;
    if (!body.isObject()) return typeError(QStringLiteral("response body is not a JSON object"));
    QJsonObject o = body.toObject();
    const QJsonValue code = o.value(QLatin1String("code"));
    // Accepts 200 and 200.0 but refuses 200.5 and the string "200".
    if (!code.isDouble() || code.toDouble() != static_cast<double>(code.toInteger())) {
        return typeError(QStringLiteral("response has no integer code"));
    }
    if (code.toInteger() != 200) {
        const QString key = QStringLiteral("E%1").arg(code.toInteger());
        Feedback::instance().snack(messageFor(key, key));
        // nullopt only means the body stands as it is: the user has been told, and the code is
        // still in the body for the caller.
        return std::nullopt;
    }
    if (o.value(QLatin1String("encrypted")).toBool(false)) {
        const QJsonValue entities = o.value(QLatin1String("entities"));
        if (!entities.isString())
            return typeError(QStringLiteral("encrypted entities is not a string"));
        const auto plain = Cipher::decryptEntities(entities.toString());
        if (!plain) return typeError(QStringLiteral("entities cannot be decrypted"));
        // Decrypted text that is JSON becomes that value; other text is kept as a string.
        o.insert(QStringLiteral("entities"), parseAnyJson(*plain).value_or(QJsonValue(*plain)));
        body = o;
    }
    return std::nullopt;
}

void BaseInterceptor::onError(const ApiError& error,
                              const std::function<void(const ApiError&)>& passOn) {
    VLOG() << "APIClient网络请求返回错误1--------->";
    VLOG() << error.message;
    Feedback::instance().dismissLoading();
    auto& feedback = Feedback::instance();
    const S s;

    if (error.kind == ApiError::Kind::NoResponse) {
        feedback.snack(s.network_error_check_network());
        // Moved before passOn, so that a client created in the callback already gets the new
        // position.
        ApiHosts::next();
        passOn(error);
        return;
    }
    if (error.httpStatus == 403) {
        const QJsonValue code = error.body.toObject().value(QLatin1String("code"));
        const qint64 c = code.isDouble() && code.toDouble() == static_cast<double>(code.toInteger())
                             ? code.toInteger()
                             : -1;
        switch (c) {
            case 1001:
                feedback.snack(s.E1001());
                break;
            case 1004:
                feedback.snack(s.E1004());
                break;
            // Both codes also drop the stored token and user record, so requests carry no
            // Authorization header until a token is stored again.
            case 1002:
            case 1003:
                feedback.snack(c == 1002 ? s.E1002() : s.E1003());
                Preferences::instance().remove(PrefKeys::API_USER_TOKEN);
                Preferences::instance().remove(PrefKeys::API_USER_INFO);
                break;
            default:
                feedback.snack(error.message);
                break;
        }
        passOn(error);
        return;
    }
    // Reached by the remaining errors, so a status of 500 shows the network message too.
    feedback.snack(s.network_error_check_network());
    passOn(error);
}
