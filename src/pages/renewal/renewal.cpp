/*
 * Builds the renewal page and wires its widgets to a RenewalState, which holds the plans and
 * carries out the purchase. The state's changed signal refreshes the tiles, a tapped tile reports
 * its position to the state, and the button passes the selected plan to renew. When the state
 * answers with methodsReady, a payment dialog opens, and the method chosen there goes to
 * placeOrder, whose result closes the dialog or leaves it open. The widgets have to exist before
 * the connections and the final retranslate, which use them.
 */
#include "pages/renewal/renewal.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "pages/renewal/payment_method_dialog.h"
#include "pages/renewal/plan_tiles.h"
#include "pages/renewal/renewal_button.h"
#include "pages/renewal/renewal_state.h"
#include "ui/html_fragment_view.h"
#include "ui/navigator.h"
#include "ui/theme.h"

Renewal::Renewal(RenewalState* state, QWidget* parent)
    : Page([] { return S().Renewal(); }, parent) {
    setObjectName(QStringLiteral("Renewal"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x3B, 0x3A, 0x48));
    setPalette(pal);

    QScrollArea* scroll = addScrollArea(QStringLiteral("renewalScroll"));

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("renewalBody"));
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    const Theme theme = customDarkTheme();
    m_plansLabel = new QLabel(body);
    m_plansLabel->setObjectName(QStringLiteral("plansLabel"));
    m_plansLabel->setFont(theme.font(theme.textTheme.subtitle1));
    m_tiles = new PlanTileFlow(body);
    m_renewal = new RenewalButton(body);
    m_statement = new HtmlFragmentView(body);
    m_statement->setObjectName(QStringLiteral("subscriptionStatement"));
    m_statement->setTagStyle(QStringLiteral("div"),
                             QStringLiteral("color:#808080; padding:0px 15px 20px 15px; "
                                            "font-size:10px;"));
    m_statement->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette linkPal = m_statement->palette();
    linkPal.setColor(QPalette::Link, QColor(0x9F, 0x8C, 0xE8));
    m_statement->setPalette(linkPal);

    column->addWidget(m_plansLabel, 0, Qt::AlignLeft);
    column->addSpacing(20);
    column->addWidget(m_tiles);
    column->addSpacing(30);
    column->addWidget(m_renewal, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addSpacing(10);
    column->addWidget(m_statement);
    column->addStretch(1);

    // A state created here may take over cached plans in its constructor, before changed is
    // connected. That signal is missed, and the redraw at the end of retranslate is what puts
    // those plans on screen.
    m_state = state ? state : new RenewalState;
    m_state->setParent(this);
    connect(m_state, &RenewalState::changed, this, &Renewal::redraw);
    connect(m_tiles, &PlanTileFlow::tapped, m_state, &RenewalState::tapPlan);
    connect(m_renewal, &QPushButton::clicked, this, [this] {
        // The highlighted plan, and nothing else, is the one bought.
        if (const auto plan = m_state->selectedPlan()) m_state->renew(*plan);
    });
    connect(m_state, &RenewalState::signInRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->push(QStringLiteral("/sign_in"));
    });
    connect(m_state, &RenewalState::methodsReady, this, &Renewal::showMethods);

    retranslate();
}

Renewal::~Renewal() {
    // The state is a child object, so it is deleted only later, by the base destructor. Disposing
    // it first keeps its late answers from announcing changes or payment methods while the page is
    // being torn down.
    if (m_state) m_state->dispose();
}

PaymentMethodDialog* Renewal::methodDialog() const {
    return m_dialog;
}

void Renewal::retranslate() {
    Page::retranslate();
    if (!m_state) return;  // the base constructor's call, before the page exists
    const S s;
    m_plansLabel->setText(s.Plans());
    m_renewal->setText(s.Renewal());
    m_statement->setFragment(s.Subscription_Statement_ios());
    // The tiles' unit texts are translated when setPlans runs, so a language change has to send
    // the plans through again.
    redraw();
}

void Renewal::redraw() {
    const QList<Plan>& plans = m_state->plans();
    m_tiles->setPlans(plans);
    // Without plans there is nothing to buy, so the button stays hidden until a list arrives.
    m_renewal->setVisible(!plans.isEmpty());
}

void Renewal::showMethods(const Plan& plan, const QList<PaymentMethod>& methods) {
    // Finishes a dialog left from an earlier request, so that m_dialog can follow the new one.
    if (m_dialog) m_dialog->finish();
    auto* dialog = new PaymentMethodDialog(this, methods);
    m_dialog = dialog;
    // The order's answer can arrive after the dialog is gone; the guard is then null and the
    // answer is ignored here. The plan is captured by value, so the order is for the plan the
    // methods were fetched for, even if another tile is highlighted meanwhile.
    QPointer<PaymentMethodDialog> guard(dialog);
    connect(dialog, &PaymentMethodDialog::chosen, this,
            [this, guard, plan](const PaymentMethod& m) {
                m_state->placeOrder(plan, m, [guard](bool accepted) {
                    if (!guard) return;
                    if (accepted) {
                        guard->finish();
                    } else {
                        // Keep the keyboard in the dialog after the busy layer let go of it.
                        guard->setFocus(Qt::OtherFocusReason);
                    }
                });
            });
    dialog->open();
}
