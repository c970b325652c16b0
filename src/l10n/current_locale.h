#pragma once

#include <QObject>

#include "l10n/locale_id.h"

// The app-wide holder of the requested locale; every setLocale notifies its listeners.
class CurrentLocale : public QObject {
    Q_OBJECT
  public:
    explicit CurrentLocale(QObject* parent = nullptr);

    // The one holder created by main; nullptr before.
    static CurrentLocale* instance();

    const LocaleId& value() const { return m_value; }
    void setLocale(const LocaleId& locale);

    // The locale for an index of pref_setting_language (0 en_US, 1 zh_CN, 2 zh_TW, 3 ko_KR,
    // 4 ja_JP); nothing outside 0..4.
    static std::optional<LocaleId> forLanguageIndex(qint64 index);

  signals:
    void changed(const LocaleId& locale);

  private:
    LocaleId m_value{QStringLiteral("en"), QStringLiteral("US")};
};
