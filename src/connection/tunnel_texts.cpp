/*
 * Holds the messages shown when the tunnel fails to start, each in five languages, and picks one
 * by exit status. forExit maps the status to one of three functions, and each of them hands its
 * translations to pickLocalText in one fixed order: English, Japanese, Korean, Simplified Chinese,
 * Traditional Chinese.
 */
#include "connection/tunnel_texts.h"

#include "l10n/local_text.h"

QString TunnelTexts::missingRight() {
    // Neighbouring literals join into one string and only a comma ends a language, so a comma lost
    // or added while rewrapping a line shifts the languages after it.
    return pickLocalText(
        {u"You are not allowed to start the tunnel on this computer. Ask an administrator to "
         u"allow it (for example by adding you to the netdev group), or use System proxy mode.",
         u"このコンピューターでトンネルを開始する権限がありません。管理者に許可を依頼する (例: "
         u"netdev グループへの追加) か、システムプロキシモードを使用してください。",
         u"이 컴퓨터에서 터널을 시작할 권한이 없습니다. 관리자에게 허용을 요청하거나(예: netdev "
         u"그룹에 추가) 시스템 프록시 모드를 사용하세요.",
         u"您无权在此计算机上启动隧道。请让管理员授予权限（例如将您加入 netdev "
         u"组），或使用系统代理模式。",
         u"您無權在此電腦上啟動通道。請讓管理員授予權限（例如將您加入 netdev "
         u"群組），或使用系統代理模式。"});
}

QString TunnelTexts::helperMissing() {
    return pickLocalText(
        {u"The tunnel needs the Vantiro VPN helper (vantiro-helper), which is not installed. "
         u"Install Vantiro VPN's package (for example: sudo apt install vantiro), or use System "
         u"proxy mode.",
         u"トンネルには Vantiro VPN ヘルパー (vantiro-helper) が必要ですが、インストールされていま"
         u"せん。Vantiro VPN のパッケージをインストールする (例: sudo apt install vantiro) か、"
         u"システムプロキシモードを使用してください。",
         u"터널에는 Vantiro VPN 도우미(vantiro-helper)가 필요하지만 설치되어 있지 않습니다. "
         u"Vantiro VPN 패키지를 설치하거나(예: sudo apt install vantiro) 시스템 프록시 모드를 "
         u"사용하세요.",
         u"隧道需要 Vantiro VPN 助手 (vantiro-helper)，但尚未安装。请安装 Vantiro VPN "
         u"软件包（例如：sudo apt install vantiro），或使用系统代理模式。",
         u"通道需要 Vantiro VPN 輔助程式 (vantiro-helper)，但尚未安裝。請安裝 Vantiro VPN "
         u"套件（例如：sudo apt install vantiro），或使用系統代理模式。"});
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

// Status 3 gives the missing-right text and 7 the missing-helper text; any other value, 0 or 1
// included, falls through to the general one, so an unknown status still yields a message.
QString TunnelTexts::forExit(int exitCode) {
    if (exitCode == kMissingRightExit) return missingRight();
    if (exitCode == kHelperMissingExit) return helperMissing();
    return couldNotStart();
}
