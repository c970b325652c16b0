#pragma once

#include <QAbstractButton>
#include <QList>

#include "ui/page.h"

class AboutState;
class QLabel;
class QToolButton;

// A row of the About list: the label on the left and an arrow button on the right; a click on
// either does the same.
class AboutRow : public QAbstractButton {
    Q_OBJECT
  public:
    explicit AboutRow(QWidget* parent);

    QToolButton* arrow() const { return m_arrow; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QToolButton* m_arrow = nullptr;
};

// The About screen: logo, name, version, the terms and privacy pages and the update check.
class About : public Page {
    Q_OBJECT
  public:
    enum Row { TermsRow, PrivacyRow, UpdateRow };

    explicit About(QWidget* parent = nullptr);

    AboutState* state() const { return m_state; }
    AboutRow* row(Row which) const { return m_rows.at(which); }
    QString versionText() const;
    QLabel* logo() const { return m_logo; }

  protected:
    void retranslate() override;

  private:
    void redraw();

    AboutState* m_state = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QList<AboutRow*> m_rows;
};
