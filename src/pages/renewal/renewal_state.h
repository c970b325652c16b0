#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

#include "http/model/payload_records.h"

// State of the renewal screen: the plans offered, which one is highlighted, and the purchase
// (payment methods, the order, the payment page in the browser).
class RenewalState : public QObject {
    Q_OBJECT
  public:
    // The plan highlighted at creation when the server offers four or more.
    static constexpr int kInitialPosition = 3;

    // Shows the cached plans, asks for fresh ones, then applies the selection once.
    explicit RenewalState(QObject* parent = nullptr);
    ~RenewalState() override;

    const QList<Plan>& plans() const { return m_plans; }
    int selectedPosition() const { return m_selected; }
    // The plan that "Renewal" buys: always the highlighted one; nothing while none is.
    std::optional<Plan> selectedPlan() const;
    // The first load has finished and the selection is applied.
    bool ready() const { return m_ready; }

    // `done` runs once the request has ended, whatever its fate.
    void initPlans(std::function<void()> done = {});
    void initPlanSelection();
    void tapPlan(int position);

    // Signed out: asks for the sign-in page. Signed in: fetches the payment methods and
    // announces them (possibly none); a failed request announces nothing.
    void renew(const Plan& plan);
    // Orders `plan` with `method`. `done(true)` means the order was accepted and the dialog may
    // close; the payment page then opens when its address is a web address.
    void placeOrder(const Plan& plan, const PaymentMethod& method,
                    std::function<void(bool accepted)> done);

    void dispose() { m_disposed = true; }
    bool disposed() const { return m_disposed; }

    // "¥19.90", "¥10", "30": the price in whole units, with two decimals only when needed.
    static QString amountText(const Plan& plan);
    // "3 months": the lifetime and the unit's text in the current language.
    static QString lifetimeText(const Plan& plan);

  signals:
    void changed();
    void signInRequested();
    void methodsReady(const Plan& plan, const QList<PaymentMethod>& methods);

  private:
    void redraw();

    QList<Plan> m_plans;
    int m_selected = kInitialPosition;
    bool m_ready = false;
    bool m_disposed = false;
};
