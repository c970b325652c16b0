#include "pages/about/update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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

}  // namespace

UpdateDialog::UpdateDialog(QWidget* anchor, const UpdateOffer& offer)
    : ModalOverlay(anchor), m_offer(offer) {
    setObjectName(QStringLiteral("updateDialog"));
    setClosesOnOutsideClick(false);
    const Theme theme = customDarkTheme();
    card()->setMinimumWidth(320);
    card()->setAccessibleName(offer.title);

    m_title = new QLabel(offer.title, card());
    m_title->setObjectName(QStringLiteral("updateDialogTitle"));
    m_title->setTextFormat(Qt::PlainText);  // the name comes from the server
    m_title->setFont(theme.font(theme.textTheme.headline6));
    m_title->setContentsMargins(24, 0, 24, 16);
    m_title->setWordWrap(true);
    // Wrapping labels would otherwise settle on the narrowest card; keep short titles on one line.
    m_title->setMinimumWidth(
        qMin(480, m_title->fontMetrics().horizontalAdvance(offer.title) + 48 + 4));
    cardLayout()->addWidget(m_title);

    // Release text from the server is shown as text, never as markup.
    m_text = new QLabel(card());
    m_text->setObjectName(QStringLiteral("updateDialogText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(offer.text);
    m_text->setWordWrap(true);
    m_text->setFont(theme.font(theme.textTheme.subtitle1));
    m_text->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    m_text->setContentsMargins(24, 0, 24, 16);
    m_text->setMaximumWidth(480);
    m_text->setMinimumWidth(
        qMin(480, m_text->fontMetrics().horizontalAdvance(offer.text) + 48 + 4));
    m_text->setVisible(!offer.text.isEmpty());
    cardLayout()->addWidget(m_text);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(8, 0, 8, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    const S s;
    m_update = new QPushButton(s.update(), card());
    m_update->setObjectName(QStringLiteral("updateDialogUpdate"));
    m_update->setFont(theme.font(theme.textTheme.button));
    // The warning red of destructive actions.
    m_update->setStyleSheet(actionStyle(QStringLiteral("#FF453A")));
    actions->addWidget(m_update);
    if (!offer.force) {
        m_cancel = new QPushButton(s.cancel(), card());
        m_cancel->setObjectName(QStringLiteral("updateDialogCancel"));
        m_cancel->setFont(theme.font(theme.textTheme.button));
        m_cancel->setStyleSheet(actionStyle(QStringLiteral("#FFFFFF")));
        actions->addWidget(m_cancel);
        connect(m_cancel, &QPushButton::clicked, this, &UpdateDialog::dismiss);
    }
    cardLayout()->addLayout(actions);

    for (QPushButton* b : {m_update, m_cancel}) {
        if (b && offer.handCursor) b->setCursor(Qt::PointingHandCursor);
    }
    connect(m_update, &QPushButton::clicked, this, [this] {
        // The opener returns once the browser has been asked; only then does the dialog go.
        UpdateCheck::openDownloadPage(m_offer);
        finish();
    });
}

QString UpdateDialog::title() const {
    return m_title->text();
}

QString UpdateDialog::text() const {
    return m_text->text();
}

void UpdateDialog::escapePressed() {
    if (m_cancel) dismiss();
}

void UpdateDialog::install() {
    UpdateCheck::setOfferPresenter([](QObject* context, const UpdateOffer& offer) {
        QWidget* anchor = qobject_cast<QWidget*>(context);
        if (!anchor) anchor = Navigator::mainWindow();
        if (!anchor) {
            VLOG() << "update offered but there is no window to show it";
            return;
        }
        (new UpdateDialog(anchor, offer))->open();
    });
}
