#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "l10n/locale_id.h"
#include "l10n/s_keys.h"

// The message accessor. Holds no state: every property reads the current message locale when
// it is read, and falls back to the key's English text.
class S {
  public:
#define VANTIRO_S_PROPERTY(key)            \
    QString key() const {                  \
        return text(QStringLiteral(#key)); \
    }
    VANTIRO_S_KEYS(VANTIRO_S_PROPERTY)
#undef VANTIRO_S_PROPERTY

    // Registers the locale's table (once) and makes it the current message locale.
    static S load(const LocaleId& locale);
    // The S of the latest load; a programming error before the first load.
    static S current();
    static bool loaded();

    // The current message locale's name ("en", "zh_TW"); "en_US" before the first load.
    static QString currentLocaleName();
    // Names under which tables are registered, sorted (tests and diagnostics).
    static QStringList registeredTables();
    // How many times a table was read and registered since the start (or the last reset).
    static int registrations();
    // Forgets every load (tests).
    static void resetForTesting();

    // The five table names.
    static const QStringList& tableNames();
    // The canonical locale name used for loading ("zh-tw" -> "zh_TW").
    static QString canonicalName(const QString& name);

    // Text of `key` in the current table, else the English default.
    static QString text(const QString& key);
    // Text of `key` in the current table, else nothing.
    static std::optional<QString> lookup(const QString& key);
    // The built-in English text of `key`.
    static QString englishDefault(const QString& key);
};

// Text of a key computed at run time, or `fallback` when the current table lacks it.
QString messageFor(const QString& key, const QString& fallback);
