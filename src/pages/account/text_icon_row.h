#pragma once

#include <QAbstractButton>
#include <QString>

// A full-width tappable row: its text at the leading edge and a set icon at the trailing edge
// ("Sign in" with its arrow, a notice header with its expand arrow). A checkable row turns the
// icon upside down while checked. Screen readers see a button named by the text.
class TextIconRow : public QAbstractButton {
    Q_OBJECT
  public:
    TextIconRow(const QString& iconName, int height, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString m_iconName;
    int m_height;
};
