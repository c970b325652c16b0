#pragma once

#include <QWidget>

class HtmlFragmentView;
class QFrame;
class TextIconRow;

// One notice as an expandable tile: a header with the title that starts collapsed, and below
// it, while expanded, a box with the notice text as a safe HTML fragment.
class NoticeTile : public QWidget {
    Q_OBJECT
  public:
    NoticeTile(const QString& title, const QString& html, QWidget* parent = nullptr);

    bool expanded() const;
    void setExpanded(bool on);
    TextIconRow* header() const { return m_header; }
    HtmlFragmentView* body() const { return m_text; }

  private:
    TextIconRow* m_header = nullptr;
    QFrame* m_box = nullptr;
    HtmlFragmentView* m_text = nullptr;
};
