#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "http/api_error.h"
#include "http/http_client.h"
#include "http/model/envelope_records.h"
#include "http/model/request_records.h"

// The typed face of the service's API: one operation per endpoint. Each completes exactly once,
// with its record or with the error that ended the call.
class RestClient : public std::enable_shared_from_this<RestClient> {
  public:
    // Receives either the record or an ApiError in one ApiResult, so a callback has to test ok()
    // before it uses value().
    template <class R>
    using Callback = std::function<void(ApiResult<R>)>;

    // Virtual so that deleting an implementation through a RestClient pointer also destroys its
    // members.
    virtual ~RestClient() = default;

    // RestClientImpl turns the body into JSON text before it sends, so a body passed here need not
    // outlive the call.
    virtual void login(const Login& body, Callback<ResultUser> done) = 0;
    // `register` is a C++ keyword and cannot name a method.
    virtual void registerUser(const Register& body, Callback<ResultUser> done) = 0;  // `register`
    virtual void sendVerify(const Register& body, Callback<Result> done) = 0;
    virtual void resetPassword(const Register& body, Callback<ResultUser> done) = 0;
    virtual void modifyPassword(const Register& body, Callback<ResultUser> done) = 0;
    virtual void isLogin(Callback<ResultUser> done) = 0;
    virtual void userInfo(Callback<ResultUser> done) = 0;
    virtual void notifications(Callback<ResultNotice> done) = 0;
    virtual void inviteCode(Callback<ResultInviteCode> done) = 0;
    virtual void lines(Callback<ResultLines> done) = 0;
    virtual void lineConnect(const LineConnect& body, Callback<ResultLine> done) = 0;
    virtual void devices(Callback<ResultDevices> done) = 0;
    virtual void delDevice(const DelDevice& body, Callback<Result> done) = 0;
    virtual void plans(Callback<ResultPlan> done) = 0;
    virtual void paymentMethod(Callback<ResultPaymentMethod> done) = 0;
    virtual void order(const RequestOrderBean& body, Callback<ResultOrder> done) = 0;
};

class RestClientImpl final : public RestClient {
  public:
    // Takes over the HttpClient. Create the object with std::make_shared or hand it to a
    // shared_ptr before the first operation.
    explicit RestClientImpl(std::unique_ptr<HttpClient> client);

    // Reads through m_client without a null check, so the constructor must have been given a
    // client.
    const QString& baseUrl() const { return m_client->baseUrl(); }

    void login(const Login& body, Callback<ResultUser> done) override;
    void registerUser(const Register& body, Callback<ResultUser> done) override;
    void sendVerify(const Register& body, Callback<Result> done) override;
    void resetPassword(const Register& body, Callback<ResultUser> done) override;
    void modifyPassword(const Register& body, Callback<ResultUser> done) override;
    void isLogin(Callback<ResultUser> done) override;
    void userInfo(Callback<ResultUser> done) override;
    void notifications(Callback<ResultNotice> done) override;
    void inviteCode(Callback<ResultInviteCode> done) override;
    void lines(Callback<ResultLines> done) override;
    void lineConnect(const LineConnect& body, Callback<ResultLine> done) override;
    void devices(Callback<ResultDevices> done) override;
    void delDevice(const DelDevice& body, Callback<Result> done) override;
    void plans(Callback<ResultPlan> done) override;
    void paymentMethod(Callback<ResultPaymentMethod> done) override;
    void order(const RequestOrderBean& body, Callback<ResultOrder> done) override;

  private:
    template <class R>
    void call(const char* method, const char* path, std::optional<QByteArray> body,
              Callback<R> done);

    // Sole owner of the transport. A pending call's reference to this object therefore keeps the
    // transport alive as well.
    std::unique_ptr<HttpClient> m_client;
};
