/*
 * Offers a web address for copying when no browser could take it. install() registers show() with
 * the platform; show() looks for a window to lie over and opens a new dialog there, or only logs
 * when it finds none. The Copy button fills the clipboard, raises a snack and finishes the dialog,
 * while Close goes to the overlay's dismiss().
 */
#include "ui/no_browser_dialog.h"

#include <QApplication>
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

NoBrowserDialog::NoBrowserDialog(QWidget* anchor, const QUrl& url) : ModalOverlay(anchor) {
    setObjectName(QStringLiteral("noBrowserDialog"));
    const Theme theme = customDarkTheme();
    const S s;
    card()->setMinimumWidth(320);
    card()->setAccessibleName(s.no_browser_opened());

    QLabel* title = DialogStyle::addText(card(), cardLayout(), s.no_browser_opened(),
                                         theme.font(theme.textTheme.headline6), "noBrowserTitle");
    QLabel* text = DialogStyle::addText(card(), cardLayout(), s.open_address_yourself(),
                                        theme.font(theme.textTheme.subtitle1), "noBrowserText");
    // An alpha of 179 out of 255 is about 70 percent white, so the hint stands back behind the
    // title.
    text->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    // Percent-encoded form, so a space in the path reads %20; the label, its accessible name and
    // the clipboard all use this one string.
    const QString address = url.toString(QUrl::FullyEncoded);
    m_address = DialogStyle::addText(card(), cardLayout(), address,
                                     theme.font(theme.textTheme.subtitle1), "noBrowserAddress");
    // A long address breaks anywhere rather than widening the card past the window.
    m_address->setWordWrap(true);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags, because QLabel picks a focus policy of its own when those
    // change; this one lets Tab reach the address.
    m_address->setFocusPolicy(Qt::StrongFocus);
    m_address->setAccessibleName(address);
    for (QLabel* label : {title, text, m_address}) label->setMaximumWidth(DialogStyle::kTextWidth);

    QHBoxLayout* actions = DialogStyle::actionRow();
    m_copy = DialogStyle::addAction(card(), actions, s.copy(), QStringLiteral("#4AC6EA"),
                                    "noBrowserCopy");
    m_copy->setDefault(true);
    m_close = DialogStyle::addAction(card(), actions, s.close(), QStringLiteral("#FFFFFF"),
                                     "noBrowserClose");
    cardLayout()->addLayout(actions);
    for (QPushButton* b : {m_copy, m_close}) b->setCursor(Qt::PointingHandCursor);

    connect(m_copy, &QPushButton::clicked, this, [this, address] {
        Platform::clipboard().setText(address);
        Feedback::instance().snack(S().copy_successfully());
        finish();
    });
    connect(m_close, &QPushButton::clicked, this, &ModalOverlay::dismiss);
}

QString NoBrowserDialog::address() const {
    return m_address->text();
}

void NoBrowserDialog::show(const QUrl& url) {
    // The active window comes first, so the dialog appears where the user is working. Qt gives
    // null when none of the program's windows is active, and then the first navigator's window
    // serves.
    QWidget* anchor = QApplication::activeWindow();
    if (!anchor) anchor = Navigator::mainWindow();
    if (!anchor) {
        VLOG() << "no browser could be opened and there is no window to say so";
        return;
    }
    (new NoBrowserDialog(anchor, url))->open();
}

void NoBrowserDialog::install() {
    Platform::setBrowserMissingHandler(&NoBrowserDialog::show);
}
