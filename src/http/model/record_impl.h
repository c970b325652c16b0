#pragma once

#include "http/model/record_fields.h"

// Defines the four record operations declared by VANTIRO_WIRE_RECORD_API from a field table
// `kFields` (a std::tuple of record_fields::field) visible at the point of use.
#define VANTIRO_WIRE_RECORD_IMPL(Type, kFields)                                    \
    std::optional<Type> Type::fromJson(const QJsonObject& o, QString* typeError) { \
        return record_fields::read<Type>(o, typeError, kFields);                   \
    }                                                                              \
    std::optional<Type> Type::fromJson(const QJsonValue& v, QString* typeError) {  \
        return record_fields::fromValue<Type>(v, typeError);                       \
    }                                                                              \
    void Type::write(JsonWriter& w) const {                                        \
        record_fields::write(w, *this, kFields);                                   \
    }                                                                              \
    QByteArray Type::toJsonText() const {                                          \
        return record_fields::text(*this);                                         \
    }

// The two operations of a request record, which is only ever written.
#define VANTIRO_REQUEST_RECORD_IMPL(Type, kFields) \
    void Type::write(JsonWriter& w) const {        \
        record_fields::write(w, *this, kFields);   \
    }                                              \
    QByteArray Type::toJsonText() const {          \
        return record_fields::text(*this);         \
    }
