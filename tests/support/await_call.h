#pragma once

#include <QtTest>
#include <functional>
#include <optional>

#include "http/rest_client.h"

// Runs one API call and waits for its single completion; a call that never completes fails the
// test case and reads as a transport error.
template <class R>
ApiResult<R> awaitCall(const std::function<void(RestClient::Callback<R>)>& call,
                       int timeoutMs = 15000) {
    std::optional<ApiResult<R>> out;
    call([&](ApiResult<R> r) { out.emplace(std::move(r)); });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, timeoutMs)) {
        QTest::qFail("the call did not complete", __FILE__, __LINE__);
        return ApiError{ApiError::Kind::NoResponse, 0, QStringLiteral("test wait expired"),
                        QJsonValue()};
    }
    return std::move(*out);
}
