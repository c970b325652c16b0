#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "base/debug_log.h"
#include "config/preferences.h"
#include "event/feedback.h"
#include "http/api_error.h"
#include "http/model/json_writer.h"
#include "http/model/lenient_list.h"

// The state of a screen that shows the signed-in account's data (account, devices): it fetches
// again on every sign-in and forgets on sign-out, and an answer asked for before a sign-out
// never brings that data back, on screen or in the store.
class SignedInState : public QObject {
    Q_OBJECT
  public:
    // Subscribes to sign-in and sign-out.
    explicit SignedInState(QObject* parent = nullptr);

  signals:
    void changed();
    // An exchange of this state ended, with an answer or a failure.
    void requestFinished();

  protected:
    // Runs on every sign-in.
    virtual void refresh() = 0;
    // Drops the account's data; runs on sign-out, before changed().
    virtual void forget() = 0;

    // The handler of a request for the account's data, asked for now: it takes down the loading
    // overlay, logs a failure, drops an answer that comes after a sign-out (`what` names the
    // data in the log), hands any other to `use` and ends with requestFinished(). Nothing runs
    // once this state is gone.
    template <class R>
    std::function<void(ApiResult<R>)> accountAnswer(const char* what,
                                                    std::function<void(const R&)> use);

    // Shows the stored list of `what` ("devices"), if any: its sound records, the rest skipped
    // and logged.
    template <JsonReadable T>
    void restoreList(CachedJson& cache, QList<T>& into, const char* what);
    // The server's list; stored and shown only when its text differs from the stored one.
    template <JsonWritable T>
    void replaceList(CachedJson& cache, QList<T>& into, const QList<T>& fresh);

  private:
    bool stillSignedIn(quint64 session) const;

    quint64 m_session = 0;  // counts sign-outs
};

template <class R>
std::function<void(ApiResult<R>)> SignedInState::accountAnswer(const char* what,
                                                               std::function<void(const R&)> use) {
    QPointer<SignedInState> self(this);
    return [self, session = m_session, what, use = std::move(use)](ApiResult<R> answer) {
        Feedback::instance().dismissLoading();
        if (!self) return;
        if (!answer.ok())
            VLOG() << what << "refresh failed:" << answer.error().message;
        else if (!self->stillSignedIn(session))
            VLOG() << what << "answered after sign-out; dropped";
        else
            use(answer.value());
        emit self->requestFinished();
    };
}

template <JsonReadable T>
void SignedInState::restoreList(CachedJson& cache, QList<T>& into, const char* what) {
    const auto doc = cache.restore();
    if (!doc) return;
    if (!doc->isArray()) {
        VLOG() << QStringLiteral("stored %1 are not a list, not shown").arg(QLatin1String(what));
        return;
    }
    QStringList dropped;
    into = readEachRecord<T>(doc->array(), &dropped);
    if (!dropped.isEmpty())
        VLOG() << QStringLiteral("stored %1: dropped").arg(QLatin1String(what))
               << dropped.join(QStringLiteral(", "));
    emit changed();
}

template <JsonWritable T>
void SignedInState::replaceList(CachedJson& cache, QList<T>& into, const QList<T>& fresh) {
    if (!cache.replaceIfChanged(writeList(fresh))) return;
    into = fresh;
    emit changed();
}
