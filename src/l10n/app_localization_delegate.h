#pragma once

#include <QList>

#include "l10n/locale_id.h"
#include "l10n/s.h"

// Resolves a requested locale against the supported ones and loads its table.
class AppLocalizationDelegate {
  public:
    // en, ja_JP, ko_KR, zh_CN, zh_TW, in that order.
    static const QList<LocaleId>& supportedLocales();
    static bool isSupported(const LocaleId& locale);
    static S load(const LocaleId& locale) { return S::load(locale); }
    static bool shouldReload() { return false; }

    // Same language and country, else same language, else the first supported locale.
    static LocaleId resolve(const LocaleId& requested);

    // Resolves and loads when the resolved locale differs from the last one loaded through
    // here; says whether it loaded.
    static bool apply(const LocaleId& requested);
    static void resetForTesting();
};
