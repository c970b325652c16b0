/*
 * Each function offers its label in five languages and pick() chooses one by the current locale
 * name, with English for any name it does not match. The choice is made anew on each call, so a
 * label already shown must be fetched again after a language change.
 */
#include "widget/home_texts.h"

#include "l10n/s.h"

namespace {

struct Texts {
    const char16_t* en;
    const char16_t* ja;
    const char16_t* ko;
    const char16_t* zhHans;
    const char16_t* zhHant;
};

QString pick(const Texts& t) {
    const QString name = S::currentLocaleName();
    if (name.startsWith(QLatin1String("ja"))) return QString::fromUtf16(t.ja);
    if (name.startsWith(QLatin1String("ko"))) return QString::fromUtf16(t.ko);
    // These exact names must be tested before the general "zh" prefix, which would also match them
    // and return the Simplified text.
    if (name == QLatin1String("zh_TW") || name == QLatin1String("zh_HK"))
        return QString::fromUtf16(t.zhHant);
    if (name.startsWith(QLatin1String("zh"))) return QString::fromUtf16(t.zhHans);
    return QString::fromUtf16(t.en);
}

}  // namespace

QString HomeTexts::refresh() {
    return pick({u"Refresh", u"更新", u"새로 고침", u"刷新", u"重新整理"});
}

QString HomeTexts::networkCheck() {
    return pick(
        {u"Network check", u"ネットワークチェック", u"네트워크 확인", u"网络检测", u"網絡檢測"});
}

QString HomeTexts::connectionMode() {
    return pick({u"Connection mode", u"接続モード", u"연결 모드", u"连接模式", u"連接模式"});
}
