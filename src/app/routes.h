#pragma once

#include <QList>
#include <QString>
#include <functional>

class Page;
class QWidget;

// One named route: the name screens push and the builder of a fresh page for it.
struct RouteItem {
    QString path;
    // Takes the view the page is opened from (unused by every page) and returns a new page.
    std::function<Page*(QWidget* context)> builder;
};

// The fixed route table, in order; built on first use.
const QList<RouteItem>& routes();

// The row named `path`, or nullptr.
const RouteItem* findRoute(const QString& path);
