#pragma once

#include <QColor>
#include <QIcon>

// Small outline icons drawn with the painter at every device scale, so that they stay crisp
// without shipping picture files. Screens take them through Icons (widget/icons.h).
namespace LineIcons {

enum class Kind {
    Language,     // a globe
    Block,        // a circle with a bar
    Interface,    // a plug
    Download,     // an arrow onto a tray
    WebPage,      // a browser window
    Log,          // a page of text lines
    Archive,      // a box with a lid
    Power,        // the power symbol
    Play,         // a play triangle in a circle
    Bell,         // a bell
    ChevronRight  // the trailing arrow of a row
};

QIcon icon(Kind kind, const QColor& color, int size = 24);

}  // namespace LineIcons
