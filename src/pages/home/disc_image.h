#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>

class QPainter;

// Filled discs drawn from a coverage image of their own instead of the raster engine's
// antialiased fill. Qt hands a translucent fill of 96 spans or more to its thread pool, and an
// antialiased disc a hundred pixels tall is that: in the first frame this started the pool's
// threads while the frame waited for them. As an image the discs are one blit on the painting
// thread, and the image is kept while they stay the same.
struct Disc {
    QPointF centre;  // logical pixels
    qreal radius;
    QColor color;
    bool operator==(const Disc&) const = default;
};

class DiscImage {
  public:
    // Draws the discs, first to last, with source-over; each pixel's coverage is the share of
    // the pixel inside the circle. (The engine draws a circle from straight chords, so its edge
    // pixels come out up to an eighth lighter.)
    void paint(QPainter& p, const QList<Disc>& discs);

    // The discs composed over transparency at `dpr`, and where its top-left pixel lies in logical
    // pixels (whole device pixels from the painter's origin).
    static QImage compose(const QList<Disc>& discs, qreal dpr, QPointF* topLeft);

  private:
    QList<Disc> m_discs;
    qreal m_dpr = 0;
    QImage m_image;
    QPointF m_topLeft;
};
