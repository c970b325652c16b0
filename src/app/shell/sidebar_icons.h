#pragma once

#include <QList>

#include "widget/collapsible_sidebar/collapsible_item.h"

namespace SidebarIcons {

// The six sidebar icons in entry order: Home, Account, Renewal, Devices, Setting, About, as
// the build drew them (`prebuilt`) or drawn from the SVGs and the icon font when needed.
QList<CollapsibleIcon> all(bool prebuilt = true);

}  // namespace SidebarIcons
