/*
 * Paints one list row into a given box. The constructor gathers the fonts, the text colour and the
 * width of the latency column, and paint() then works inwards from both ends: x moves past the
 * flag, right moves back past the mark, signal, latency column and badge, and the name gets what
 * is left. Positions are computed left to right throughout and mirrored by one helper at the
 * moment of drawing.
 */
#include "pages/home/line_row.h"

#include <QFontMetrics>
#include <QPainter>

#include "l10n/s.h"
#include "pages/home/flag_view.h"
#include "ui/home_icons.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {
constexpr int kPad = 16;
constexpr int kFlagGap = 8;
constexpr int kMarkDiameter = 20;
const QColor kGreenAccent(0x69, 0xF0, 0xAE);
const QColor kBlueAccent(0x44, 0x8A, 0xFF);
const QColor kRedAccent(0xFF, 0x52, 0x52);
const QColor kSignalGreen(0x4C, 0xAF, 0x50);
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kCheckBlue(0x25, 0x70, 0xFC);
}  // namespace

QString LineRow::badgeText(std::optional<qint64> type) {
    // An empty optional never equals a number, so a line without a type gets no badge.
    if (type == 1) return S().d();
    if (type == 2 || type == 3) return S().e();
    return {};
}

QString LineRow::latencyText(const Latency& latency) {
    if (latency.kind == Latency::Kind::NoAnswer) return S().no_answer();
    return S().latency_ms().arg(latency.ms);
}

QColor LineRow::latencyColor(const Latency& latency) {
    // 150 ms is still green, 151 to 300 amber, and 301 red. The kind is tested first, so the
    // number plays no part when there was no answer.
    if (latency.kind == Latency::Kind::NoAnswer || latency.ms > kFairMs) return kRedAccent;
    return latency.ms > kGoodMs ? kAmber : kSignalGreen;
}

LineRow::LineRow(Qt::LayoutDirection direction, qreal devicePixelRatio, bool latencyColumn)
    : m_direction(direction), m_dpr(devicePixelRatio) {
    const Theme theme = customDarkTheme();
    m_nameFont = theme.font({14, QFont::Normal});
    m_dedicatedFont = theme.font({12, QFont::DemiBold});
    m_enterpriseFont = theme.font({11, QFont::DemiBold});
    m_latencyFont = theme.font({12, QFont::Normal});
    m_text = theme.text;
    if (latencyColumn) {
        const QFontMetrics fm(m_latencyFont);
        // Takes the wider of the two sample texts, so the column is equally wide in every row. A
        // width of 0 means there is no column, which is what paint() tests.
        m_latencyWidth = qMax(fm.horizontalAdvance(S().latency_ms().arg(2999)),
                              fm.horizontalAdvance(S().no_answer()));
    }
}

void LineRow::paint(QPainter& p, const QRect& box, const Line& line, bool selected, Look look,
                    const std::optional<Latency>& latency) const {
    // The painter is shared with the caller, so its pen, brush, font and hints are put back at the
    // end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (look != Look::Rest) p.fillRect(box, QColor(255, 255, 255, look == Look::Pressed ? 36 : 18));

    // Laid out left to right inside `box`, then mirrored for right-to-left languages.
    const auto place = [&](const QRectF& r) {
        // QRect::right() is one less than the true edge, hence the + 1 below. In a box from 0 to
        // 350, an item from 16 to 36 lands at 314 to 334, again 16 from its edge.
        if (m_direction != Qt::RightToLeft) return r;
        return QRectF(box.left() + box.right() + 1 - r.right(), r.top(), r.width(), r.height());
    };
    const int midY = box.top() + box.height() / 2;
    int x = box.left() + kPad;
    const QPixmap flag = FlagView::flagFor(line.country.value_or(QString()), m_dpr);
    if (!flag.isNull()) {
        const QRectF at =
            place(QRectF(QPointF(x, midY - FlagView::kSize.height() / 2), QSizeF(FlagView::kSize)));
        p.drawPixmap(at.topLeft(), flag);
    }
    // The flag's room is kept even when there is no picture, so names start at the same x in every
    // row.
    x += FlagView::kSize.width() + kFlagGap;

    // Trailing side, laid out from the end: mark, gap 5, signal, badge.
    int right = box.right() + 1 - kPad;
    const QRectF mark = place(
        QRectF(right - kMarkDiameter, midY - kMarkDiameter / 2.0, kMarkDiameter, kMarkDiameter));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(mark);
    const QRectF markIcon(mark.center() - QPointF(7, 7), QSizeF(14, 14));
    if (selected)
        Icons::paint(p, Icons::Home::CheckCircle, markIcon, kCheckBlue);
    else
        Icons::paint(p, Icons::Home::EmptyBox, markIcon, Qt::white);
    // Traced for a box ending at 350: right starts at 334, is 309 after the mark, the signal fills
    // 294 to 309, and the next item ends at 286.
    right = right - kMarkDiameter - 5;

    // A line whose state is not given is drawn as offline.
    const bool online = line.online.value_or(false);
    Icons::paint(p, online ? Icons::Home::SignalFull : Icons::Home::SignalWeak,
                 place(QRectF(right - 15, midY - 7.5, 15, 15)), online ? kSignalGreen : kRedAccent);
    right = right - 15 - 8;

    if (m_latencyWidth > 0) {
        if (latency) {
            p.setFont(m_latencyFont);
            p.setPen(latencyColor(*latency));
            // Figures line up at the side of the bars.
            const Qt::Alignment end =
                m_direction == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight;
            // AlignAbsolute stops Qt from swapping left and right by the painter's own layout
            // direction; the mirroring has already been done here.
            p.drawText(
                place(QRectF(right - m_latencyWidth, box.top(), m_latencyWidth, box.height())),
                Qt::AlignVCenter | Qt::AlignAbsolute | end, latencyText(*latency));
        }
        // The room is taken even without a figure, so the badge and name stay put when one
        // arrives.
        right = right - m_latencyWidth - 8;
    }

    const QString badge = badgeText(line.type);
    if (!badge.isEmpty()) {
        const bool dedicated = line.type == 1;
        const QFont& f = dedicated ? m_dedicatedFont : m_enterpriseFont;
        const QFontMetrics fm(f);
        // Sized from the text, so the whole-word Korean badges get room like the one-letter ones.
        const int w = fm.horizontalAdvance(badge) + 12;
        const int h = fm.height() + 4;
        const QRectF pill = place(QRectF(right - w, midY - h / 2.0, w, h));
        const QColor accent = dedicated ? kGreenAccent : kBlueAccent;
        p.setPen(QPen(accent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill, 4, 4);
        p.setFont(f);
        p.drawText(pill, Qt::AlignCenter, badge);
        // The name gains this room in rows without a badge, as right moves only when one was
        // drawn.
        right = right - w - 8;
    }

    p.setFont(m_nameFont);
    p.setPen(m_text);
    // In a very narrow box the two sides can meet or cross; the name then gets zero width, not a
    // negative one.
    const QRectF nameBox = place(QRectF(x, box.top(), qMax(0, right - x), box.height()));
    const Qt::Alignment side = m_direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    p.drawText(
        nameBox, Qt::AlignVCenter | Qt::AlignAbsolute | side,
        QFontMetrics(m_nameFont)
            .elidedText(line.name.value_or(QString()), Qt::ElideRight, int(nameBox.width())));
    p.restore();
}
