#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

// The rounded black panel of the sidebar. Its glow is painted by a sibling placed just below
// it, so the glow can spill over the page without the spill catching the page's clicks.
class CollapsibleContainer : public QWidget {
    Q_OBJECT
  public:
    explicit CollapsibleContainer(QWidget* parent);
    ~CollapsibleContainer() override;

    // The panel's exact width; the widget itself is as wide as the next whole pixel.
    void setPanelGeometry(const QPointF& topLeft, qreal width, qreal height);
    qreal panelWidth() const { return panel_.width(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRectF panel_;
    QPointer<QWidget> shadow_;
};
