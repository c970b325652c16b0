#include "app/shell/authorization_alert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "ui/navigator.h"
#include "ui/theme.h"
#include "l10n/s.h"
#include "base/debug_log.h"

namespace {

QString actionStyle(const QString& color) {
    return QStringLiteral(
               "QPushButton { color: %1; background: transparent; border: none;"
               " border-radius: 4px; padding: 8px 12px; }"
               "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
               "QPushButton:focus { background: rgba(255, 255, 255, 31); }"
               "QPushButton:pressed { background: rgba(255, 255, 255, 46); }")
        .arg(color);
}

QLabel* addLabel(QWidget* card, QVBoxLayout* layout, const QString& text, const QFont& font,
                 const char* name) {
    auto* label = new QLabel(text, card);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setContentsMargins(24, 0, 24, 16);
    label->setMaximumWidth(480);
    label->setMinimumWidth(qMin(480, label->fontMetrics().horizontalAdvance(text) + 48 + 4));
    layout->addWidget(label);
    return label;
}

}  // namespace

AuthorizationAlert::AuthorizationAlert(QWidget* anchor) : ModalOverlay(anchor) {
    setObjectName(QStringLiteral("authorizationAlert"));
    setClosesOnOutsideClick(false);
    const Theme theme = customDarkTheme();
    const S s;
    card()->setMinimumWidth(320);
    card()->setAccessibleName(s.tip());

    m_title = addLabel(card(), cardLayout(), s.tip(), theme.font(theme.textTheme.headline6),
                       "authorizationAlertTitle");
    m_text = addLabel(card(), cardLayout(), s.authorization_failed_cannot_run(),
                      theme.font(theme.textTheme.subtitle1), "authorizationAlertText");
    m_text->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(8, 0, 8, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    m_continue = new QPushButton(s.Continue(), card());
    m_continue->setObjectName(QStringLiteral("authorizationAlertContinue"));
    m_continue->setFont(theme.font(theme.textTheme.button));
    m_continue->setStyleSheet(actionStyle(QStringLiteral("#FF453A")));  // destructive red
    m_continue->setDefault(true);
    actions->addWidget(m_continue);
    m_exit = new QPushButton(s.exit(), card());
    m_exit->setObjectName(QStringLiteral("authorizationAlertExit"));
    m_exit->setFont(theme.font(theme.textTheme.button));
    m_exit->setStyleSheet(actionStyle(QStringLiteral("#FFFFFF")));
    actions->addWidget(m_exit);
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
