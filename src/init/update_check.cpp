#include "init/update_check.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include "base/debug_log.h"
#include "config/deployment.h"
#include "l10n/s.h"
#include "net/network.h"
#include "package_info.h"
#include "platform/platform.h"

namespace UpdateCheck {

namespace {

// Held as a function-local static, so it exists from the first use on. It stays empty until
// setOfferPresenter fills it, and present tests for that.
OfferPresenter& presenter() {
    static OfferPresenter p;
    return p;
}

}  // namespace

// Peels the layers in order: Base64, UTF-8, JSON, then the record. The first layer that fails ends
// the decoding, and its reason goes to `why`, which may be null.
std::optional<Update> decodeDocument(const QByteArray& body, QString* why) {
    auto fail = [why](const QString& reason) -> std::optional<Update> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Trimming comes first because the strict option rejects every character outside the alphabet,
    // so a trailing newline alone would fail the document.
    const auto decoded =
        QByteArray::fromBase64Encoding(body.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return fail(QStringLiteral("body is not Base64"));

    // Stateless makes a sequence cut off at the end count as an error at once, rather than being
    // held back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError()) return fail(QStringLiteral("document is not UTF-8"));

    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Valid JSON is not enough: an array such as [1] parses without error and is still refused
    // here.
    if (parseError.error != QJsonParseError::NoError || !json.isObject()) {
        return fail(QStringLiteral("document is not a JSON object"));
    }
    QString typeError;
    auto update = Update::fromJson(json.object(), &typeError);
    if (!update) return fail(QStringLiteral("document: ") + typeError);
    return update;
}

// The match is exact and case-sensitive. An unknown system and an entry absent from the document
// both give nothing, so decide treats them alike.
std::optional<UpdateItem> entryFor(const Update& update, const QString& osId) {
    if (osId == QLatin1String("win")) return update.windows;
    if (osId == QLatin1String("darwin")) return update.mac;
    // Linux builds are the ones this client ships most; the document's ubuntu entry is theirs.
    if (osId == QLatin1String("linux")) return update.ubuntu;
    return std::nullopt;
}

UpdateOutcome decide(const Update& update, const QString& osId, const QString& runningBuild,
                     UpdateCheckKind kind) {
    UpdateOutcome outcome;
    const auto entry = entryFor(update, osId);
    if (!entry) {
        outcome.why = QStringLiteral("no entry for ") + osId;
        return outcome;
    }
    if (!entry->version) {
        outcome.why = QStringLiteral("entry without version");
        return outcome;
    }
    bool isNumber = false;
    const qint64 running = runningBuild.toLongLong(&isNumber, 10);
    if (!isNumber) {
        outcome.why = QStringLiteral("running build is not a number");
        return outcome;
    }
    if (*entry->version <= running) {
        if (kind == UpdateCheckKind::About) outcome.kind = UpdateOutcome::Kind::Latest;
        return outcome;
    }

    outcome.kind = UpdateOutcome::Kind::Offer;
    UpdateOffer& offer = outcome.offer;
    offer.title = S().new_version_found();
    if (kind == UpdateCheckKind::About) {
        offer.title += QLatin1Char(' ') + entry->name.value_or(QString());
        offer.handCursor = true;
    }
    offer.text = entry->msg.value_or(QString());
    offer.force = entry->force.value_or(0) == 1;
    offer.url = entry->url.value_or(QString());
    // A package from a repository is updated by the package manager; a download page would
    // hand the user a second copy beside it.
    if (osId == QLatin1String("linux") && Platform::installSource().fromPackageRepository()) {
        offer.packageHint = S().update_with_package_manager();
        offer.packageCommand = QStringLiteral("sudo apt update && sudo apt upgrade");
    }
    return outcome;
}

UpdateOutcome evaluate(const QByteArray& body, const QString& osId, const QString& runningBuild,
                       UpdateCheckKind kind) {
    QString why;
    const auto update = decodeDocument(body, &why);
    if (!update) {
        UpdateOutcome outcome;
        outcome.why = why;
        return outcome;
    }
    VLOG() << "update document:" << QString::fromUtf8(update->toJsonText());
    return decide(*update, osId, runningBuild, kind);
}

QString documentUrl() {
    return Deployment::current().downloadSite + QStringLiteral("/update");
}

void fetchDocument(QObject* context, std::function<void(std::optional<QByteArray>)> done) {
    ExchangeRequest request;
    request.url = QUrl(documentUrl());
    request.limits = Network::defaultLimits();
    Network::send(std::move(request), context, [done](const ExchangeResult& r) {
        // All three tests are needed, since an exchange can complete without a network error and
        // still carry a status outside 200 to 299.
        if (r.cutShort || r.failed || !r.isStatus(200, 299)) {
            VLOG() << "update check failed:" << r.why << "status" << r.status.value_or(0);
            done(std::nullopt);
            return;
        }
        done(r.body);
    });
}

void setOfferPresenter(OfferPresenter p) {
    presenter() = std::move(p);
}

void present(QObject* context, const UpdateOffer& offer) {
    // Calling an empty std::function would throw, so an offer made before a presenter is installed
    // is logged and dropped.
    if (!presenter()) {
        VLOG() << "update offered but no view can show it";
        return;
    }
    presenter()(context, offer);
}

bool openDownloadPage(const UpdateOffer& offer) {
    return Platform::openWebUrl(QUrl(offer.url)) == WebOpen::Opened;
}

}  // namespace UpdateCheck

void checkUpdateAtStart(QObject* context) {
    // The answer arrives on a later event-loop turn, when the view may be gone. QPointer then
    // reads as null and the result is discarded.
    QPointer<QObject> view(context);
    UpdateCheck::fetchDocument(context, [view](std::optional<QByteArray> body) {
        if (!body || !view) return;
        const UpdateOutcome outcome = UpdateCheck::evaluate(
            *body, Platform::systemInfo().osId(), QString::fromLatin1(PackageInfo::kBuildNumber),
            UpdateCheckKind::AtStart);
        if (outcome.kind == UpdateOutcome::Kind::Offer) {
            UpdateCheck::present(view, outcome.offer);
        } else if (!outcome.why.isEmpty()) {
            VLOG() << "update check ended:" << outcome.why;
        }
    });
}
