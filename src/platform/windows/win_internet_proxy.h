#pragma once

// The Windows system proxy: the current user's Internet Settings (the values WinINet, and so
// Edge, Chrome and most programs, read). Win32 only, no Qt, so that it builds with any Windows
// compiler and its test runs on its own.

#include <optional>
#include <string>

// The two values this class changes, each absent when the user's key does not hold it.
struct WinProxyValues {
    std::optional<unsigned long> enable;  // ProxyEnable (REG_DWORD)
    std::optional<std::wstring> server;   // ProxyServer (REG_SZ)
    bool operator==(const WinProxyValues&) const = default;
};

class WinInternetProxy {
  public:
    // HKEY_CURRENT_USER\ + this.
    static const wchar_t* const KEY_PATH;

    // The values as the registry holds them now; false when the key cannot be read.
    static bool read(WinProxyValues* out);
    // Writes both values (an absent one is deleted) and tells running programs.
    static bool write(const WinProxyValues& values);
    // INTERNET_OPTION_SETTINGS_CHANGED and INTERNET_OPTION_REFRESH, so that programs that
    // already run pick the change up.
    static void notifySettingsChanged();

    // ProxyEnable is 1.
    bool isEnabled() const;
    // "http://host:port" or "host:port"; kept as "host:port" for the next setEnabled(true).
    bool setServer(const std::wstring& address);
    // On: ProxyServer becomes the server and ProxyEnable 1. Off: ProxyEnable 0, the server
    // stays (a switch that is already off is not written).
    bool setEnabled(bool on);
    // ProxyServer as "http://host:port" while ProxyEnable is 1; empty otherwise, and for a list
    // of per-protocol proxies ("http=host:port;https=...").
    std::wstring currentServer() const;

    // Both values as they are now, as FlatJson: {"ProxyEnable":"1","ProxyServer":"host:port"},
    // null for an absent one; empty when the key cannot be read. restore() writes such a text's
    // values back, absent ones deleted again, and refuses any other text without a change.
    static std::string snapshot();
    static bool restore(const std::string& snapshot);

  private:
    std::wstring m_server = L"127.0.0.1:10809";
};
