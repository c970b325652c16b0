/*
 * Maps each API operation to an HTTP method, a path and a record type, and passes them to call(),
 * which does the shared work. A request body is turned into JSON text before the call goes out;
 * the answer comes back through HttpClient as a JSON value, is read into the record type, and
 * reaches the caller's callback as a record or an error.
 */
#include "http/rest_client.h"

RestClientImpl::RestClientImpl(std::unique_ptr<HttpClient> client) : m_client(std::move(client)) {}

// R cannot be deduced from a plain lambda, so each operation names its record type explicitly. The
// type picks the fromJson() that reads the answer.
template <class R>
void RestClientImpl::call(const char* method, const char* path, std::optional<QByteArray> body,
                          Callback<R> done) {
    RequestOptions options;
    options.method = QString::fromLatin1(method);
    options.path = QString::fromLatin1(path);
    // shared_from_this() needs this object to be owned by a std::shared_ptr already; otherwise it
    // throws std::bad_weak_ptr and nothing is sent.
    options.body = std::move(body);
    // The client stays alive until its answer has been handled.
    auto self = shared_from_this();
    m_client->send(std::move(options), [self, done](ApiResult<QJsonValue> outcome) {
        // An error from HttpClient is handed on unchanged, and the return keeps done from being
        // called a second time below.
        if (!outcome.ok()) {
            done(outcome.error());
            return;
        }
        QString why;
        auto record = R::fromJson(outcome.value(), &why);
        if (!record) {
            // The answer was JSON but did not fit the record, for example a string where a number
            // belongs. The caller gets a Type error with the reason in why; the 200 is a fixed
            // value, not one read from outcome.
            done(ApiError{ApiError::Kind::Type, 200, why, QJsonValue()});
            return;
        }
        done(std::move(*record));
    });
}

void RestClientImpl::login(const Login& b, Callback<ResultUser> d) {
    call<ResultUser>("POST", "/api/v1/user/login", b.toJsonText(), std::move(d));
}
void RestClientImpl::registerUser(const Register& b, Callback<ResultUser> d) {
    call<ResultUser>("POST", "/api/v1/user/register", b.toJsonText(), std::move(d));
}
// Takes the same Register body as registerUser(), but the answer is read as a plain Result.
void RestClientImpl::sendVerify(const Register& b, Callback<Result> d) {
    call<Result>("POST", "/api/v1/user/send_verify", b.toJsonText(), std::move(d));
}
void RestClientImpl::resetPassword(const Register& b, Callback<ResultUser> d) {
    call<ResultUser>("POST", "/api/v1/user/password/reset", b.toJsonText(), std::move(d));
}
void RestClientImpl::modifyPassword(const Register& b, Callback<ResultUser> d) {
    call<ResultUser>("POST", "/api/v1/user/password/modify", b.toJsonText(), std::move(d));
}
// std::nullopt means no body at all, as in the other GET operations, which is different from an
// empty JSON object.
void RestClientImpl::isLogin(Callback<ResultUser> d) {
    call<ResultUser>("GET", "/api/v1/user/islogin", std::nullopt, std::move(d));
}
void RestClientImpl::userInfo(Callback<ResultUser> d) {
    call<ResultUser>("GET", "/api/v1/user/info", std::nullopt, std::move(d));
}
void RestClientImpl::notifications(Callback<ResultNotice> d) {
    call<ResultNotice>("GET", "/api/v1/user/notice", std::nullopt, std::move(d));
}
void RestClientImpl::inviteCode(Callback<ResultInviteCode> d) {
    call<ResultInviteCode>("GET", "/api/v1/user/invite/code", std::nullopt, std::move(d));
}
void RestClientImpl::lines(Callback<ResultLines> d) {
    call<ResultLines>("GET", "/api/v1/user/lines", std::nullopt, std::move(d));
}
void RestClientImpl::lineConnect(const LineConnect& b, Callback<ResultLine> d) {
    call<ResultLine>("POST", "/api/v1/user/line/connect", b.toJsonText(), std::move(d));
}
void RestClientImpl::devices(Callback<ResultDevices> d) {
    call<ResultDevices>("GET", "/api/v1/user/devices", std::nullopt, std::move(d));
}
// Shares its path with devices(); the DELETE method tells the two apart, and the device id travels
// in the JSON body rather than in the path.
void RestClientImpl::delDevice(const DelDevice& b, Callback<Result> d) {
    call<Result>("DELETE", "/api/v1/user/devices", b.toJsonText(), std::move(d));
}
void RestClientImpl::plans(Callback<ResultPlan> d) {
    call<ResultPlan>("GET", "/api/v1/user/plan", std::nullopt, std::move(d));
}
void RestClientImpl::paymentMethod(Callback<ResultPaymentMethod> d) {
    call<ResultPaymentMethod>("GET", "/api/v1/user/payment/methods", std::nullopt, std::move(d));
}
// An unset trade_no still goes out, as null, because the record's table lists it.
void RestClientImpl::order(const RequestOrderBean& b, Callback<ResultOrder> d) {
    call<ResultOrder>("POST", "/api/v1/user/order", b.toJsonText(), std::move(d));
}
