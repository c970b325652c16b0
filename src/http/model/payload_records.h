#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "http/model/wire_record.h"

// Payloads carried in the `entities` of API answers, and cached as JSON text by the pages.
// Every field is absent when its key was missing or null. Reading fails with a type error
// (naming the key) when a present value has the wrong JSON type. Writing gives every key in
// this order, absent ones as null, so written text reads back to an equal record.
//
// Each record has the operations of VANTIRO_WIRE_RECORD_API (wire_record.h).

struct UserInfo {
    std::optional<qint64> uid;
    std::optional<QString> email;
    std::optional<QString> token;
    std::optional<qint64> expired_at;
    std::optional<QString> invite_code;
    std::optional<QString> invite_link;
    std::optional<bool> expired;

    VANTIRO_WIRE_RECORD_API(UserInfo)
};

struct Line {
    std::optional<QString> lid;
    std::optional<QString> name;
    std::optional<QString> country;
    std::optional<qint64> type;
    std::optional<QString> host;
    std::optional<qint64> port;
    std::optional<bool> online;
    std::optional<QString> data;  // core configuration: only in the connect answer; never log it

    VANTIRO_WIRE_RECORD_API(Line)
};

struct Device {
    std::optional<QString> did;
    std::optional<QString> name;
    std::optional<QString> os;
    std::optional<qint64> create_at;

    VANTIRO_WIRE_RECORD_API(Device)
};

struct Plan {
    std::optional<qint64> pid;
    std::optional<QString> lifetime;
    std::optional<double> price;  // any JSON number; written with a fraction (30 -> 30.0)
    std::optional<QString> timeunit;
    std::optional<QString> currency;
    std::optional<QString> currencysymbol;
    std::optional<QString> identity;
    std::optional<bool> checked;

    VANTIRO_WIRE_RECORD_API(Plan)
};

struct InviteCode {
    std::optional<QString> code;
    std::optional<QString> link;
    std::optional<QString> msg;
    std::optional<qint64> expired_at;
    std::optional<qint64> invited_number;
    std::optional<qint64> received_time;

    VANTIRO_WIRE_RECORD_API(InviteCode)
};

struct Notice {
    std::optional<QString> title;
    std::optional<QString> pic;
    std::optional<QString> link;
    std::optional<QString> text;
    std::optional<qint64> created_at;

    VANTIRO_WIRE_RECORD_API(Notice)
};

struct PaymentMethod {
    std::optional<QString> name;
    std::optional<QString> pm;
    std::optional<QString> icon;
    std::optional<QString> icon_url;
    std::optional<qint64> open;

    VANTIRO_WIRE_RECORD_API(PaymentMethod)
};

struct Order {
    std::optional<QString> out_trade_no;
    std::optional<QString> trade_no;
    std::optional<QString> pay_url;
    std::optional<QString> prepay_id;
    std::optional<QString> data_string;
    std::optional<qint64> amount;

    VANTIRO_WIRE_RECORD_API(Order)
};
