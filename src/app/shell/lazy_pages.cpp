#include "app/shell/lazy_pages.h"

#include <utility>

LazyPages::LazyPages(QList<Factory> factories, QWidget* parent)
    : QStackedWidget(parent), m_factories(std::move(factories)) {
    for (qsizetype i = 0; i < m_factories.size(); ++i) addWidget(new QWidget);
}

QWidget* LazyPages::page(int index) {
    if (index < 0 || index >= count()) return nullptr;
    if (const Factory make = std::exchange(m_factories[index], Factory())) {
        QWidget* standIn = widget(index);
        const bool shown = currentIndex() == index;
        insertWidget(index, make());
        // The made page takes over before the stand-in goes, so that no other page is shown
        // in between.
        if (shown) setCurrentIndex(index);
        removeWidget(standIn);
        delete standIn;
    }
    return widget(index);
}

void LazyPages::showPage(int index) {
    if (page(index)) setCurrentIndex(index);
}

void LazyPages::makeAll() {
    for (int i = 0; i < count(); ++i) page(i);
}
