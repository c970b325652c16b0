#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Utils {
public:
    // The six API base URLs built from the deployment's three host names.
    static QStringList apiHostList();
    // Base URL at the stored position; stores 0 when absent, position 0 when out of range.
    static QString apiHost();
    // Moves to the next base URL (wrapping) after a request that got no response at all.
    static QString nextApiHost();

    // Base64 -> AES-128-CBC (zero IV, PKCS#7) under the deployment's response key -> UTF-8
    // (malformed sequences become U+FFFD). Nothing when the text cannot be decrypted.
    static std::optional<QString> aesDecrpyt(const QString& text);
    // The same with an explicit 16-byte key.
    static std::optional<QByteArray> aesDecrypt(const QByteArray& base64, const QByteArray& key);

    static QString md5Hex(const QByteArray& bytes);

    // Signed in: token and e-mail present and a user id that is not 0 (an absent id passes).
    static bool islogin();
    // Removes the signed-in account and its cached record and devices, then announces it.
    static void logout();
    // GETs the deployment's connectivity-test URL; `done` gets the milliseconds it took, or -1.
    static void testConnection(std::function<void(int)> done);
};
