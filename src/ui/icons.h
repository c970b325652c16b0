#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The program's own pictures, drawn from its SVGs and icon font.
namespace Icons {

// An SVG from the bundled assets rendered at each of `sizes` (and at twice that for dense
// screens); a null icon when the file is missing.
QIcon fromSvg(const QString& resourcePath, const QList<int>& sizes);

// The tray and window icon.
QIcon appIcon();

// Loads the "vantiro" icon font once; false when it is not in the bundle.
bool loadIconFont();
inline constexpr char32_t HOME_GLYPH = 0xE800;

// The password field's eye: open while the text is hidden, crossed out while it is shown.
QIcon eye(bool crossedOut);

}  // namespace Icons
