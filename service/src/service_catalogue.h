#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The fixed offer of the reference service: lines, plans, payment methods, notices, web pages.
class ServiceCatalogue {
  public:
    struct Line {
        QString lid;
        QString name;
        QString country;
        int type = 0;
        QString host;
        int port = 0;
        bool online = true;
    };
    struct Plan {
        int pid = 0;
        QString lifetime;
        qint64 price = 0;  // hundredths of the currency unit
        QString timeunit;
        bool checked = false;
        qint64 seconds = 0;  // subscription time the plan buys
    };

    static const QList<Line>& lines();
    static const Line* line(const QString& lid);
    static QJsonObject lineJson(const Line& line);

    static const QList<Plan>& plans();
    static const Plan* plan(int pid);
    static QJsonArray plansJson();

    // `origin` is this service's own address as the client reached it.
    static QJsonArray paymentMethodsJson(const QString& origin);
    static bool hasPaymentMethod(const QString& pm);
    static QByteArray paymentIconSvg(const QString& pm);  // empty when unknown

    static QJsonArray noticesJson(const QString& origin, qint64 now);

    // Base64 of the JSON update record offered by default.
    static QByteArray defaultUpdateDocument(const QString& origin);
    // The static web pages by path ("/home.html", ...); nothing for other paths.
    static std::optional<QString> page(const QString& path);
};
