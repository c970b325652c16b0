#include "pages/home/disc_image.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Coverage of one pixel by a circle: whole inside, none outside, and where the edge crosses the
// pixel the share of a grid of 4 x 4 points inside, close to the area the raster engine gives.
inline float coverage(float dx, float dy, float r2, float inner2, float outer2) {
    const float d2 = dx * dx + dy * dy;
    if (d2 <= inner2) return 1.0f;
    if (d2 >= outer2) return 0.0f;
    constexpr int kGrid = 4;
    int inside = 0;
    for (int j = 0; j < kGrid; ++j) {
        const float sy = dy + (float(j) + 0.5f) / kGrid - 0.5f;
        for (int i = 0; i < kGrid; ++i) {
            const float sx = dx + (float(i) + 0.5f) / kGrid - 0.5f;
            inside += sx * sx + sy * sy <= r2;
        }
    }
    return float(inside) / (kGrid * kGrid);
}

// One disc in image pixels, with its colour premultiplied.
struct Circle {
    float cx, cy, r2, inner2, outer2;
    float a, red, green, blue;
};

}  // namespace

QImage DiscImage::compose(const QList<Disc>& discs, qreal dpr, QPointF* topLeft) {
    if (discs.isEmpty()) return {};
    qreal left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const Disc& d : discs) {
        left = std::min(left, (d.centre.x() - d.radius) * dpr);
        top = std::min(top, (d.centre.y() - d.radius) * dpr);
        right = std::max(right, (d.centre.x() + d.radius) * dpr);
        bottom = std::max(bottom, (d.centre.y() + d.radius) * dpr);
    }
    const int x0 = int(std::floor(left)) - 1, y0 = int(std::floor(top)) - 1;
    const int w = int(std::ceil(right)) + 1 - x0, h = int(std::ceil(bottom)) + 1 - y0;

    std::vector<Circle> circles;
    for (const Disc& d : discs) {
        const float r = float(d.radius * dpr);
        // A pixel's corners lie within half its diagonal of its centre.
        const float inner = std::max(0.0f, r - 0.7072f), outer = r + 0.7072f;
        const float a = float(d.color.alphaF());
        circles.push_back({float(d.centre.x() * dpr) - float(x0),
                           float(d.centre.y() * dpr) - float(y0), r * r, inner * inner,
                           outer * outer, a, float(d.color.redF()) * a, float(d.color.greenF()) * a,
                           float(d.color.blueF()) * a});
    }

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto byte = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // Per row and disc: the pixels it touches, and those it covers whole.
    struct Reach {
        int from, to, wholeFrom, wholeTo;
    };
    std::vector<Reach> reach(circles.size());
    for (int y = 0; y < h; ++y) {
        const float py = float(y) + 0.5f;
        int rowFrom = w, rowTo = 0;
        for (size_t i = 0; i < circles.size(); ++i) {
            const Circle& c = circles[i];
            const float dy = py - c.cy;
            const float out = c.outer2 - dy * dy, in = c.inner2 - dy * dy;
            Reach& r = reach[i];
            r = {0, 0, 0, 0};
            if (out <= 0) continue;
            const float half = std::sqrt(out);
            r.from = std::max(0, int(std::floor(c.cx - half - 0.5f)));
            r.to = std::min(w, int(std::ceil(c.cx + half + 0.5f)));
            if (in > 0) {
                // Pixels whose centres lie within the inner radius are covered whole.
                const float whole = std::sqrt(in);
                r.wholeFrom = int(std::ceil(c.cx - whole - 0.5f));
                r.wholeTo = int(std::floor(c.cx + whole - 0.5f)) + 1;
            }
            rowFrom = std::min(rowFrom, r.from);
            rowTo = std::max(rowTo, r.to);
        }
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Premultiplied, composed source-over in the order given; `edge` false takes every disc
        // that reaches x as whole.
        const auto pixel = [&](int x, bool edge) {
            const float pxc = float(x) + 0.5f;
            float red = 0, green = 0, blue = 0, alpha = 0;
            for (size_t i = 0; i < circles.size(); ++i) {
                const Reach& r = reach[i];
                if (x < r.from || x >= r.to) continue;
                const Circle& c = circles[i];
                const float k = !edge || (x >= r.wholeFrom && x < r.wholeTo)
                                    ? 1.0f
                                    : coverage(pxc - c.cx, py - c.cy, c.r2, c.inner2, c.outer2);
                if (k <= 0.0f) continue;
                const float keep = 1.0f - c.a * k;
                red = c.red * k + red * keep;
                green = c.green * k + green * keep;
                blue = c.blue * k + blue * keep;
                alpha = c.a * k + alpha * keep;
            }
            return qRgba(byte(red), byte(green), byte(blue), byte(alpha));
        };
        // Between these cuts every disc is either away, whole or at its edge all along, so a
        // stretch with no edge in it is one colour.
        std::vector<int> cuts{rowFrom, rowTo};
        for (Reach& r : reach) {
            if (r.from >= r.to) continue;
            r.wholeFrom = std::clamp(r.wholeFrom, r.from, r.to);
            r.wholeTo = std::clamp(r.wholeTo, r.wholeFrom, r.to);
            cuts.insert(cuts.end(), {r.from, r.to, r.wholeFrom, r.wholeTo});
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            const int from = cuts[k], to = cuts[k + 1];
            if (from < rowFrom || to > rowTo) continue;
            const bool edge = std::any_of(reach.begin(), reach.end(), [from](const Reach& r) {
                return from >= r.from && from < r.to && !(from >= r.wholeFrom && from < r.wholeTo);
            });
            if (edge) {
                for (int x = from; x < to; ++x) line[x] = pixel(x, true);
            } else {
                std::fill(line + from, line + to, pixel(from, false));
            }
        }
    }
    image.setDevicePixelRatio(dpr);
    if (topLeft) *topLeft = QPointF(x0 / dpr, y0 / dpr);
    return image;
}

void DiscImage::paint(QPainter& p, const QList<Disc>& discs) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Only where the image lands on whole device pixels; anything else the engine draws.
    if (p.worldTransform().type() > QTransform::TxTranslate ||
        std::abs(dpr - std::round(dpr)) > 1e-6) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (const Disc& d : discs) {
            p.setBrush(d.color);
            p.drawEllipse(d.centre, d.radius, d.radius);
        }
        p.restore();
        return;
    }
    if (m_image.isNull() || discs != m_discs || dpr != m_dpr) {
        m_discs = discs;
        m_dpr = dpr;
        m_image = compose(discs, dpr, &m_topLeft);
    }
    p.drawImage(m_topLeft, m_image);
}
