#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "http/model/update_records.h"

// The check for a new version against the update document on the download site. Start-up runs
// it silently; the About screen runs it with the loading overlay and a "latest" answer. The
// decision is kept apart from the network and the dialog so it can be tested on its own.

enum class UpdateCheckKind { AtStart, About };

// What the user is offered when a newer build exists.
struct UpdateOffer {
    QString title;
    QString text;
    bool force = false;  // no Cancel button
    QString url;
    bool handCursor = false;  // the About dialog's buttons show the hand pointer
    // Set when the package manager updates this installation: how to do it, and the command to
    // copy in place of opening the download page.
    QString packageHint;
    QString packageCommand;
};

struct UpdateOutcome {
    enum class Kind { Nothing, Latest, Offer };
    Kind kind = Kind::Nothing;
    UpdateOffer offer;  // meaningful for Offer only
    QString why;        // for the debug log when nothing is shown
};

namespace UpdateCheck {

// Trimmed Base64 of strict UTF-8 JSON holding an object, read as an Update record.
std::optional<Update> decodeDocument(const QByteArray& body, QString* why = nullptr);

// The document's entry for the running system: windows on "win", mac on "darwin", ubuntu on
// "linux"; nothing for any other system.
std::optional<UpdateItem> entryFor(const Update& update, const QString& osId);

// The outcome for an already decoded document.
UpdateOutcome decide(const Update& update, const QString& osId, const QString& runningBuild,
                     UpdateCheckKind kind);
// The outcome for a response body, decoding included.
UpdateOutcome evaluate(const QByteArray& body, const QString& osId, const QString& runningBuild,
                       UpdateCheckKind kind);

// Download site + "/update".
QString documentUrl();

// Sends the plain GET, outside the API pipeline. `done` runs on a later event-loop turn with the
// body of a 2xx answer, or nothing when the exchange failed. With a `context`, `done` is dropped
// once the context has gone; without one it always runs.
void fetchDocument(QObject* context, std::function<void(std::optional<QByteArray>)> done);

// How an offer reaches the screen; the widget layer installs it. `context` is the view that
// asked (the main window frame or the About page).
using OfferPresenter = std::function<void(QObject* context, const UpdateOffer& offer)>;
void setOfferPresenter(OfferPresenter presenter);
void present(QObject* context, const UpdateOffer& offer);

// Opens the offer's download page when it is a web address; says whether it did.
bool openDownloadPage(const UpdateOffer& offer);

}  // namespace UpdateCheck

// The silent start-up check: returns at once; only a newer build shows anything.
void checkUpdateAtStart(QObject* context);
