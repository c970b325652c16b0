/*
 * Gives the stock controls' texts in five languages. Each function hands pick its texts as UTF-16
 * literals; pick reads the locale name anew on each call and converts just the chosen one. Nothing
 * is cached, so the result follows the locale in force at the moment of the call.
 */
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
    // Exact names, tested before the zh prefix, which would catch them too: zh_TW gets the
    // Traditional text, while zh_CN falls through to the Simplified one.
    if (name == QLatin1String("zh_TW") || name == QLatin1String("zh_HK")) {
        return QString::fromUtf16(s.zhHant);
    }
    if (name.startsWith(QLatin1String("zh"))) return QString::fromUtf16(s.zhHans);
    // Any other locale, an empty name included, gets English.
    return QString::fromUtf16(s.en);
}

}  // namespace

QString StockTexts::back() {
    return pick({u"Back", u"戻る", u"뒤로", u"返回", u"返回"});
}

QString StockTexts::loading() {
    return pick({u"Loading", u"読み込み中", u"로드 중", u"加载中", u"載入中"});
}

QString StockTexts::refresh() {
    return pick({u"Refresh", u"更新", u"새로 고침", u"刷新", u"重新整理"});
}

QString StockTexts::networkCheck() {
    return pick(
        {u"Network check", u"ネットワークチェック", u"네트워크 확인", u"网络检测", u"網路檢測"});
}

QString StockTexts::connectionMode() {
    return pick({u"Connection mode", u"接続モード", u"연결 모드", u"连接模式", u"連線模式"});
}

QString StockTexts::showPassword() {
    return pick(
        {u"Show password", u"パスワードを表示", u"비밀번호 표시", u"显示密码", u"顯示密碼"});
}

QString StockTexts::hidePassword() {
    return pick(
        {u"Hide password", u"パスワードを隠す", u"비밀번호 숨기기", u"隐藏密码", u"隱藏密碼"});
}

QString StockTexts::moreOptions() {
    return pick({u"More options", u"その他のオプション", u"추가 옵션", u"更多选项", u"更多選項"});
}

QString StockTexts::deleteDevice() {
    return pick({u"Delete device", u"デバイスを削除", u"기기 삭제", u"删除设备", u"刪除裝置"});
}
