/*
 * Binds the keys of the update document to its fields and generates reading, writing and text
 * output for both records. The fields of Update are themselves UpdateItem records, so each
 * platform's entry is an object nested under its key.
 */
#include "http/model/update_records.h"

#include "http/model/record_impl.h"

using record_fields::field;

namespace {

const auto kUpdateItem =
    std::make_tuple(field(u"version", &UpdateItem::version), field(u"name", &UpdateItem::name),
                    field(u"force", &UpdateItem::force), field(u"url", &UpdateItem::url),
                    field(u"msg", &UpdateItem::msg));

const auto kUpdate =
    std::make_tuple(field(u"windows", &Update::windows), field(u"mac", &Update::mac),
                    field(u"ubuntu", &Update::ubuntu));

}  // namespace

VANTIRO_WIRE_RECORD_IMPL(UpdateItem, kUpdateItem)
VANTIRO_WIRE_RECORD_IMPL(Update, kUpdate)
