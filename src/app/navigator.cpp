/*
 * Keeps a list of guarded page pointers in step with a stacked widget: push() builds a page
 * through the route table, and pop() removes the newest one and uncovers what lies beneath. The
 * home view sits at index 0 and is not counted among the pages. Both lean on top(), which skips
 * pages already destroyed.
 */
#include "app/navigator.h"

#include <QStackedWidget>

#include "app/page.h"
#include "app/routes.h"

Navigator::Navigator(QStackedWidget* stack, QObject* parent) : QObject(parent), m_stack(stack) {
    qRegisterMetaType<Page*>();
}

void Navigator::setHome(QWidget* home) {
    if (m_home == home) return;
    if (m_home) {
        m_stack->removeWidget(m_home);
        m_home->deleteLater();
    }
    m_home = home;
    if (!home) return;
    m_stack->insertWidget(0, home);
    if (m_pages.isEmpty()) m_stack->setCurrentWidget(home);
}

Page* Navigator::push(const QString& path) {
    const RouteItem* route = findRoute(path);
    if (!route) return nullptr;
    Page* page = route->builder(current());
    if (!page) return nullptr;
    page->setRoutePath(path);
    page->setBackVisible(true);
    connect(page, &Page::backRequested, this, [this, page] {
        if (top() == page) pop();
    });
    m_pages.append(page);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    emit pushed(page, path);
    return page;
}

bool Navigator::pop() {
    // A page destroyed elsewhere leaves a null entry; dropping these first means takeLast() yields
    // a live page.
    m_pages.removeAll(nullptr);
    if (m_pages.isEmpty()) return false;
    Page* page = m_pages.takeLast();
    m_stack->removeWidget(page);
    if (QWidget* below = current()) m_stack->setCurrentWidget(below);
    const QString path = page->routePath();
    emit page->closed();
    emit popped(page, path);
    // Deletion waits because the back arrow's own signal may still be on the call stack.
    page->deleteLater();
    return true;
}

void Navigator::popToHome() {
    while (pop()) {
    }
}

Page* Navigator::top() const {
    for (auto it = m_pages.crbegin(); it != m_pages.crend(); ++it) {
        if (*it) return *it;
    }
    return nullptr;
}

QWidget* Navigator::current() const {
    if (Page* page = top()) return page;
    return m_home;
}
