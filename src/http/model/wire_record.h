#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "http/model/json_writer.h"

// The operations every readable wire record has:
//   fromJson(QJsonObject)  reads each listed key; missing or null gives an absent field; a
//                          present value of the wrong JSON type fails the whole read, and
//                          `typeError` names the key path ("entities[0].lid: expected string,
//                          got number").
//   fromJson(QJsonValue)   the same, failing when the value is not an object (a body that is
//                          an array, a string, ...).
//   write / toJsonText     every listed key in order, absent ones as null.
#define VANTIRO_WIRE_RECORD_API(Type)                                                        \
    bool operator==(const Type&) const = default;                                            \
    static std::optional<Type> fromJson(const QJsonObject& o, QString* typeError = nullptr); \
    static std::optional<Type> fromJson(const QJsonValue& v, QString* typeError = nullptr);  \
    void write(JsonWriter& w) const;                                                         \
    QByteArray toJsonText() const;
