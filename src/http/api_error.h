#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>
#include <variant>

// Why an API call failed. The user has already been told by the interceptor where a message
// applies; type errors carry no message.
struct ApiError {
    enum class Kind {
        NoResponse,  // time-out, refused or broken connection, name or TLS failure
        HttpStatus,  // a response with a status other than 2xx
        Type,        // a 2xx body that is not the expected JSON, or cannot be decrypted
    };
    Kind kind = Kind::NoResponse;
    int httpStatus = 0;
    QString message;
    QJsonValue body;  // decoded body of an HTTP error, when it was JSON
};

// Either the record the call asked for or the error that ended it.
template <class T>
class ApiResult {
  public:
    ApiResult(T value) : m_v(std::move(value)) {}
    ApiResult(ApiError error) : m_v(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_v); }
    const T& value() const { return std::get<T>(m_v); }
    const ApiError& error() const { return std::get<ApiError>(m_v); }

  private:
    std::variant<T, ApiError> m_v;
};
