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
    // "http://host:port" or "host:port"; kept as "host:port" for the next enable().
    bool setServer(const std::wstring& address);
    // The user's values are kept first (once, until restored), then ProxyServer becomes the
    // server and ProxyEnable 1.
    bool enable();
    // Puts back what the user had. With nothing kept (a run that died before it could), only a
    // proxy that points at our own server is switched off; anyone else's is left alone.
    bool disable();

    bool hasBackup() const { return m_backup.has_value(); }
    // The kept values as text (empty when none are kept), for a backup file that outlives a
    // crash; restore() writes such a text's values back.
    std::string snapshot() const;
    bool restore(const std::string& snapshot);

  private:
    std::optional<WinProxyValues> m_backup;
    std::wstring m_server = L"127.0.0.1:10809";
};
