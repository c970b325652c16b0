#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Per-installation endpoints and keys, read from deployment.json beside the executable.
struct Deployment {
    QStringList apiHosts;  // API host 1, 2 and 3: bare host names
    QString downloadSite;  // origin, e.g. https://dl.example.com or http://127.0.0.1:5087
    QString website;       // origin of the terms and privacy pages
    QString chatUrl;
    QString connectivityTestUrl;
    QString signKey;     // 32 printable ASCII characters
    QString decryptKey;  // 16 printable ASCII characters

    // Parses and validates the file's text; on failure gives nothing and says why in `error`.
    static std::optional<Deployment> fromJson(const QByteArray& json, QString* error);
    // Reads deployment.json beside the executable, else the installed one (/etc/vantiro/).
    static std::optional<Deployment> loadInstalled(QString* error);

    static const Deployment& current();
    static void setCurrent(const Deployment& deployment);
    static bool hasCurrent();

    // A host given without a scheme is served over HTTPS.
    static QString origin(const QString& hostOrOrigin);
};
