/*
 * Picks one of five wordings by the name of the current message locale.
 */
#include "l10n/local_text.h"

#include "l10n/s.h"

QString pickLocalText(const LocalText& t) {
    const QString name = S::currentLocaleName();
    if (name.startsWith(QLatin1String("ja"))) return QString::fromUtf16(t.ja);
    if (name.startsWith(QLatin1String("ko"))) return QString::fromUtf16(t.ko);
    // Has to come before the general "zh" test, which would also match these two names and give
    // the simplified wording.
    if (name == QLatin1String("zh_TW") || name == QLatin1String("zh_HK"))
        return QString::fromUtf16(t.zhHant);
    if (name.startsWith(QLatin1String("zh"))) return QString::fromUtf16(t.zhHans);
    return QString::fromUtf16(t.en);
}
