#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include "widget/collapsible_sidebar/collapsible_item.h"

// The pictures of the frame and the sign-in form, drawn from the program's own SVGs and icon font.
namespace FrameIcons {

// An SVG from the bundled assets rendered at each of `sizes` (and at twice that for dense
// screens); a null icon when the file is missing.
QIcon fromSvg(const QString& resourcePath, const QList<int>& sizes);

// The tray and window icon.
QIcon appIcon();

// The six sidebar icons in entry order: Home, Account, Renewal, Devices, Setting, About.
QList<CollapsibleIcon> sidebarIcons();

// Loads the "vantiro" icon font once; false when it is not in the bundle.
bool loadIconFont();
inline constexpr char32_t HOME_GLYPH = 0xE800;

// The password field's eye: open while the text is hidden, crossed out while it is shown.
QIcon eye(bool crossedOut);

}  // namespace FrameIcons
