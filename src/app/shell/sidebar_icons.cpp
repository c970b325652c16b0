/*
 * Builds the sidebar's icons: a font glyph first, then five SVG resources.
 */
#include "app/shell/sidebar_icons.h"

#include "ui/icons.h"
#include "widget/collapsible_sidebar/collapsible_style.h"

QList<CollapsibleIcon> SidebarIcons::all() {
    QList<CollapsibleIcon> icons{CollapsibleIcon::fromGlyph(Icons::font(), Icons::HOME_GLYPH)};
    // The order here is the order of the entries; "account" becomes
    // :/assets/images/sidebar_account.svg.
    for (const char* name : {"account", "renewal", "devices", "setting", "about"}) {
        const QString path =
            QStringLiteral(":/assets/images/sidebar_%1.svg").arg(QLatin1String(name));
        icons << CollapsibleIcon::fromIcon(Icons::fromSvg(path, {collapsible::kIconSize}));
    }
    return icons;
}
