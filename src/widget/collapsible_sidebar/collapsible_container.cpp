#include "widget/collapsible_sidebar/collapsible_container.h"

#include <qdrawutil.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "widget/collapsible_sidebar/collapsible_style.h"

using namespace collapsible;

namespace {

// Gaussian spread of a blur radius, as design tools define it.
constexpr qreal kSigma = kShadowBlur * 0.57735 + 0.5;
const int kExtent = int(std::ceil(3 * kSigma));

// A nine-slice tile of the blurred rounded rectangle: drawn stretched, so a width change on
// every animation tick costs no blur.
QPixmap shadowTile() {
    const int corner = kExtent + int(kPanelRadius);
    const int side = 2 * corner + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const QRectF rect(kExtent, kExtent, side - 2 * kExtent, side - 2 * kExtent);
    const qreal r = kPanelRadius;
    const int red = kShadowColor.red(), green = kShadowColor.green(), blue = kShadowColor.blue();
    const int alpha = kShadowColor.alpha();
    // The tile is symmetric about its centre pixel: each value is worked out once, for the
    // top-left quarter, and written to its four mirror images.
    for (int y = 0; y <= corner; ++y) {
        auto* top = reinterpret_cast<QRgb*>(image.scanLine(y));
        auto* bottom = reinterpret_cast<QRgb*>(image.scanLine(side - 1 - y));
        for (int x = 0; x <= corner; ++x) {
            // Signed distance to the rounded rectangle, then the blurred edge profile.
            const qreal px = x + 0.5 - rect.center().x(), py = y + 0.5 - rect.center().y();
            const qreal qx = std::abs(px) - (rect.width() / 2 - r);
            const qreal qy = std::abs(py) - (rect.height() / 2 - r);
            const qreal outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
            const qreal distance = outside + std::min(std::max(qx, qy), 0.0) - r;
            const qreal coverage = 0.5 * std::erfc(distance / (kSigma * M_SQRT2));
            const int a = qBound(0, int(std::lround(coverage * alpha)), 255);
            const QRgb pixel = qPremultiply(qRgba(red, green, blue, a));
            top[x] = top[side - 1 - x] = bottom[x] = bottom[side - 1 - x] = pixel;
        }
    }
    return QPixmap::fromImage(image);
}

class PanelShadow : public QWidget {
  public:
    explicit PanelShadow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        static const QPixmap tile = shadowTile();
        const int corner = kExtent + int(kPanelRadius);
        const QMargins margins(corner, corner, corner, corner);
        QPainter painter(this);
        qDrawBorderPixmap(&painter, rect(), margins, tile, tile.rect(), margins,
                          QTileRules(Qt::StretchTile));
    }
};

}  // namespace

CollapsibleContainer::CollapsibleContainer(QWidget* parent)
    : QWidget(parent), shadow_(new PanelShadow(parent)) {
    shadow_->stackUnder(this);
}

CollapsibleContainer::~CollapsibleContainer() {
    delete shadow_;
}

void CollapsibleContainer::setPanelGeometry(const QPointF& topLeft, qreal width, qreal height) {
    const QRectF panel(topLeft, QSizeF(std::max<qreal>(width, 0), std::max<qreal>(height, 0)));
    if (panel == panel_) return;
    const bool resized = panel.size() != panel_.size();
    panel_ = panel;
    const QRect outer = panel.toAlignedRect();
    setGeometry(outer);
    shadow_->setGeometry(outer.adjusted(-kExtent, -kExtent, kExtent, kExtent));
    shadow_->stackUnder(this);
    if (resized) update();
}

void CollapsibleContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPanelColor);
    const QPointF origin = panel_.topLeft() - QPointF(pos());
    painter.drawRoundedRect(QRectF(origin, panel_.size()), kPanelRadius, kPanelRadius);
}
