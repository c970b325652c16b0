/*
 * Ties the JSON keys of each payload record to its members through one constant table per record.
 * Each table is then handed, with its record type, to VANTIRO_WIRE_RECORD_IMPL at the end. Table
 * order follows the member order in the header, which is the order promised for written text.
 * Since pages cache that text, changing a key makes the field read as absent from older text, with
 * no error.
 */
#include "http/model/payload_records.h"

#include "http/model/record_impl.h"

using record_fields::field;

namespace {

// The member types decide what is accepted: expired must be a JSON bool, so 1 fails with "expired:
// expected bool, got number".
const auto kUserInfo = std::make_tuple(
    field(u"uid", &UserInfo::uid), field(u"email", &UserInfo::email),
    field(u"token", &UserInfo::token), field(u"expired_at", &UserInfo::expired_at),
    field(u"invite_code", &UserInfo::invite_code), field(u"invite_link", &UserInfo::invite_link),
    field(u"expired", &UserInfo::expired));

// One wrong type rejects the whole line: port 443 reads, but the string "443" does not.
const auto kLine = std::make_tuple(field(u"lid", &Line::lid), field(u"name", &Line::name),
                                   field(u"country", &Line::country), field(u"type", &Line::type),
                                   field(u"host", &Line::host), field(u"port", &Line::port),
                                   field(u"online", &Line::online), field(u"data", &Line::data));

// The key is create_at here but created_at in Notice; aligning the spelling would leave one of
// them silently absent.
const auto kDevice =
    std::make_tuple(field(u"did", &Device::did), field(u"name", &Device::name),
                    field(u"os", &Device::os), field(u"create_at", &Device::create_at));

// Here price is the only double, so 9.99 is accepted for it but not for pid.
const auto kPlan = std::make_tuple(
    field(u"pid", &Plan::pid), field(u"lifetime", &Plan::lifetime), field(u"price", &Plan::price),
    field(u"timeunit", &Plan::timeunit), field(u"currency", &Plan::currency),
    field(u"currencysymbol", &Plan::currencysymbol), field(u"identity", &Plan::identity),
    field(u"checked", &Plan::checked));

const auto kInviteCode =
    std::make_tuple(field(u"code", &InviteCode::code), field(u"link", &InviteCode::link),
                    field(u"msg", &InviteCode::msg), field(u"expired_at", &InviteCode::expired_at),
                    field(u"invited_number", &InviteCode::invited_number),
                    field(u"received_time", &InviteCode::received_time));

const auto kNotice = std::make_tuple(field(u"title", &Notice::title), field(u"pic", &Notice::pic),
                                     field(u"link", &Notice::link), field(u"text", &Notice::text),
                                     field(u"created_at", &Notice::created_at));

// Although its name suggests a flag, open is an integer: 1 reads, while true is a type error.
const auto kPaymentMethod = std::make_tuple(
    field(u"name", &PaymentMethod::name), field(u"pm", &PaymentMethod::pm),
    field(u"icon", &PaymentMethod::icon), field(u"icon_url", &PaymentMethod::icon_url),
    field(u"open", &PaymentMethod::open));

// Unlike the price of a Plan, amount must be integral: 30.0 reads as 30, but 9.99 rejects the
// order.
const auto kOrder = std::make_tuple(
    field(u"out_trade_no", &Order::out_trade_no), field(u"trade_no", &Order::trade_no),
    field(u"pay_url", &Order::pay_url), field(u"prepay_id", &Order::prepay_id),
    field(u"data_string", &Order::data_string), field(u"amount", &Order::amount));

}  // namespace

// Each record must be paired with its own table, as the member pointers in it belong to that type
// alone.
VANTIRO_WIRE_RECORD_IMPL(UserInfo, kUserInfo)
VANTIRO_WIRE_RECORD_IMPL(Line, kLine)
VANTIRO_WIRE_RECORD_IMPL(Device, kDevice)
VANTIRO_WIRE_RECORD_IMPL(Plan, kPlan)
VANTIRO_WIRE_RECORD_IMPL(InviteCode, kInviteCode)
VANTIRO_WIRE_RECORD_IMPL(Notice, kNotice)
VANTIRO_WIRE_RECORD_IMPL(PaymentMethod, kPaymentMethod)
VANTIRO_WIRE_RECORD_IMPL(Order, kOrder)
