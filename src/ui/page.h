#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Navigator;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// Common frame of every page: a title bar (a back arrow at the leading edge while the page is
// pushed over another view, then the title) above a content area that the page fills.
// Texts are re-read on every language change.
class Page : public QWidget {
    Q_OBJECT
  public:
    using TitleSource = std::function<QString()>;

    // `title` is read again after every language change, e.g. [] { return S().Sign_in(); }.
    explicit Page(TitleSource title, QWidget* parent = nullptr);

    // Where the page puts its own widgets; it has a vertical layout with no margins.
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }

    // A borderless vertical scroll area filling the content, for pages taller than the window.
    QScrollArea* addScrollArea(const QString& objectName = QString());
    // `field` gets the keyboard the first time the page is shown.
    void focusOnFirstShow(QWidget* field) { m_firstFocus = field; }
    // Pops this page when it is the navigator's top; does nothing otherwise.
    void closeSelf();
    // The navigator that opens pages over this one.
    Navigator* navigator() const;

    QString titleText() const;
    QWidget* titleBar() const { return m_titleBar; }
    QToolButton* backButton() const { return m_back; }

    void setBackVisible(bool visible);
    bool backVisible() const;

    // The route name the page was opened under; empty for pages that live in the home view.
    QString routePath() const { return m_routePath; }
    void setRoutePath(const QString& path) { m_routePath = path; }

  signals:
    // The back arrow was pressed; the navigator closes the page.
    void backRequested();
    // The page was popped and is about to be deleted.
    void closed();

  protected:
    // Re-reads every text of the page; overrides call the base first.
    virtual void retranslate();
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    TitleSource m_title;
    QString m_routePath;
    QWidget* m_titleBar = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_shadow = nullptr;
    QPointer<QWidget> m_firstFocus;
};
