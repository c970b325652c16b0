#include "pages/about/about_state.h"

#include <QPointer>
#include <QTimer>

#include "base/debug_log.h"
#include "config/deployment.h"
#include "event/feedback.h"
#include "init/update_check.h"
#include "l10n/s.h"
#include "package_info.h"
#include "platform/platform.h"

AboutState::AboutState(QObject* parent) : QObject(parent) {
    // The screen first shows "-"; the version arrives on the next turn like any other read.
    QTimer::singleShot(0, this, &AboutState::initAppInfo);
}

void AboutState::initAppInfo() {
    m_version = QString::fromLatin1(PackageInfo::kVersionName);
    emit changed();
}

void AboutState::checkUpdate(QObject* context) {
    Feedback::instance().showLoading();
    // The page can be destroyed while the fetch runs. The pointer then reads as null, which the
    // callback tests before it presents an offer.
    QPointer<QObject> view(context);
    // No context for the fetch itself: the overlay must go even when the page has gone.
    UpdateCheck::fetchDocument(nullptr, [view](std::optional<QByteArray> body) {
        // Comes before the first return, so a fetch without a body removes the overlay as well.
        Feedback::instance().dismissLoading();
        if (!body) return;
        const UpdateOutcome outcome = UpdateCheck::evaluate(
            *body, Platform::systemInfo().osId(), QString::fromLatin1(PackageInfo::kBuildNumber),
            UpdateCheckKind::About);
        switch (outcome.kind) {
            case UpdateOutcome::Kind::Latest:
                Feedback::instance().snack(S().this_is_the_latest_version());
                break;
            case UpdateOutcome::Kind::Offer:
                if (view) UpdateCheck::present(view, outcome.offer);
                break;
            case UpdateOutcome::Kind::Nothing:
                VLOG() << "update check ended:" << outcome.why;
                break;
        }
    });
}

QUrl AboutState::termsUrl() {
    // The path brings its own slash, so the configured website is expected to end without one.
    return QUrl(Deployment::current().website + QStringLiteral("/terms.html"));
}

QUrl AboutState::privacyUrl() {
    return QUrl(Deployment::current().website + QStringLiteral("/privacy.html"));
}

void AboutState::openTerms() {
    Platform::openWebUrl(termsUrl());
}

void AboutState::openPrivacy() {
    Platform::openWebUrl(privacyUrl());
}
