#include "connection/tunnel_texts.h"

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
    if (name == QLatin1String("zh_TW") || name == QLatin1String("zh_HK"))
        return QString::fromUtf16(t.zhHant);
    if (name.startsWith(QLatin1String("zh"))) return QString::fromUtf16(t.zhHans);
    return QString::fromUtf16(t.en);
}

}  // namespace

QString TunnelTexts::missingRight() {
    return pick(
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
    return pick(
        {u"The virtual adapter could not be started. Try again, or use System proxy mode.",
         u"仮想アダプターを起動できませんでした。もう一度試すか、システムプロキシモードを使用してく"
         u"ださい。",
         u"가상 어댑터를 시작할 수 없습니다. 다시 시도하거나 시스템 프록시 모드를 사용하세요.",
         u"无法启动虚拟网卡。请重试，或使用系统代理模式。",
         u"無法啟動虛擬網卡。請重試，或使用系統代理模式。"});
}

QString TunnelTexts::forExit(int exitCode) {
    return exitCode == kMissingRightExit ? missingRight() : couldNotStart();
}
