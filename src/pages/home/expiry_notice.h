#pragma once

#include <QWidget>
#include <optional>

#include "pages/home/home_state.h"

class QLabel;
class QPushButton;

// The home screen's notice of the subscription's end: that it ends soon (with the date) or
// that it has ended, and a "Renewal" button that asks for the renewal page.
class ExpiryNotice : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxWidth = 560;

    explicit ExpiryNotice(QWidget* parent = nullptr);

    // Shows what `expiry` says; nothing for Expiry::None.
    void setExpiry(HomeState::Expiry expiry, std::optional<qint64> expiredAt);
    HomeState::Expiry expiry() const { return m_expiry; }
    // The notice's text in the current language: the end as local date and time.
    static QString text(HomeState::Expiry expiry, std::optional<qint64> expiredAt);

    // On one line when the text fits in kMaxWidth, else kMaxWidth wide and wrapped.
    QSize sizeHint() const override;

    QLabel* label() const { return m_label; }
    QPushButton* renewalButton() const { return m_renewal; }

  signals:
    void renewalRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();

    QLabel* m_label = nullptr;
    QPushButton* m_renewal = nullptr;
    HomeState::Expiry m_expiry = HomeState::Expiry::None;
    std::optional<qint64> m_expiredAt;
};
