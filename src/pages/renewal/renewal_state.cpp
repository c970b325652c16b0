#include "pages/renewal/renewal_state.h"

#include <QPointer>
#include <QUrl>
#include <cmath>
#include <memory>

#include "base/debug_log.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "http/model/json_read.h"
#include "http/model/json_writer.h"
#include "http/rest_client.h"
#include "l10n/s.h"
#include "platform/platform.h"

RenewalState::RenewalState(QObject* parent) : QObject(parent) {
    QPointer<RenewalState> self(this);
    // The state may be destroyed before the reply arrives; the guarded pointer is then null and
    // the callback does nothing.
    initPlans([self] {
        if (!self) return;
        // Also after a failed request: the cached plans on screen get their highlight, so the
        // plan bought is always the one the user sees selected.
        self->initPlanSelection();
        // Set last, so that whoever sees ready() true also finds the selection applied.
        self->m_ready = true;
    });
}

RenewalState::~RenewalState() {
    m_disposed = true;
}

void RenewalState::redraw() {
    if (!m_disposed) emit changed();
}

std::optional<Plan> RenewalState::selectedPlan() const {
    // The index starts at 3 before any list exists, so an empty or shorter list has to give
    // nothing instead of a read past its end.
    if (m_selected < 0 || m_selected >= m_plans.size()) return std::nullopt;
    return m_plans.at(m_selected);
}

void RenewalState::initPlans(std::function<void()> done) {
    // Shared with the reply below, which outlives this call and compares the fresh list through
    // the same cache object.
    auto cache = std::make_shared<CachedJson>(PrefKeys::API_USER_PLANS);
    if (const auto doc = cache->restore(); doc && doc->isArray()) {
        QString why;
        if (auto cached = readList<Plan>(doc->array(), &why)) {
            if (!m_disposed) {
                m_plans = *cached;
                redraw();
            }
        } else {
            VLOG() << "cached plans unreadable:" << why;
        }
    }

    QPointer<RenewalState> self(this);
    APIClient::create(this)->plans([self, cache, done](ApiResult<ResultPlan> answer) {
        if (!self) return;
        if (!answer.ok()) {
            VLOG() << "plan list refresh failed:" << answer.error().message;
        } else if (answer.value().code == 200) {
            // A 200 answer without entities counts as an empty list, so it can clear the plans on
            // screen.
            const QList<Plan> fresh = answer.value().entities.value_or(QList<Plan>());
            // The cache is tested first, so it is brought up to date even for a disposed state. An
            // unchanged list causes no redraw and keeps the present plans.
            if (cache->replaceIfChanged(writeList(fresh)) && !self->m_disposed) {
                self->m_plans = fresh;
                self->redraw();
            }
        }
        // Reached after a failure, another code or an unchanged list as well; only a destroyed
        // state returns earlier.
        if (done) done();
    });
}

// Six plans give min(3, 5) = 3, two give min(3, 1) = 1. An empty list leaves the index as it was,
// and selectedPlan then returns nothing.
void RenewalState::initPlanSelection() {
    // Four or more plans: the fourth. Fewer: the last, so that one is always highlighted.
    if (!m_plans.isEmpty()) m_selected = qMin<int>(kInitialPosition, int(m_plans.size()) - 1);
    // The flags are rewritten for the whole list, since a plan fresh from the cache or the server
    // may carry any value there.
    for (int i = 0; i < m_plans.size(); ++i) m_plans[i].checked = (i == m_selected);
    redraw();
}

void RenewalState::tapPlan(int position) {
    // A tap on the tile already highlighted is dropped here too, so it causes no redraw.
    if (position < 0 || position >= m_plans.size() || position == m_selected) return;
    // By position rather than pid: a list with a repeated or missing pid still highlights
    // exactly the tile that was tapped, and that is the plan bought.
    for (int i = 0; i < m_plans.size(); ++i) m_plans[i].checked = (i == position);
    m_selected = position;
    redraw();
}

void RenewalState::renew(const Plan& plan) {
    if (!Utils::islogin()) {
        Feedback::instance().snack(S().please_login_first());
        emit signInRequested();
        return;
    }
    Feedback::instance().showLoading();
    QPointer<RenewalState> self(this);
    // The plan is captured by value: the reply announces the one asked for, even if the list or
    // the selection has changed meanwhile.
    APIClient::create(this)->paymentMethod([self, plan](ApiResult<ResultPaymentMethod> answer) {
        // Comes before the check of the state, because the loading display is shared and must go
        // away even when the screen has gone.
        Feedback::instance().dismissLoading();
        if (!self) return;
        if (!answer.ok()) {
            VLOG() << "payment methods failed:" << answer.error().message;
            return;
        }
        // Stays empty on a code other than 200. The empty list is still announced, but the stored
        // methods are overwritten only by a 200 answer.
        QList<PaymentMethod> methods;
        if (answer.value().code == 200) {
            methods = answer.value().entities.value_or(QList<PaymentMethod>());
            auto& prefs = Preferences::instance();
            prefs.setString(PrefKeys::API_USER_PAYMENT_METHODS,
                            QString::fromUtf8(writeList(methods)));
            prefs.sync();
        }
        if (!self->m_disposed) emit self->methodsReady(plan, methods);
    });
}

void RenewalState::placeOrder(const Plan& plan, const PaymentMethod& method,
                              std::function<void(bool)> done) {
    if (!plan.pid) {
        // Nothing to send that the server could accept; say what it would have said.
        Feedback::instance().snack(messageFor(QStringLiteral("E20021"), QStringLiteral("E20021")));
        done(false);
        return;
    }
    RequestOrderBean body;
    body.pid = *plan.pid;
    body.pm = method.pm.value_or(QString());
    Feedback::instance().showLoading();
    APIClient::create(this)->order(body, [done](ApiResult<ResultOrder> answer) {
        Feedback::instance().dismissLoading();
        if (!answer.ok()) {
            VLOG() << "order failed:" << answer.error().message;
            done(false);
            return;
        }
        const ResultOrder& r = answer.value();
        if (r.code != 200) {
            done(false);
            return;
        }
        done(true);
        const std::optional<QString> payUrl = r.entities ? r.entities->pay_url : std::nullopt;
        const QUrl url(payUrl.value_or(QString()), QUrl::StrictMode);
        // Only a web address goes to the browser; anything else (javascript:, file:, nothing at
        // all) leaves the user with a message instead of a silent button. A web address that no
        // browser could take is still a placed order: the address is offered to copy instead.
        if (!payUrl || Platform::openWebUrl(url) == WebOpen::Refused) {
            VLOG() << "order accepted without a payment page that can be opened";
            Feedback::instance().snack(
                messageFor(QStringLiteral("E10017"), QStringLiteral("E10017")));
        }
    });
}

QString RenewalState::amountText(const Plan& plan) {
    if (!plan.price) return plan.currencysymbol.value_or(QString());
    const double amount = *plan.price / 100.0;
    // The price counts hundredths: 1990 gives 19.9, which is 0.1 from a whole number, and prints
    // as 19.90; 1000 gives 10 and prints without decimals. The tolerance absorbs floating-point
    // error.
    const bool whole = std::abs(amount - std::round(amount)) < 1e-9;
    return plan.currencysymbol.value_or(QString()) + QString::number(amount, 'f', whole ? 0 : 2);
}

QString RenewalState::lifetimeText(const Plan& plan) {
    const QString unit = plan.timeunit ? messageFor(*plan.timeunit, *plan.timeunit) : QString();
    const QString lifetime = plan.lifetime.value_or(QString());
    // With one part missing the other stands alone, without a stray space.
    if (lifetime.isEmpty() || unit.isEmpty()) return lifetime + unit;
    return lifetime + QLatin1Char(' ') + unit;
}
