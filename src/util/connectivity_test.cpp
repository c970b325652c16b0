// Utils::testConnection: the home screen's network check.
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "config/deployment.h"
#include "http/network.h"
#include "util/debug_log.h"
#include "util/utils.h"

void Utils::testConnection(std::function<void(int)> done) {
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    // Its request follows the desktop's proxy setting (see Network::manager()), and a hanging
    // host must not keep the overlay up.
    QNetworkRequest request{QUrl(Deployment::current().connectivityTestUrl)};
    ExchangeGuard::prepare(request);
    QNetworkReply* reply = Network::manager().get(request);
    auto* guard = new ExchangeGuard(reply, Network::defaultLimits());
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, guard, start, done = std::move(done)] {
            reply->deleteLater();
            guard->body();  // read and dropped: only the status counts
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (guard->breach() != ExchangeGuard::Breach::None ||
                (status != 200 && status != 204)) {
                VLOG() << "network check failed:" << status << reply->errorString();
                done(-1);
                return;
            }
            // A loopback or cached answer can take under a millisecond; it still succeeded, and
            // the screen reads anything below 1 as a failure.
            done(int(qMax<qint64>(1, QDateTime::currentMSecsSinceEpoch() - start)));
        });
}
