#pragma once

#include <QAbstractHttpServer>
#include <functional>

#include "http_exchange.h"

// Parses requests with Qt's HTTP server and hands each to one callback together with its socket,
// so that the callback alone decides whether, when and how the connection is answered.
class HttpListener : public QAbstractHttpServer {
    Q_OBJECT
  public:
    using Handler = std::function<void(const HttpExchange&, QTcpSocket*)>;
    explicit HttpListener(Handler handler, QObject* parent = nullptr);

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    Handler handler_;
};
