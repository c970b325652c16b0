#include "http/network.h"

#include <QNetworkAccessManager>

namespace {

quint64 g_started = 0;

class CountingManager final : public QNetworkAccessManager {
  protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override {
        ++g_started;
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
};

}  // namespace

QNetworkAccessManager& Network::manager() {
    static QNetworkAccessManager* m = new CountingManager;  // lives for the whole run
    return *m;
}

quint64 Network::startedExchanges() {
    return g_started;
}
