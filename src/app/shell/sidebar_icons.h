#pragma once

#include <QList>

#include "widget/collapsible_sidebar/collapsible_item.h"

namespace SidebarIcons {

// The six sidebar icons in entry order: Home, Account, Renewal, Devices, Setting, About.
QList<CollapsibleIcon> all();

}  // namespace SidebarIcons
