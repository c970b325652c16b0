/*
 * Draws a pill-shaped button with an icon at each end and the text centred between them.
 * sizeHint() and paintEvent() rely on the same font and the same insets, so a change to one must
 * be matched in the other, or short names start to elide. For right to left the icons swap ends.
 */
#include "pages/home/line_selector.h"

#include <QPainter>

#include "ui/home_icons.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {
constexpr int kIcon = 18;
constexpr int kGap = 8;
constexpr int kPadX = 14;
constexpr int kHeight = 40;
constexpr int kMaxTextWidth = 320;

QFont selectorFont() {
    const Theme theme = customDarkTheme();
    return theme.font(theme.textTheme.subtitle1);
}
}  // namespace

LineSelector::LineSelector(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);  // repaints on entering and leaving
    setObjectName(QStringLiteral("lineSelector"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LineSelector::setLineText(const QString& text) {
    setText(text);
    setAccessibleName(text);
    // The size policy is fixed, so the layout must be told to ask for the new sizeHint().
    updateGeometry();
    update();
}

QSize LineSelector::sizeHint() const {
    // A little slack: rounded advances can come out a pixel short, and then a short name elides.
    const int textWidth =
        qMin(kMaxTextWidth, QFontMetrics(selectorFont()).horizontalAdvance(text()) + 4);
    // Text 100 wide gives 28 + 52 + 104 = 184, and paintEvent() takes 40 off each side, leaving
    // the same 104 for the text. The widest hint is 400.
    return {2 * kPadX + 2 * (kIcon + kGap) + textWidth, kHeight};
}

void LineSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme theme = customDarkTheme();
    if (underMouse() || hasFocus() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isDown() ? 40 : 22));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int y = (height() - kIcon) / 2;
    const QRect lead(rtl ? width() - kPadX - kIcon : kPadX, y, kIcon, kIcon);
    const QRect trail(rtl ? kPadX : width() - kPadX - kIcon, y, kIcon, kIcon);
    Icons::paint(p, Icons::Home::Pin, lead, theme.icon);
    p.save();
    // Mirroring around the arrow's own centre turns it without moving it; the restore below keeps
    // the text from being mirrored too.
    if (rtl) {
        // The forward arrow points toward the end side.
        p.translate(trail.center());
        p.scale(-1, 1);
        p.translate(-trail.center());
    }
    Icons::paint(p, Icons::Home::ArrowForward, trail, theme.icon);
    p.restore();

    const QFont f = selectorFont();
    p.setFont(f);
    p.setPen(theme.text);
    const QRect box(kPadX + kIcon + kGap, 0, width() - 2 * (kPadX + kIcon + kGap), height());
    p.drawText(box, Qt::AlignCenter,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, box.width()));
}
