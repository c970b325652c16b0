/*
 * Maps a requested locale to one of the supported ones and loads its message table when that
 * changes the result. The last resolved locale is shared by all callers of apply, so a repeated
 * request costs no load.
 */
#include "l10n/app_localization_delegate.h"

namespace {
std::optional<LocaleId>& lastLoaded() {
    static std::optional<LocaleId> l;
    return l;
}
}  // namespace

const QList<LocaleId>& AppLocalizationDelegate::supportedLocales() {
    static const QList<LocaleId> list = {
        {QStringLiteral("en"), QString()},
        {QStringLiteral("ja"), QStringLiteral("JP")},
        {QStringLiteral("ko"), QStringLiteral("KR")},
        {QStringLiteral("zh"), QStringLiteral("CN")},
        {QStringLiteral("zh"), QStringLiteral("TW")},
    };
    return list;
}

bool AppLocalizationDelegate::isSupported(const LocaleId& locale) {
    for (const auto& s : supportedLocales()) {
        if (s.language == locale.language) return true;
    }
    return false;
}

// An exact match wins over a language match, and list order settles the rest: "zh_TW" stays
// itself, "zh_HK" becomes "zh_CN", and "fr_FR" becomes "en".
LocaleId AppLocalizationDelegate::resolve(const LocaleId& requested) {
    for (const auto& s : supportedLocales()) {
        if (s == requested) return s;
    }
    for (const auto& s : supportedLocales()) {
        if (s.language == requested.language) return s;
    }
    return supportedLocales().first();
}

bool AppLocalizationDelegate::apply(const LocaleId& requested) {
    const LocaleId resolved = resolve(requested);
    // Compares resolved locales, not requested ones: "en_US" followed by "en_GB" loads once, as
    // both resolve to "en".
    if (lastLoaded() == resolved) return false;
    lastLoaded() = resolved;
    load(resolved);
    return true;
}

void AppLocalizationDelegate::resetForTesting() {
    lastLoaded().reset();
}
