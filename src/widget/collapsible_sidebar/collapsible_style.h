#pragma once

#include <QColor>
#include <QEasingCurve>

// The one configuration the main window uses; every length is in logical pixels.
namespace collapsible {

inline constexpr qreal kCollapsedWidth = 80;
inline constexpr qreal kExpandedWidth = 270;
inline constexpr int kIconSize = 40;
inline constexpr int kRowPadding = 10;
inline constexpr int kRowHeight = 2 * kRowPadding + kIconSize;  // 60, also the box's step
inline constexpr int kPanelPadding = 10;
inline constexpr qreal kPanelRadius = 15;
inline constexpr int kOuterMargin = 4;
inline constexpr int kBottomGap = 5;
inline constexpr int kBottomBand = 40;
inline constexpr qreal kSelectionRadius = 10;
inline constexpr qreal kShadowBlur = 5;
inline constexpr int kLabelPixelSize = 15;
inline constexpr int kDurationMs = 500;
// The page area does not follow the sidebar: the widened panel overlaps it.
inline constexpr int kBodyInset = 88;

inline const QColor kPanelColor{0xFF000000u};
inline const QColor kShadowColor{0xFF3F51B5u};  // Material Indigo 500
inline const QColor kSelectionColor{0xFF2F4047u};
inline const QColor kSelectedIconColor{0xFF4AC6EAu};
inline const QColor kSelectedLabelColor{0xFFEEFF41u};  // Material Lime A200
inline const QColor kUnselectedIconColor{0xFF6A7886u};
inline const QColor kUnselectedLabelColor{0xFFC0C7D0u};

// Fast at first, then a long gentle settle.
inline QEasingCurve easingCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.18, 1.0), QPointF(0.04, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace collapsible
