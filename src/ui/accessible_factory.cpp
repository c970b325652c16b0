#include "ui/accessible_factory.h"

#include <QList>

void installAccessibleFactory(QAccessible::InterfaceFactory factory) {
    static QList<QAccessible::InterfaceFactory> installed;
    if (installed.contains(factory)) return;
    installed.append(factory);
    QAccessible::installFactory(factory);
}
