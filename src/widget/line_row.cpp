/*
 * Draws one server line as a checkable button: flag, name, type badge, signal sign and selection
 * mark. Painting works inwards from both edges, with x advancing past the flag and right
 * retreating past each item, and the name is cut to fit what remains. Clicks, including those made
 * with Return or Enter, leave through the button's clicked signal, while the arrow keys pass focus
 * on through the parent.
 */
#include "widget/line_row.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include "app/theme.h"
#include "l10n/s.h"
#include "widget/choice_button_accessible.h"
#include "widget/flag_view.h"
#include "widget/home_icons.h"

namespace {
constexpr int kPad = 16;
constexpr int kFlagGap = 8;
constexpr int kMarkDiameter = 20;
const QColor kGreenAccent(0x69, 0xF0, 0xAE);
const QColor kBlueAccent(0x44, 0x8A, 0xFF);
const QColor kRedAccent(0xFF, 0x52, 0x52);
const QColor kSignalGreen(0x4C, 0xAF, 0x50);
const QColor kCheckBlue(0x25, 0x70, 0xFC);
}  // namespace

LineRow::LineRow(const Line& line, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_line(line) {
    // Before anything that could make Qt build the default (check box) interface.
    exposeAsChoice(this);
    setAttribute(Qt::WA_Hover);  // repaints on entering and leaving
    setObjectName(QStringLiteral("lineRow"));
    setCheckable(true);
    setChecked(selected);
    setText(line.name.value_or(QString()));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString LineRow::badgeText(std::optional<qint64> type) {
    // A missing type matches neither test and gives an empty text, for which paintEvent draws no
    // badge and leaves the room to the name.
    if (type == 1) return S().d();
    if (type == 2 || type == 3) return S().e();
    return {};
}

QSize LineRow::sizeHint() const {
    return {350, kHeight};
}

void LineRow::changeEvent(QEvent* event) {
    // The badge is a catalogue text.
    if (event->type() == QEvent::LanguageChange) update();
    QAbstractButton::changeEvent(event);
}

void LineRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Goes through the normal button click, so the keyboard emits the same clicked signal
            // as the mouse.
            click();
            return;
        case Qt::Key_Down:
            // Qt hands this request up the parent chain, so an open LinePanel answers it with its
            // own cycle of refresh button and rows.
            focusNextChild();
            return;
        case Qt::Key_Up:
            focusPreviousChild();
            return;
        default:
            QAbstractButton::keyPressEvent(event);
    }
}

void LineRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme theme = customDarkTheme();
    if (underMouse() || isDown() || hasFocus())
        p.fillRect(rect(), QColor(255, 255, 255, isDown() ? 36 : 18));

    const int midY = height() / 2;
    int x = kPad;
    const QPixmap flag = FlagView::flagFor(m_line.country.value_or(QString()), devicePixelRatioF());
    if (!flag.isNull()) p.drawPixmap(QPoint(x, midY - FlagView::kSize.height() / 2), flag);
    // Advances even when there is no flag, so the names of all rows start at the same place.
    x += FlagView::kSize.width() + kFlagGap;

    // Right side, laid out from the end: mark, gap 5, signal, badge.
    int right = width() - kPad;
    const QRectF mark(right - kMarkDiameter, midY - kMarkDiameter / 2.0, kMarkDiameter,
                      kMarkDiameter);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(mark);
    const QRectF markIcon(mark.center() - QPointF(7, 7), QSizeF(14, 14));
    if (isChecked())
        HomeIcons::paint(p, HomeIcons::Kind::CheckCircle, markIcon, kCheckBlue);
    else
        HomeIcons::paint(p, HomeIcons::Kind::EmptyBox, markIcon, Qt::white);
    right = int(mark.left()) - 5;

    // A line with no online value is shown as offline.
    const bool online = m_line.online.value_or(false);
    const QRectF signal(right - 15, midY - 7.5, 15, 15);
    HomeIcons::paint(p, online ? HomeIcons::Kind::SignalFull : HomeIcons::Kind::SignalWeak, signal,
                     online ? kSignalGreen : kRedAccent);
    right = int(signal.left()) - 8;

    const QString badge = badgeText(m_line.type);
    if (!badge.isEmpty()) {
        const bool dedicated = m_line.type == 1;
        QFont f = theme.font({dedicated ? 12 : 11, QFont::DemiBold});
        const QFontMetrics fm(f);
        // Sized from the text, so the whole-word Korean badges get room like the one-letter ones.
        const int w = fm.horizontalAdvance(badge) + 12;
        const int h = fm.height() + 4;
        const QRectF pill(right - w, midY - h / 2.0, w, h);
        const QColor accent = dedicated ? kGreenAccent : kBlueAccent;
        p.setPen(QPen(accent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill, 4, 4);
        p.setFont(f);
        p.drawText(pill, Qt::AlignCenter, badge);
        right = int(pill.left()) - 8;
    }

    QFont nameFont = theme.font({14, QFont::Normal});
    p.setFont(nameFont);
    p.setPen(theme.text);
    // Never negative, even when the row is too narrow for its fixed items; the name is then elided
    // to a zero width.
    const QRect nameBox(x, 0, qMax(0, right - x), height());
    // The eliding measures with the same font the painter uses, otherwise the cut would not match
    // the drawn width.
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetrics(nameFont).elidedText(text(), Qt::ElideRight, nameBox.width()));
}
