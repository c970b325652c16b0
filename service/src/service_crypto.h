#pragma once

#include <QByteArray>

// The service's own digest and cipher helpers, kept apart from the client's so that a fault on
// one side cannot hide behind the same fault on the other.
class ServiceCrypto {
  public:
    // Lower-case hexadecimal MD5 of the bytes.
    static QByteArray md5Hex(const QByteArray& data);
    // Base64 of AES-128-CBC with a zero IV and PKCS#7 padding; empty when the key is not 16 bytes.
    static QByteArray encryptToBase64(const QByteArray& plain, const QByteArray& key);
    // Salted SHA-256 for stored passwords, as "salt$hex".
    static QByteArray hashPassword(const QString& password, const QByteArray& salt);
    static bool checkPassword(const QString& password, const QByteArray& stored);
    // Random text of `length` characters from `alphabet`.
    static QString randomText(int length, const char* alphabet);
};
