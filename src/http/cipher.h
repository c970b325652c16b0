#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The response decryption and the digest the API uses.
namespace Cipher {

// Base64 -> AES-128-CBC (zero IV, PKCS#7) under the deployment's response key -> UTF-8
// (malformed sequences become U+FFFD). Nothing when the text cannot be decrypted.
std::optional<QString> decryptEntities(const QString& text);
// The same with an explicit 16-byte key, giving the bytes.
std::optional<QByteArray> aesDecrypt(const QByteArray& base64, const QByteArray& key);

QString md5Hex(const QByteArray& bytes);

}  // namespace Cipher
