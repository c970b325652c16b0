/*
 * Gives the names of textless controls, each chosen by pickLocalText from five spellings. The
 * lists carry no language tags, so every one must keep the same order: English, Japanese, Korean,
 * Simplified Chinese, Traditional Chinese. Nothing is stored here, so a caller that keeps a name
 * has to ask again after a language change.
 */
#include "ui/stock_texts.h"

#include "l10n/local_text.h"

QString StockTexts::back() {
    // The two Chinese spellings coincide, but both places stay filled.
    return pickLocalText({u"Back", u"戻る", u"뒤로", u"返回", u"返回"});
}

QString StockTexts::loading() {
    return pickLocalText({u"Loading", u"読み込み中", u"로드 중", u"加载中", u"載入中"});
}

QString StockTexts::refresh() {
    return pickLocalText({u"Refresh", u"更新", u"새로 고침", u"刷新", u"重新整理"});
}

QString StockTexts::networkCheck() {
    return pickLocalText(
        {u"Network check", u"ネットワークチェック", u"네트워크 확인", u"网络检测", u"網路檢測"});
}

QString StockTexts::connectionMode() {
    return pickLocalText(
        {u"Connection mode", u"接続モード", u"연결 모드", u"连接模式", u"連線模式"});
}

QString StockTexts::showPassword() {
    return pickLocalText(
        {u"Show password", u"パスワードを表示", u"비밀번호 표시", u"显示密码", u"顯示密碼"});
}

QString StockTexts::hidePassword() {
    return pickLocalText(
        {u"Hide password", u"パスワードを隠す", u"비밀번호 숨기기", u"隐藏密码", u"隱藏密碼"});
}

QString StockTexts::moreOptions() {
    return pickLocalText(
        {u"More options", u"その他のオプション", u"추가 옵션", u"更多选项", u"更多選項"});
}

QString StockTexts::deleteDevice() {
    return pickLocalText(
        {u"Delete device", u"デバイスを削除", u"기기 삭제", u"删除设备", u"刪除裝置"});
}
