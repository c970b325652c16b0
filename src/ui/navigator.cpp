/*
 * Keeps a list of pages in step with a QStackedWidget. A push has the builder make a page, appends
 * it and shows it; a pop takes the last one off, shows what current() then gives and emits the
 * signals. Pages are held by QPointer, so one deleted elsewhere leaves a null entry that top()
 * skips and pop() clears out.
 */
#include "ui/navigator.h"

#include <QStackedWidget>

#include "ui/page.h"

namespace {
Navigator* g_first = nullptr;
}

Navigator::Navigator(QStackedWidget* stack, Builder builder, QObject* parent)
    : QObject(parent), m_stack(stack), m_builder(std::move(builder)) {
    qRegisterMetaType<Page*>();
    if (!g_first) g_first = this;
}

Navigator::~Navigator() {
    if (g_first == this) g_first = nullptr;
}

Navigator* Navigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* nav = w->findChild<Navigator*>(QString(), Qt::FindDirectChildrenOnly)) return nav;
    }
    return g_first;
}

QWidget* Navigator::mainWindow() {
    return g_first ? g_first->m_stack->window() : nullptr;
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
    // With pages open the new home only slips in beneath them at index 0, and the visible page
    // stays.
    if (m_pages.isEmpty()) m_stack->setCurrentWidget(home);
}

Page* Navigator::push(const QString& path) {
    Page* page = m_builder ? m_builder(path, current()) : nullptr;
    if (!page) return nullptr;
    page->setRoutePath(path);
    page->setBackVisible(true);
    connect(page, &Page::backRequested, this, [this, page] {
        // A request from a page that is no longer on top pops nothing.
        if (top() == page) pop();
    });
    m_pages.append(page);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    emit pushed(page, path);
    return page;
}

bool Navigator::pop() {
    m_pages.removeAll(nullptr);
    if (m_pages.isEmpty()) return false;
    Page* page = m_pages.takeLast();
    m_stack->removeWidget(page);
    if (QWidget* below = current()) m_stack->setCurrentWidget(below);
    const QString path = page->routePath();
    emit page->closed();
    emit popped(page, path);
    // A pop can start in the page's own back button, so the page must outlive this call.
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
