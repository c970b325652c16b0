/*
 * Builds a modal list of options and reports the value of the one clicked. ChoiceDialog turns each
 * entry of the given choices into a ChoiceOption, which paints its own label and optional radio
 * mark. Clicks do not move the mark: it is set once from the stored value, and a click finishes
 * the dialog and then emits chosen.
 */
#include "pages/setting/choice_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/choice_button_accessible.h"
#include "ui/interaction_fill.h"
#include "ui/theme.h"

namespace {

constexpr int kOptionHeight = 48;
constexpr int kMarkSize = 20;

}  // namespace

ChoiceOption::ChoiceOption(const SettingState::Option& option, bool radioMark, bool marked,
                           QWidget* parent)
    : QAbstractButton(parent), m_value(option.value), m_radioMark(radioMark) {
    // Before anything that could make Qt build the default (check box) interface.
    if (radioMark) exposeAsChoice(this);
    setAttribute(Qt::WA_Hover);  // repaints on entering and leaving
    const Theme theme = customDarkTheme();
    setObjectName(QStringLiteral("choiceOption"));
    setText(option.label);
    setFont(theme.font(theme.textTheme.subtitle1));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Checkable so that screen readers hear which option is the stored one.
    setCheckable(radioMark);
    // Without radio marks an option is never checked, even when its value is the stored one.
    setChecked(radioMark && marked);
    setAutoExclusive(false);
}

QSize ChoiceOption::sizeHint() const {
    const int markWidth = m_radioMark ? kMarkSize + 16 : 0;
    // These widths mirror the offsets in paintEvent, so change both together. A 100 px label needs
    // 24 + 36 + 100 + 24 = 184 with a radio mark and 148 without.
    return {24 + markWidth + fontMetrics().horizontalAdvance(text()) + 24, kOptionHeight};
}

void ChoiceOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), interactionFill(*this));
    int x = 24;
    if (m_radioMark) {
        // The ring is inset by 2 px so that its 2 px pen stays inside the 20 px mark. In a 48 px
        // row it starts at y = 14 + 2 = 16 and measures 16 x 16; the dot, inset by 3.5 on each
        // side, is 9 x 9.
        const QRectF ring(x + 2, (height() - kMarkSize) / 2.0 + 2, kMarkSize - 4, kMarkSize - 4);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(ring.adjusted(3.5, 3.5, -3.5, -3.5));
        }
        x += kMarkSize + 16;
    }
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void ChoiceOption::keyPressEvent(QKeyEvent* event) {
    // Return and Enter choose at once on the key press; other keys, Space among them, go to the
    // base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

ChoiceDialog::ChoiceDialog(QWidget* anchor, const SettingState::Choices& choices)
    : ModalOverlay(anchor) {
    setObjectName(QStringLiteral("choiceDialog"));
    const Theme theme = customDarkTheme();
    card()->setMinimumWidth(280);
    card()->setAccessibleName(choices.title);

    m_title = new QLabel(choices.title, card());
    m_title->setObjectName(QStringLiteral("choiceDialogTitle"));
    m_title->setFont(theme.font(theme.textTheme.headline6));
    m_title->setContentsMargins(24, 0, 24, 12);
    cardLayout()->addWidget(m_title);

    for (const SettingState::Option& option : choices.options) {
        // When no value is stored, no option is marked.
        const bool marked = choices.selected && *choices.selected == option.value;
        auto* button = new ChoiceOption(option, choices.radioMarks, marked, card());
        // Copied because the handler runs long after the loop, when the caller's choices may no
        // longer exist.
        const int value = option.value;
        // The option closes the dialog before the choice is applied: a language change then
        // re-reads texts only of widgets that stay.
        connect(button, &QAbstractButton::clicked, this, [this, value] {
            // The signal is emitted after this call, so finish must leave the dialog alive until
            // the handler returns.
            finish();
            emit chosen(value);
        });
        cardLayout()->addWidget(button);
        m_options << button;
    }
}

QString ChoiceDialog::title() const {
    return m_title->text();
}
