#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class Page;
class QStackedWidget;
class QWidget;

// Opens pages by route name over the home view and closes them again. Only the top of the
// stack is visible; the views below keep their state.
class Navigator : public QObject {
    Q_OBJECT
  public:
    // Builds a fresh page for a route name, or nullptr when the name has none; the argument
    // is the view the page is opened from.
    using Builder = std::function<Page*(const QString& path, QWidget* context)>;

    Navigator(QStackedWidget* stack, Builder builder, QObject* parent = nullptr);
    ~Navigator() override;

    // The navigator of the root view that holds `widget`; the program's first navigator when
    // `widget` is in none (a view shown on its own).
    static Navigator* of(const QWidget* widget);
    // The window that the program's first navigator shows its pages in, or nullptr.
    static QWidget* mainWindow();

    // Replaces the view at the bottom of the stack.
    void setHome(QWidget* home);
    QWidget* home() const { return m_home; }

    // Builds a fresh page for `path` and shows it on top; nullptr for a name with no route.
    Page* push(const QString& path);
    // Closes the top page (it is deleted later) and shows the view below. False when only the
    // home view is left.
    bool pop();
    // Pops pages until only the home view is left.
    void popToHome();

    // Number of pages above the home view.
    int depth() const { return m_pages.size(); }
    // The top page, or nullptr when the home view is on top.
    Page* top() const;
    // Whatever is visible: the top page or the home view.
    QWidget* current() const;

  signals:
    void pushed(Page* page, const QString& path);
    // Emitted after the view below is visible again; `page` is still alive until control
    // returns to the event loop.
    void popped(Page* page, const QString& path);

  private:
    QStackedWidget* m_stack;
    Builder m_builder;
    QPointer<QWidget> m_home;
    QList<QPointer<Page>> m_pages;
};
