#pragma once

#include <QList>
#include <QStackedWidget>
#include <functional>

// A stack of pages, each made by its factory the first time it is needed (shown or asked for)
// or when makeAll() is called, whichever comes first. A blank stand-in holds the place of a
// page not made yet, so the pages keep their indices.
class LazyPages : public QStackedWidget {
    Q_OBJECT
  public:
    using Factory = std::function<QWidget*()>;

    explicit LazyPages(QList<Factory> factories, QWidget* parent = nullptr);

    // The page at `index`, made now if it was not yet; nullptr outside the stack.
    QWidget* page(int index);
    // Makes the page at `index` if need be and shows it.
    void showPage(int index);
    // Makes, in order, every page not made yet.
    void makeAll();

  private:
    QList<Factory> m_factories;  // each one emptied once its page is made
};
