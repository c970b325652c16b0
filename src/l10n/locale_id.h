#pragma once

#include <QString>

// A language code (two lower-case letters) and an optional country code (two upper-case).
struct LocaleId {
    QString language;
    QString country;

    // "zh_CN", or "en" when there is no country.
    QString name() const {
        return country.isEmpty() ? language : language + QLatin1Char('_') + country;
    }
    bool operator==(const LocaleId&) const = default;
};
