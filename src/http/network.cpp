#include "http/network.h"

#include <QNetworkAccessManager>

QNetworkAccessManager& Network::manager() {
    static QNetworkAccessManager* m = new QNetworkAccessManager;  // lives for the whole run
    return *m;
}
