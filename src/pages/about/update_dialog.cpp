#include "pages/about/update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/debug_log.h"
#include "event/feedback.h"
#include "l10n/s.h"
#include "platform/platform.h"
#include "ui/dialog_style.h"
#include "ui/navigator.h"
#include "ui/theme.h"

UpdateDialog::UpdateDialog(QWidget* anchor, const UpdateOffer& offer)
    : ModalOverlay(anchor), m_offer(offer) {
    setObjectName(QStringLiteral("updateDialog"));
    setClosesOnOutsideClick(false);
    const Theme theme = customDarkTheme();
    card()->setMinimumWidth(320);
    card()->setAccessibleName(offer.title);

    // The name and the release text come from the server: text, never markup.
    m_title = DialogStyle::addText(card(), cardLayout(), offer.title,
                                   theme.font(theme.textTheme.headline6), "updateDialogTitle");
    m_text = DialogStyle::addText(card(), cardLayout(), offer.text,
                                  theme.font(theme.textTheme.subtitle1), "updateDialogText");
    m_text->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    m_text->setMaximumWidth(DialogStyle::kTextWidth);
    m_text->setVisible(!offer.text.isEmpty());

    const S s;
    if (!offer.packageHint.isEmpty()) {
        m_hint = DialogStyle::addText(card(), cardLayout(), offer.packageHint,
                                      theme.font(theme.textTheme.subtitle1), "updateDialogHint");
        m_hint->setMaximumWidth(DialogStyle::kTextWidth);
        m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

    QHBoxLayout* actions = DialogStyle::actionRow();
    // The warning red of destructive actions. With the package manager to update, the action
    // copies its command instead of opening the download page.
    m_update = DialogStyle::addAction(card(), actions,
                                      offer.packageCommand.isEmpty() ? s.update() : s.copy(),
                                      QStringLiteral("#FF453A"), "updateDialogUpdate");
    if (!offer.force) {
        m_cancel = DialogStyle::addAction(card(), actions, s.cancel(), QStringLiteral("#FFFFFF"),
                                          "updateDialogCancel");
        connect(m_cancel, &QPushButton::clicked, this, &UpdateDialog::dismiss);
    }
    cardLayout()->addLayout(actions);

    for (QPushButton* b : {m_update, m_cancel}) {
        if (b && offer.handCursor) b->setCursor(Qt::PointingHandCursor);
    }
    connect(m_update, &QPushButton::clicked, this, [this] {
        if (!m_offer.packageCommand.isEmpty()) {
            Platform::clipboard().setText(m_offer.packageCommand);
            Feedback::instance().snack(S().copy_successfully());
            finish();
            return;
        }
        // The opener returns once the browser has been asked (or has said it cannot be); only
        // then does the dialog go, so an address offered to copy shows in its place.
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

QString UpdateDialog::hint() const {
    return m_hint ? m_hint->text() : QString();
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
