/*
 * Binds the JSON keys of the request bodies to their struct fields and generates each body's
 * write() and toJsonText() from that table. RestClientImpl calls toJsonText() on a filled struct,
 * which walks the matching table here.
 */
#include "http/model/request_records.h"

#include "http/model/record_impl.h"

using record_fields::field;

namespace {

// A field added to the struct is sent only once it is listed in its table, at the position it
// should have in the JSON.
const auto kLogin =
    std::make_tuple(field(u"email", &Login::email), field(u"password", &Login::password));

const auto kRegister = std::make_tuple(
    field(u"email", &Register::email), field(u"password", &Register::password),
    field(u"password2", &Register::password2), field(u"email_code", &Register::email_code),
    field(u"invite_code", &Register::invite_code));

const auto kLineConnect = std::make_tuple(
    field(u"lid", &LineConnect::lid), field(u"mode", &LineConnect::mode),
    field(u"ads", &LineConnect::ads), field(u"interfaces", &LineConnect::interfaces));

const auto kDelDevice = std::make_tuple(field(u"did", &DelDevice::did));

const auto kRequestOrderBean = std::make_tuple(field(u"pid", &RequestOrderBean::pid),
                                               field(u"trade_no", &RequestOrderBean::trade_no),
                                               field(u"pm", &RequestOrderBean::pm));

}  // namespace

VANTIRO_REQUEST_RECORD_IMPL(Login, kLogin)
VANTIRO_REQUEST_RECORD_IMPL(Register, kRegister)
VANTIRO_REQUEST_RECORD_IMPL(LineConnect, kLineConnect)
VANTIRO_REQUEST_RECORD_IMPL(DelDevice, kDelDevice)
VANTIRO_REQUEST_RECORD_IMPL(RequestOrderBean, kRequestOrderBean)
