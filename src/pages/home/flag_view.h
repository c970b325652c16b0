#pragma once

#include <QPixmap>
#include <QWidget>

// A national flag by two-letter country code, 20 x 15. Draws nothing for a code without a
// flag picture.
class FlagView : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize kSize{20, 15};

    explicit FlagView(QWidget* parent = nullptr);

    void setCountry(const QString& code);
    QString country() const { return m_code; }
    bool hasFlag() const { return !flagFor(m_code).isNull(); }

    // The bundled flag for `code` (any case) drawn at kSize for a screen of the given pixel
    // ratio, or a null pixmap when there is none.
    static QPixmap flagFor(const QString& code, qreal devicePixelRatio = 1.0);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_code;
};
