#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

#include "ui/home_icons.h"
#include "ui/line_icons.h"

class QByteArray;
class QPainter;
class QRectF;

// The one entry point for icons: every icon a screen shows is obtained here, and how each is
// drawn stays behind it (the bundled sets tinted, line icons painted by code and kept per size,
// the program's own SVGs, the icon font). The sidebar's list is the frame's own
// (SidebarIcons::all), drawn from fromSvg and the icon font.
namespace Icons {

// From the bundled icon sets (assets/images/icons), tinted: `name` is the file without ".svg",
// e.g. "material/refresh" or "mdi/apple". A null icon or pixmap when the file is missing.
QIcon icon(const QString& name, const QColor& color, int size);
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal dpr = 1.0);

// The home screen's line icons, on a 24 x 24 grid, in any colour.
using Home = HomeIcons::Kind;
QIcon icon(Home kind, const QColor& color, int size);
QPixmap pixmap(Home kind, const QColor& color, int size, qreal dpr = 1.0);
// Straight into `box` of a painter, for views that draw their own rows.
void paint(QPainter& p, Home kind, const QRectF& box, const QColor& color);

// The settings rows' outline icons.
using Line = LineIcons::Kind;
QIcon icon(Line kind, const QColor& color, int size = 24);

// The title bar's back arrow.
QIcon backArrow(const QColor& color);
// The password field's eye: open while the text is hidden, crossed out while it is shown.
QIcon eye(bool crossedOut);
// The window icon (and the tray's until the connection's state is known).
QIcon app();
// The tray's picture of the connection: a solid shield with a check, a shield with three dots
// while a change is under way, an outlined shield struck through. Shapes tell them apart, not
// only colours, on light and dark panels alike.
enum class TrayPicture { Connected, Changing, Disconnected };
QIcon tray(TrayPicture picture);
// An SVG of the program's own (a resource path) at each of `sizes`, drawn when first shown; a
// null icon when the file is missing.
QIcon fromSvg(const QString& resourcePath, const QList<int>& sizes);
// An SVG that arrived from elsewhere (a payment method's), fitted into a square of `size`
// logical pixels at `dpr`, whatever size the picture claims.
QPixmap fitted(const QByteArray& svg, int size, qreal dpr);

// The "vantiro" icon font, loaded once; false when it is not in the bundle.
bool loadFont();
// The icon font, its glyphs only (no fallback to other fonts); loads it first.
QFont font();
inline constexpr char32_t HOME_GLYPH = 0xE800;

}  // namespace Icons
