/*
 * Stateless digest, cipher and random-text helpers built on Qt and OpenSSL's EVP interface.
 * hashPassword and checkPassword form a pair: the check takes the salt out of the stored text and
 * hashes again. encryptToBase64 answers a wrong key size or a failed OpenSSL call with an empty
 * array.
 */
#include "service_crypto.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QString>
#include <cstring>
#include <memory>

QByteArray ServiceCrypto::md5Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray ServiceCrypto::encryptToBase64(const QByteArray& plain, const QByteArray& key) {
    if (key.size() != 16) return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx) return {};
    unsigned char iv[16];
    std::memset(iv, 0, sizeof iv);
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), iv) != 1) {
        return {};
    }
    // Padding adds 1 to 16 bytes, so 16 spare bytes are enough: 5 bytes become 16, and 16 become
    // 32. The resize below cuts the unused rest.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_EncryptUpdate(ctx.get(), dst, &written,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), dst + written, &tail) != 1) {
        return {};
    }
    out.resize(written + tail);
    return out.toBase64();
}

QByteArray ServiceCrypto::hashPassword(const QString& password, const QByteArray& salt) {
    const QByteArray digest =
        QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex();
    return salt + '$' + digest;
}

bool ServiceCrypto::checkPassword(const QString& password, const QByteArray& stored) {
    // The split is at the first '$', so a salt must not contain one. A missing '$' or an empty
    // salt fails the check.
    const int cut = stored.indexOf('$');
    if (cut <= 0) return false;
    return hashPassword(password, stored.left(cut)) == stored;
}

QString ServiceCrypto::randomText(int length, const char* alphabet) {
    const int n = int(std::strlen(alphabet));
    QString s;
    s.reserve(length);
    for (int i = 0; i < length; ++i) {
        // bounded(n) excludes n, so the closing zero byte is not picked.
        s.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(n)]));
    }
    return s;
}
