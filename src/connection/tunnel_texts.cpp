/*
 * Holds the messages for a tunnel that did not come up, and picks one from the core's exit code.
 * Each message is a list of translations from which pickLocalText() takes one.
 */
#include "connection/tunnel_texts.h"

#include "l10n/local_text.h"

QString TunnelTexts::missingRight() {
    // Both lists run in the same order: English, Japanese, Korean, Simplified Chinese, Traditional
    // Chinese.
    return pickLocalText(
        {u"The tunnel needs the network administration right (CAP_NET_ADMIN). Install "
         u"Vantiro VPN with its install step, or use System proxy mode.",
         u"トンネルにはネットワーク管理権限 (CAP_NET_ADMIN) が必要です。インストール手順で "
         u"Vantiro VPN をインストールするか、システムプロキシモードを使用してください。",
         u"터널에는 네트워크 관리 권한(CAP_NET_ADMIN)이 필요합니다. 설치 단계로 Vantiro VPN을 "
         u"설치하거나 시스템 프록시 모드를 사용하세요.",
         u"隧道需要网络管理权限 (CAP_NET_ADMIN)。请通过安装步骤安装 Vantiro "
         u"VPN，或使用系统代理模式。",
         u"通道需要網路管理權限 (CAP_NET_ADMIN)。請透過安裝步驟安裝 Vantiro "
         u"VPN，或使用系統代理模式。"});
}

QString TunnelTexts::couldNotStart() {
    return pickLocalText(
        {u"The virtual adapter could not be started. Try again, or use System proxy mode.",
         u"仮想アダプターを起動できませんでした。もう一度試すか、システムプロキシモードを使用してく"
         u"ださい。",
         u"가상 어댑터를 시작할 수 없습니다. 다시 시도하거나 시스템 프록시 모드를 사용하세요.",
         u"无法启动虚拟网卡。请重试，或使用系统代理模式。",
         u"無法啟動虛擬網卡。請重試，或使用系統代理模式。"});
}

QString TunnelTexts::forExit(int exitCode) {
    // Exit code 3 gives the text about the missing right; another code, such as 1, gives the
    // general one.
    return exitCode == kMissingRightExit ? missingRight() : couldNotStart();
}
