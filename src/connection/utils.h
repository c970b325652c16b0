/*
 * Forwards static calls to the host list, cipher, session and network check, keeping no state and
 * adding no logic of its own.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "connection/network_check.h"
#include "http/api_hosts.h"
#include "http/cipher.h"
#include "http/session.h"

// The program's static helpers under their familiar names; each lives in its own layer.
class Utils {
  public:
    static QStringList apiHostList() { return ApiHosts::list(); }
    static QString apiHost() { return ApiHosts::current(); }
    // Not a plain getter: it also stores the new position, so each call may move on to another
    // host.
    static QString nextApiHost() { return ApiHosts::next(); }

    // Takes only the text, whereas aesDecrypt below works on base64 bytes with the caller's key.
    static std::optional<QString> aesDecrpyt(const QString& text) {
        return Cipher::decryptEntities(text);
    }
    static std::optional<QByteArray> aesDecrypt(const QByteArray& base64, const QByteArray& key) {
        return Cipher::aesDecrypt(base64, key);
    }
    static QString md5Hex(const QByteArray& bytes) { return Cipher::md5Hex(bytes); }

    static bool islogin() { return Session::signedIn(); }
    static void logout() { Session::signOut(); }
    static void testConnection(std::function<void(int)> done) {
        NetworkCheck::run(std::move(done));
    }
};
