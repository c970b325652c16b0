#include "app/shell/sidebar_icons.h"

#include <QFont>
#include <functional>
#include <utility>

#include "ui/icons.h"
#include "widget/collapsible_sidebar/collapsible_style.h"

QList<CollapsibleIcon> SidebarIcons::all(bool prebuilt) {
    const auto home = [] {
        Icons::loadIconFont();
        QFont iconFont(QStringLiteral("vantiro"));
        iconFont.setStyleStrategy(QFont::NoFontMerging);
        return CollapsibleIcon::fromGlyph(iconFont, Icons::HOME_GLYPH);
    };
    QList<std::pair<QString, std::function<CollapsibleIcon()>>> made{
        {QStringLiteral("home"), home}};
    for (const char* name : {"account", "renewal", "devices", "setting", "about"}) {
        const QString path =
            QStringLiteral(":/assets/images/sidebar_%1.svg").arg(QLatin1String(name));
        made.append({QLatin1String(name), [path] {
                         return CollapsibleIcon::fromIcon(Icons::fromSvg(path, {collapsible::kIconSize}));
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
