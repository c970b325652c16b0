#include "app/shell/authorization_alert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "base/debug_log.h"
#include "l10n/s.h"
#include "ui/dialog_style.h"
#include "ui/navigator.h"
#include "ui/theme.h"

AuthorizationAlert::AuthorizationAlert(QWidget* anchor) : ModalOverlay(anchor) {
    setObjectName(QStringLiteral("authorizationAlert"));
    setClosesOnOutsideClick(false);
    const Theme theme = customDarkTheme();
    const S s;
    card()->setMinimumWidth(320);
    card()->setAccessibleName(s.tip());

    m_title =
        DialogStyle::addText(card(), cardLayout(), s.tip(), theme.font(theme.textTheme.headline6),
                             "authorizationAlertTitle");
    m_text = DialogStyle::addText(card(), cardLayout(), s.authorization_failed_cannot_run(),
                                  theme.font(theme.textTheme.subtitle1), "authorizationAlertText");
    for (QLabel* label : {m_title, m_text}) label->setMaximumWidth(DialogStyle::kTextWidth);
    m_text->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));

    QHBoxLayout* actions = DialogStyle::actionRow();
    m_continue = DialogStyle::addAction(card(), actions, s.Continue(), QStringLiteral("#FF453A"),
                                        "authorizationAlertContinue");  // destructive red
    m_continue->setDefault(true);
    m_exit = DialogStyle::addAction(card(), actions, s.exit(), QStringLiteral("#FFFFFF"),
                                    "authorizationAlertExit");
    cardLayout()->addLayout(actions);

    connect(m_continue, &QPushButton::clicked, this, [this] {
        finish();
        emit answered(Init::AdminAlertChoice::Continue);
    });
    connect(m_exit, &QPushButton::clicked, this, [this] {
        finish();
        emit answered(Init::AdminAlertChoice::Exit);
    });
    connect(this, &ModalOverlay::dismissed, this,
            [this] { emit answered(Init::AdminAlertChoice::Dismissed); });
}

QString AuthorizationAlert::title() const {
    return m_title->text();
}

QString AuthorizationAlert::text() const {
    return m_text->text();
}

void AuthorizationAlert::install() {
    Init::setAdminAlertPresenter(
        [](QObject* context, std::function<void(Init::AdminAlertChoice)> answer) {
            QWidget* anchor = qobject_cast<QWidget*>(context);
            if (!anchor) anchor = Navigator::mainWindow();
            if (!anchor) {
                VLOG() << "tunnel core not authorized and no window to say so";
                return;
            }
            auto* alert = new AuthorizationAlert(anchor);
            // Answered once, whichever way the alert closes.
            auto once = std::make_shared<std::function<void(Init::AdminAlertChoice)>>(answer);
            QObject::connect(alert, &AuthorizationAlert::answered, alert,
                             [once](Init::AdminAlertChoice c) {
                                 if (!*once) return;
                                 auto f = std::move(*once);
                                 *once = nullptr;
                                 f(c);
                             });
            alert->open();
        });
}
