#include "pages/base/frame_icons.h"

#include <functional>
#include <utility>

#include "widget/collapsible_sidebar/collapsible_style.h"
#include "widget/icons.h"

QList<CollapsibleIcon> FrameIcons::sidebarIcons(bool prebuilt) {
    const auto home = [] { return CollapsibleIcon::fromGlyph(Icons::font(), Icons::HOME_GLYPH); };
    QList<std::pair<QString, std::function<CollapsibleIcon()>>> made{
        {QStringLiteral("home"), home}};
    for (const char* name : {"account", "renewal", "devices", "setting", "about"}) {
        const QString path =
            QStringLiteral(":/assets/images/sidebar_%1.svg").arg(QLatin1String(name));
        made.append({QLatin1String(name), [path] {
                         return CollapsibleIcon::fromIcon(
                             Icons::fromSvg(path, {collapsible::kIconSize}));
                     }});
    }
    QList<CollapsibleIcon> icons;
    for (const auto& [name, make] : made) {
        icons << (prebuilt ? CollapsibleIcon::prebuilt(
                                 QStringLiteral(":/assets/prebuilt/sidebar_%1@%2x.argb").arg(name),
                                 QSize(collapsible::kIconSize, collapsible::kIconSize), make)
                           : make());
    }
    return icons;
}
