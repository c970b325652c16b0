#pragma once

#include <optional>

#include "http/model/wire_record.h"

// The update document: one offered version per platform.
struct UpdateItem {
    std::optional<qint64> version;  // build number
    std::optional<QString> name;
    std::optional<qint64> force;  // 1: mandatory
    std::optional<QString> url;
    std::optional<QString> msg;

    VANTIRO_WIRE_RECORD_API(UpdateItem)
};

struct Update {
    std::optional<UpdateItem> windows;
    std::optional<UpdateItem> mac;
    std::optional<UpdateItem> ubuntu;

    VANTIRO_WIRE_RECORD_API(Update)
};
