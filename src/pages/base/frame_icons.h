#pragma once

#include <QList>

#include "widget/collapsible_sidebar/collapsible_item.h"

// The sidebar's entry icons. Every other icon comes from Icons (widget/icons.h).
namespace FrameIcons {

// The six sidebar icons in entry order: Home, Account, Renewal, Devices, Setting, About, as
// the build drew them (`prebuilt`) or drawn from the SVGs and the icon font when needed.
QList<CollapsibleIcon> sidebarIcons(bool prebuilt = true);

}  // namespace FrameIcons
