/*
 * Reads an installation's endpoints and keys from JSON and keeps one set for the whole process.
 * loadInstalled() picks a file and passes its text to fromJson(), which gives back a deployment
 * only when every check has passed, with both site addresses turned into origins. Loading does not
 * publish the result: setCurrent() must be called before current() is used, and hasCurrent() tells
 * whether that has happened.
 */
#include "config/deployment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "base/log_filter.h"
#include "package_info.h"

namespace {

// Empty until the first setCurrent(); current() hands out a reference into it.
std::optional<Deployment>& slot() {
    static std::optional<Deployment> d;
    return d;
}

bool printableAscii(const QString& s) {
    for (QChar c : s) {
        // The range leaves out the space (0x20) and DEL (0x7f) as well as control characters.
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    }
    return true;
}

bool validOrigin(const QString& value) {
    const QUrl url(Deployment::origin(value));
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

QString Deployment::origin(const QString& hostOrOrigin) {
    if (hostOrOrigin.contains(QLatin1String("://"))) {
        QString o = hostOrOrigin;
        while (o.endsWith(QLatin1Char('/'))) o.chop(1);
        return o;
    }
    return QStringLiteral("https://") + hostOrOrigin;
}

std::optional<Deployment> Deployment::fromJson(const QByteArray& json, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<Deployment> {
        if (error) *error = why;
        return std::nullopt;
    };
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        return fail(QStringLiteral("not a JSON object"));
    }
    const QJsonObject o = doc.object();
    Deployment d;
    const QJsonArray hosts = o.value(QLatin1String("api_hosts")).toArray();
    for (const auto& h : hosts) {
        if (!h.isString() || h.toString().isEmpty() || h.toString().contains(QLatin1Char('/'))) {
            return fail(QStringLiteral("api_hosts must hold three bare host names"));
        }
        d.apiHosts << h.toString();
    }
    if (d.apiHosts.size() != 3) return fail(QStringLiteral("api_hosts must hold three host names"));

    struct Field {
        const char* key;
        QString* target;
    } fields[] = {
        {"download_site", &d.downloadSite}, {"website", &d.website},
        {"chat_url", &d.chatUrl},           {"connectivity_test_url", &d.connectivityTestUrl},
        {"sign_key", &d.signKey},           {"decrypt_key", &d.decryptKey}};
    // Each target points into d, so the loop fills the deployment as it checks, and the first
    // missing, empty or non-text value ends it.
    for (const auto& f : fields) {
        const QJsonValue v = o.value(QLatin1String(f.key));
        if (!v.isString() || v.toString().isEmpty()) {
            return fail(QStringLiteral("%1 is missing").arg(QLatin1String(f.key)));
        }
        *f.target = v.toString();
    }
    if (!validOrigin(d.downloadSite))
        return fail(QStringLiteral("download_site is not a host or origin"));
    if (!validOrigin(d.website)) return fail(QStringLiteral("website is not a host or origin"));
    // Normalised only after both have passed, so users of the fields find a scheme and no run of
    // slashes left after a full origin.
    d.downloadSite = origin(d.downloadSite);
    d.website = origin(d.website);
    if (!QUrl(d.connectivityTestUrl).isValid() || QUrl(d.connectivityTestUrl).host().isEmpty()) {
        return fail(QStringLiteral("connectivity_test_url is not a URL"));
    }
    // size() counts UTF-16 units; together with the ASCII test, 32 units are also 32 bytes in
    // UTF-8.
    if (d.signKey.size() != 32 || !printableAscii(d.signKey)) {
        return fail(QStringLiteral("sign_key must be 32 printable ASCII characters"));
    }
    if (d.decryptKey.size() != 16 || !printableAscii(d.decryptKey)) {
        return fail(QStringLiteral("decrypt_key must be 16 printable ASCII characters"));
    }
    return d;
}

std::optional<Deployment> Deployment::loadInstalled(QString* error) {
    // A build tree (or a deployment's own folder) keeps the file beside the program; an
    // installed program reads the one in the system's configuration folder.
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {dir + QStringLiteral("/deployment.json"),
                                    QString::fromUtf8(PackageInfo::kInstalledDeployment)};
    for (const QString& path : candidates) {
        QFile f(path);
        // The first file that exists decides. If it cannot be read or fails validation, the error
        // is returned and the second candidate is not tried, so a broken local file is not hidden
        // by the installed one.
        if (!f.exists()) continue;
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("%1: cannot be read").arg(path);
            return std::nullopt;
        }
        QString why;
        auto d = fromJson(f.readAll(), &why);
        if (!d && error) *error = QStringLiteral("%1: %2").arg(path, why);
        return d;
    }
    if (error) {
        *error = QStringLiteral("deployment.json not found beside %1 nor at %2")
                     .arg(dir, candidates.last());
    }
    return std::nullopt;
}

const Deployment& Deployment::current() {
    // The assertion is absent from release builds, where calling this on an empty slot is
    // undefined behaviour.
    Q_ASSERT_X(slot().has_value(), "Deployment::current", "no deployment loaded");
    return *slot();
}

void Deployment::setCurrent(const Deployment& deployment) {
    slot() = deployment;
    // Both keys are given to the log filter as they come into use; a later deployment adds its own
    // keys.
    LogFilter::rememberSecret(deployment.signKey);
    LogFilter::rememberSecret(deployment.decryptKey);
}

bool Deployment::hasCurrent() {
    return slot().has_value();
}
