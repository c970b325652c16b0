/*
 * Chooses the API base URL, decrypts API text, computes MD5 digests and answers whether an account
 * is signed in. Host choice and sign-in state live in Preferences, so they are read afresh on each
 * call. apiHost() reads a stored position in apiHostList(), and nextApiHost() advances it.
 * Decryption gives nothing at the first step that fails.
 */
#include "util/utils.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <memory>

#include "config/app_config.h"
#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "event/events.h"

// The stored position indexes this list, so reordering entries changes the host a saved position
// selects. value() gives an empty string when the deployment has fewer hosts, so such an entry has
// a scheme but no host.
QStringList Utils::apiHostList() {
    const QStringList& h = Deployment::current().apiHosts;
    return {
        QStringLiteral("http://%1:5087").arg(h.value(0)),
        QStringLiteral("http://%1").arg(h.value(0)),
        QStringLiteral("https://%1").arg(h.value(0)),
        QStringLiteral("https://%1").arg(h.value(1)),
        QStringLiteral("http://%1").arg(h.value(2)),
        QStringLiteral("http://%1").arg(h.value(1)),
    };
}

namespace {
// The stored host position; a first use stores 0 and says so by giving nothing.
std::optional<qint64> storedHostIndex() {
    auto& prefs = Preferences::instance();
    const auto index = prefs.getInt(PrefKeys::API_HOST_INDEX);
    if (!index) prefs.setInt(PrefKeys::API_HOST_INDEX, 0);
    return index;
}
}  // namespace

QString Utils::apiHost() {
    const QStringList hosts = apiHostList();
    const auto index = storedHostIndex();
    // The range is checked on the 64-bit value, before the narrowing cast could wrap it into a
    // valid index.
    if (index && *index >= 0 && *index < hosts.size()) return hosts.at(static_cast<int>(*index));
    return hosts.first();
}

QString Utils::nextApiHost() {
    const QStringList hosts = apiHostList();
    const auto index = storedHostIndex();
    if (!index) return hosts.first();  // the first fail-over only fixes the position at 0
    // With six entries, 2 moves to 3, while 5 wraps to 0; a stored -1 or 9 also restarts at 0.
    const qint64 next = (*index >= 0 && *index < hosts.size() - 1) ? *index + 1 : 0;
    Preferences::instance().setInt(PrefKeys::API_HOST_INDEX, next);
    return hosts.at(static_cast<int>(next));
}

std::optional<QByteArray> Utils::aesDecrypt(const QByteArray& base64, const QByteArray& key) {
    if (key.size() != 16) return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QByteArray& cipher = *decoded;
    // Padding always adds at least one byte, so valid CBC output is a non-zero multiple of the
    // 16-byte block.
    if (cipher.isEmpty() || cipher.size() % 16 != 0) return std::nullopt;

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    const unsigned char iv[16] = {};
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), iv) != 1) {
        return std::nullopt;
    }
    // The spare block gives OpenSSL the output room it may need beyond the input length.
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          static_cast<int>(cipher.size())) != 1) {
        return std::nullopt;
    }
    // For 32 bytes of input, the update writes 16 and holds back the last block; if that block
    // carries 5 bytes of text, the final call adds 5 and the result is cut to 21.
    total = len;
    // Fails on bad padding, which is how a wrong key shows up.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total,
                            &len) != 1) {
        return std::nullopt;
    }
    total += len;
    plain.truncate(total);
    return plain;
}

std::optional<QString> Utils::aesDecrpyt(const QString& text) {
    // Characters outside Latin-1 turn into '?', which the strict Base64 decoding rejects.
    const auto plain = aesDecrypt(text.toLatin1(), Deployment::current().decryptKey.toUtf8());
    if (!plain) return std::nullopt;
    return QString::fromUtf8(*plain);  // replaces malformed sequences with U+FFFD
}

QString Utils::md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool Utils::islogin() {
    const auto& prefs = Preferences::instance();
    const auto uid = prefs.getInt(PrefKeys::API_USER_UID);
    return prefs.getString(PrefKeys::API_USER_TOKEN).has_value() &&
           prefs.getString(PrefKeys::API_USER_EMAIL).has_value() && uid.value_or(-1) != 0;
}

void Utils::logout() {
    auto& prefs = Preferences::instance();
    for (const QLatin1String key :
         {PrefKeys::API_USER_EMAIL, PrefKeys::API_USER_TOKEN, PrefKeys::API_USER_UID,
          PrefKeys::API_USER_EXPIRED_AT, PrefKeys::API_USER_INFO, PrefKeys::API_USER_DEVICES}) {
        prefs.remove(key);
    }
    // Fired after the keys are gone, so a listener that calls islogin() gets false.
    AppConfig::GLOBAL_EVENT_BUS().fire<UserLoggedOutEvent>();
}
