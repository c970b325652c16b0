/*
 * Shows the current message in a bar laid over the parent widget. Feedback's snackChanged signal
 * leads to showMessage(), which hides the bar for an empty text and otherwise places and shows it.
 * No layout of the parent manages the bar, so an event filter watches the parent's resizes and
 * calls reposition().
 */
#include "ui/snack_bar_host.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "event/feedback.h"
#include "ui/theme.h"

namespace {
constexpr int kMargin = 24;
constexpr int kMaxWidth = 640;
constexpr int kMinWidth = 288;
}  // namespace

SnackBarHost::SnackBarHost(QWidget* parent) : QWidget(parent) {
    const Theme theme = customDarkTheme();
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    // A lighter surface than the page so the bar stands out on the dark background.
    setStyleSheet(QStringLiteral("#snackBar { background-color: #323232; border-radius: 4px; }"));

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("snackText"));
    m_label->setWordWrap(true);
    m_label->setFont(theme.font(theme.textTheme.bodyText2));
    // Markup characters in a message appear as typed.
    m_label->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(m_label);

    if (parent) parent->installEventFilter(this);
    connect(&Feedback::instance(), &Feedback::snackChanged, this, &SnackBarHost::showMessage);
    QWidget::setVisible(false);
    // Picks up a message raised before this bar existed, since the signal reports only later
    // changes.
    showMessage(Feedback::instance().currentSnack());
}

QString SnackBarHost::text() const {
    return m_label->text();
}

void SnackBarHost::showMessage(const QString& text) {
    m_label->setText(text);
    setAccessibleName(text);
    if (text.isEmpty()) {
        hide();
        return;
    }
    // Resizes are ignored while the bar is hidden, so its old place may be out of date.
    reposition();
    show();
    // Screen readers announce the message without moving focus to it.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void SnackBarHost::reposition() {
    QWidget* host = parentWidget();
    if (!host) return;
    const int available = qMax(0, host->width() - 2 * kMargin);
    // The 32 is the row's left and right margins of 16 each; 2 more px are slack.
    const int natural = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 32 + 2;
    // In a parent 400 px wide, 352 are available: a natural width of 134 is raised to 288, and one
    // of 900 is held to 640 and then cut to 352.
    const int w = qMin(available, qBound(kMinWidth, natural, kMaxWidth));
    // Wrapped text grows taller as the bar narrows, so the height is asked for the chosen width.
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((host->width() - w) / 2, host->height() - kMargin - h, w, h);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) reposition();
    return QWidget::eventFilter(watched, event);
}
