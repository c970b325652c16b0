#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"

// Known secrets put where a careless program would leak them from: the preferences store (as
// sign-in leaves it) and the debug log (in the forms requests, answers and the core print).
// What a person can see or save must contain none of them.
struct SecretSample {
    QString token = QStringLiteral("c0ffee42d15ea5e0b16b00b5deadbeef");
    QString password = QStringLiteral("Tr0ub4dor&3-horse");
    QString authorization = QStringLiteral("Zm9vYmFyOnNlY3JldC12YWx1ZQ");
    QString email = QStringLiteral("alice.smith@example.org");
    QString deviceId = QStringLiteral("d3v1ce-1d-0f-th1s-pc");
    QString coreAddress = QStringLiteral("203.0.113.77");
    QString coreUser = QStringLiteral("8c7b2f1e-4d3a-4b59-9e8f-7a6b5c4d3e2f");

    QByteArray coreConfig() const {
        return QStringLiteral(
                   R"({"log":{"loglevel":"warning"},"inbounds":[{"port":10809,"protocol":"http"}],)"
                   R"("outbounds":[{"protocol":"vmess","settings":{"vnext":[{"address":"%1",)"
                   R"("port":443,"users":[{"id":"%2"}]}]}}]})")
            .arg(coreAddress, coreUser)
            .toUtf8();
    }

    // As sign-in and the caches leave the store, plus settings a bundle should carry.
    void writeToPreferences() const {
        Preferences& p = Preferences::instance();
        p.setString(PrefKeys::API_USER_TOKEN, token);
        p.setString(PrefKeys::API_USER_EMAIL, email);
        p.setString(PrefKeys::DEVICE_ID, deviceId);
        p.setInt(PrefKeys::API_USER_UID, 4242);
        QJsonObject user{{"email", email}, {"token", token}, {"uid", 4242}};
        p.setString(PrefKeys::API_USER_INFO,
                    QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
        p.setString(PrefKeys::API_USER_DEVICES,
                    QStringLiteral(R"([{"did":"%1","name":"%2"}])").arg(deviceId, email));
        p.setInt(PrefKeys::SETTING_BLOCK_ADS, 1);
        p.setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        p.setString(PrefKeys::API_USER_CONNECTION_MODE, QStringLiteral("global"));
    }

    void writeToLog() const {
        VLOG() << "GET /api/v1/user/info?token=" + token + "&lang=en";
        VLOG() << "stored token" << token;
        VLOG() << "request header Authorization:" << authorization;
        VLOG() << QStringLiteral(R"(headers {"Authorization":"%1","User-Agent":"x"})")
                      .arg(authorization);
        VLOG() << "sign-in body"
               << QStringLiteral(R"({"email":"%1","password":"%2"})").arg(email, password);
        VLOG() << "change password: new_password=" + password;
        VLOG() << "signed in as" << email;
        VLOG() << "line answer" << QString::fromUtf8(coreConfig());
        VLOG() << "config:"
               << QString::fromUtf8(
                      QJsonDocument::fromJson(coreConfig()).toJson(QJsonDocument::Indented));
    }

    // The secrets that `text` gives away, by what they are.
    QStringList foundIn(const QString& text) const {
        QStringList found;
        const QList<QPair<QString, QString>> checks = {
            {"token", token},
            {"password", password},
            {"authorization", authorization},
            {"e-mail", email},
            {"e-mail local part", QStringLiteral("alice.smith")},
            {"device id", deviceId},
            {"core address", coreAddress},
            {"core user", coreUser},
            {"core configuration", QStringLiteral("\"outbounds\"")},
        };
        for (const auto& [what, value] : checks) {
            if (text.contains(value)) found << what;
        }
        return found;
    }
};
