#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "http/model/json_writer.h"

// Request bodies. Written only: every key is always present, in this order. Strings start
// empty and are sent as "" when a page leaves them alone.

struct Login {
    QString email = QStringLiteral("");
    QString password = QStringLiteral("");

    void write(JsonWriter& w) const;
    QByteArray toJsonText() const;
};

// Serves sign-up, the verification e-mail, password reset and password change; each form fills
// what it has.
struct Register {
    QString email = QStringLiteral("");
    QString password = QStringLiteral("");
    QString password2 = QStringLiteral("");
    QString email_code = QStringLiteral("");
    QString invite_code = QStringLiteral("");

    void write(JsonWriter& w) const;
    QByteArray toJsonText() const;
};

struct LineConnect {
    QString lid;
    QString mode;        // "auto" or "global"
    int ads = 0;         // block-ads setting
    QString interfaces;  // "tun" or "proxy"

    void write(JsonWriter& w) const;
    QByteArray toJsonText() const;
};

struct DelDevice {
    QString did;

    void write(JsonWriter& w) const;
    QByteArray toJsonText() const;
};

struct RequestOrderBean {
    qint64 pid = 0;
    std::optional<QString> trade_no;  // never set by the client, so sent as null
    QString pm;

    void write(JsonWriter& w) const;
    QByteArray toJsonText() const;
};
