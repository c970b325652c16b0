#pragma once

#include <QObject>
#include <memory>

class RestClient;

// Builds a fresh API client for one call; the caller drops it afterwards.
class APIClient {
  public:
    static std::shared_ptr<RestClient> create(QObject* context);
};
