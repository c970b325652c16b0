#pragma once

#include <QAbstractButton>
#include <QList>

#include "http/model/payload_records.h"
#include "ui/modal_overlay.h"

class QLabel;
class QPushButton;
class QScrollArea;

// One payment method: its icon (when one arrives) at the leading edge and its name.
class PaymentMethodRow : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kIconSize = 32;

    PaymentMethodRow(const PaymentMethod& method, QWidget* parent);

    const PaymentMethod& method() const { return m_method; }
    // The icon's SVG as it arrived; empty while there is none.
    bool hasIcon() const { return !m_svg.isEmpty(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    PaymentMethod m_method;
    QByteArray m_svg;
    QPixmap m_icon;
};

// "Select payment method": the methods between two dividers, in a list no taller than 40 % of
// the window that scrolls beyond, and "Cancel". Choosing a method does not close the dialog:
// the order's answer decides that.
class PaymentMethodDialog : public ModalOverlay {
    Q_OBJECT
  public:
    PaymentMethodDialog(QWidget* anchor, const QList<PaymentMethod>& methods);

    QString title() const;
    const QList<PaymentMethodRow*>& rows() const { return m_rows; }
    QScrollArea* list() const { return m_list; }
    QPushButton* cancelButton() const { return m_cancel; }

  signals:
    void chosen(const PaymentMethod& method);

  private:
    void fitList();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* m_title = nullptr;
    QScrollArea* m_list = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<PaymentMethodRow*> m_rows;
};
