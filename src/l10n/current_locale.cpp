/*
 * Keeps the requested locale, announces each change to listeners and translates the stored
 * language index into a locale.
 */
#include "l10n/current_locale.h"

namespace {
CurrentLocale* g_instance = nullptr;
}

CurrentLocale::CurrentLocale(QObject* parent) : QObject(parent) {
    // The first holder created stays the shared one; a later one does not replace it.
    if (!g_instance) g_instance = this;
    connect(this, &QObject::destroyed, [this] {
        if (g_instance == this) g_instance = nullptr;
    });
}

CurrentLocale* CurrentLocale::instance() {
    return g_instance;
}

void CurrentLocale::setLocale(const LocaleId& locale) {
    // Stored before the signal, so a listener that calls value() already sees the new locale.
    // Setting the same locale again still notifies.
    m_value = locale;
    emit changed(m_value);
}

std::optional<LocaleId> CurrentLocale::forLanguageIndex(qint64 index) {
    switch (index) {
        case 0:
            return LocaleId{QStringLiteral("en"), QStringLiteral("US")};
        case 1:
            return LocaleId{QStringLiteral("zh"), QStringLiteral("CN")};
        case 2:
            return LocaleId{QStringLiteral("zh"), QStringLiteral("TW")};
        case 3:
            return LocaleId{QStringLiteral("ko"), QStringLiteral("KR")};
        case 4:
            return LocaleId{QStringLiteral("ja"), QStringLiteral("JP")};
        default:
            return std::nullopt;
    }
}
