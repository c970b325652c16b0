#pragma once

#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <functional>

// An icon drawn when it is first asked for, at the pixel size asked for, then kept: drawing
// every size and pixel ratio up front was a good part of start-up for icons that mostly show at
// one size, and some never show at all.
class PaintedIconEngine : public QIconEngine {
  public:
    // Draws the picture into a transparent square of `pixels` device pixels.
    using Paint = std::function<void(QPainter& p, const QSize& pixels)>;

    static QIcon icon(Paint paint, QList<QSize> sizes = {});

    PaintedIconEngine(Paint paint, QList<QSize> sizes);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override { return QStringLiteral("PaintedIconEngine"); }

  private:
    Paint m_paint;
    QList<QSize> m_sizes;
    QHash<quint64, QPixmap> m_cache;
};
