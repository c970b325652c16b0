/*
 * Decrypts the base64 text of an answer and makes hex digests. decryptEntities() hands the text
 * and the deployment's key to aesDecrypt(), which checks the sizes first and then runs OpenSSL's
 * init, update and final steps in that order. A failure at any of these steps gives nothing
 * instead of part of the plain text. No state is kept between calls.
 */
#include "http/cipher.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <memory>

#include "config/deployment.h"

std::optional<QByteArray> Cipher::aesDecrypt(const QByteArray& base64, const QByteArray& key) {
    if (key.size() != 16) return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QByteArray& cipher = *decoded;
    // Padding adds at least one byte, so even an empty text encrypts to 16 bytes; 0 or 20 bytes
    // cannot be a complete message.
    if (cipher.isEmpty() || cipher.size() % 16 != 0) return std::nullopt;

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    const unsigned char iv[16] = {};
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), iv) != 1) {
        return std::nullopt;
    }
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          static_cast<int>(cipher.size())) != 1) {
        return std::nullopt;
    }
    total = len;
    // Fails on bad padding, which is how a wrong key shows up.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total,
                            &len) != 1) {
        return std::nullopt;
    }
    // A 20-byte text arrives as 32 bytes: the update gives 16 and holds back the last block, the
    // final step gives 4, and the 48-byte buffer is cut to 20.
    total += len;
    plain.truncate(total);
    return plain;
}

std::optional<QString> Cipher::decryptEntities(const QString& text) {
    const auto plain = aesDecrypt(text.toLatin1(), Deployment::current().decryptKey.toUtf8());
    if (!plain) return std::nullopt;
    return QString::fromUtf8(*plain);  // replaces malformed sequences with U+FFFD
}

QString Cipher::md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
