#include "app/stock_texts.h"

#include "l10n/s.h"

namespace {

struct Stock {
    const char16_t* en;
    const char16_t* ja;
    const char16_t* ko;
    const char16_t* zhHans;
    const char16_t* zhHant;
};

QString pick(const Stock& s) {
    const QString name = S::currentLocaleName();
    if (name.startsWith(QLatin1String("ja"))) return QString::fromUtf16(s.ja);
    if (name.startsWith(QLatin1String("ko"))) return QString::fromUtf16(s.ko);
    if (name == QLatin1String("zh_TW") || name == QLatin1String("zh_HK")) {
        return QString::fromUtf16(s.zhHant);
    }
    if (name.startsWith(QLatin1String("zh"))) return QString::fromUtf16(s.zhHans);
    return QString::fromUtf16(s.en);
}

}  // namespace

QString StockTexts::back() {
    return pick({u"Back", u"戻る", u"뒤로", u"返回", u"返回"});
}

QString StockTexts::loading() {
    return pick({u"Loading", u"読み込み中", u"로드 중", u"加载中", u"載入中"});
}
