#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Single-colour icons from the bundled icon sets (assets/images/icons), tinted at draw time.
// Screens take them through Icons (widget/icons.h).
namespace SvgIcon {

// `name` is the file under assets/images/icons without ".svg", e.g. "material/refresh".
// An icon drawn on first use at the size and pixel ratio asked for; a null icon when the file
// is missing.
QIcon icon(const QString& name, const QColor& color, int size);
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal dpr = 1.0);

}  // namespace SvgIcon
