#pragma once

#include <QPointer>

#include "http/model/payload_records.h"
#include "ui/page.h"

class HtmlFragmentView;
class PaymentMethodDialog;
class PlanTileFlow;
class QLabel;
class RenewalButton;
class RenewalState;

// The renewal screen: the plans as tiles, the "Renewal" button that buys the highlighted one
// through the payment-method dialog, and the subscription statement. Reached only through the
// sidebar.
class Renewal : public Page {
    Q_OBJECT
  public:
    // Takes ownership of `state`; nullptr makes one, which starts loading the plans.
    explicit Renewal(RenewalState* state = nullptr, QWidget* parent = nullptr);
    ~Renewal() override;

    RenewalState* state() const { return m_state; }
    QLabel* plansLabel() const { return m_plansLabel; }
    PlanTileFlow* tiles() const { return m_tiles; }
    RenewalButton* renewalButton() const { return m_renewal; }
    HtmlFragmentView* statement() const { return m_statement; }
    // The open payment-method dialog, if any.
    PaymentMethodDialog* methodDialog() const;

  protected:
    void retranslate() override;

  private:
    void redraw();
    void showMethods(const Plan& plan, const QList<PaymentMethod>& methods);

    RenewalState* m_state = nullptr;
    QLabel* m_plansLabel = nullptr;
    PlanTileFlow* m_tiles = nullptr;
    RenewalButton* m_renewal = nullptr;
    HtmlFragmentView* m_statement = nullptr;
    QPointer<PaymentMethodDialog> m_dialog;
};
