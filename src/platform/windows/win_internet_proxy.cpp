#include "platform/windows/win_internet_proxy.h"

// clang-format off
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <vector>

#include "platform/flat_json.h"

const wchar_t* const WinInternetProxy::KEY_PATH =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

namespace {

constexpr const char* kEnableName = "ProxyEnable";
constexpr const char* kServerName = "ProxyServer";

// Owns one registry handle for a scope. Opening creates the key when it is missing, so ok() is
// false only when the call itself fails; check it before using get().
class Key {
  public:
    explicit Key(REGSAM access) {
        ok_ = RegCreateKeyExW(HKEY_CURRENT_USER, WinInternetProxy::KEY_PATH, 0, nullptr, 0, access,
                              nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    ~Key() {
        if (ok_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    bool ok() const { return ok_; }
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
    bool ok_ = false;
};

// A value of another type, or one larger than a DWORD, counts as absent, just like a missing one.
std::optional<unsigned long> readDword(HKEY key, const wchar_t* name) {
    DWORD type = 0, value = 0, size = sizeof(value);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::wstring> readString(HKEY key, const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // size counts bytes: 10 bytes give 5 characters, plus one zeroed element that guarantees an
    // end to the text.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer.data());  // the stored text may or may not end in a NUL
}

// A value that is already gone is a success, since absence is the goal.
bool deleteValue(HKEY key, const wchar_t* name) {
    const LSTATUS s = RegDeleteValueW(key, name);
    return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND;
}

std::string toUtf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// "host:port" of "http://host:port", "host:port" or either with a trailing "/"; nothing for any
// other text.
std::optional<std::wstring> hostPortOf(std::wstring address) {
    const std::wstring scheme = L"http://";
    if (address.compare(0, scheme.size(), scheme) == 0) address.erase(0, scheme.size());
    while (!address.empty() && address.back() == L'/') address.pop_back();
    const size_t colon = address.rfind(L':');
    if (colon == std::wstring::npos || colon == 0 || colon + 1 == address.size() ||
        address.find_first_of(L"=;/") != std::wstring::npos) {
        return std::nullopt;
    }
    return address;
}

std::optional<unsigned long> parseDword(const std::string& text) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long long v = std::stoull(text);
    if (v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<unsigned long>(v);
}

}  // namespace

bool WinInternetProxy::read(WinProxyValues* out) {
    Key key(KEY_READ);
    if (!key.ok()) return false;
    out->enable = readDword(key.get(), L"ProxyEnable");
    out->server = readString(key.get(), L"ProxyServer");
    return true;
}

// Tries both values even if the first fails, so false can mean that one of them was changed.
bool WinInternetProxy::write(const WinProxyValues& values) {
    Key key(KEY_READ | KEY_WRITE);
    if (!key.ok()) return false;
    bool ok = true;
    if (values.server) {
        const std::wstring& s = *values.server;
        // The byte count includes the closing NUL: 15 characters give (15 + 1) * 2 = 32.
        ok = RegSetValueExW(
                 key.get(), L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                 static_cast<DWORD>((s.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
             ok;
    } else {
        ok = deleteValue(key.get(), L"ProxyServer") && ok;
    }
    if (values.enable) {
        const DWORD v = *values.enable;
        ok = RegSetValueExW(key.get(), L"ProxyEnable", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&v), sizeof(v)) == ERROR_SUCCESS &&
             ok;
    } else {
        ok = deleteValue(key.get(), L"ProxyEnable") && ok;
    }
    notifySettingsChanged();
    return ok;
}

void WinInternetProxy::notifySettingsChanged() {
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}

bool WinInternetProxy::isEnabled() const {
    WinProxyValues now;
    // A missing value counts as off, and so does any number other than 1. Whose server is set is
    // not looked at.
    return read(&now) && now.enable.value_or(0) == 1;
}

bool WinInternetProxy::setServer(const std::wstring& address) {
    const auto hostPort = hostPortOf(address);
    if (!hostPort) return false;
    m_server = *hostPort;
    return true;
}

bool WinInternetProxy::setEnabled(bool on) {
    WinProxyValues now;
    if (!read(&now)) return false;
    if (on) {
        now.enable = 1;
        now.server = m_server;
    } else {
        if (now.enable.value_or(0) == 0) return true;
        now.enable = 0;
    }
    return write(now);
}

std::wstring WinInternetProxy::currentServer() const {
    WinProxyValues now;
    if (!read(&now) || now.enable.value_or(0) != 1 || !now.server) return {};
    const auto hostPort = hostPortOf(*now.server);
    return hostPort ? L"http://" + *hostPort : std::wstring();
}

std::string WinInternetProxy::snapshot() {
    WinProxyValues now;
    if (!read(&now)) return {};
    FlatJson::Object copy{{kEnableName, std::nullopt}, {kServerName, std::nullopt}};
    if (now.enable) copy[kEnableName] = std::to_string(*now.enable);
    if (now.server) copy[kServerName] = toUtf8(*now.server);
    return FlatJson::write(copy);
}

bool WinInternetProxy::restore(const std::string& snapshot) {
    const auto copy = FlatJson::read(snapshot);
    if (!copy || copy->size() != 2 || !copy->count(kEnableName) || !copy->count(kServerName))
        return false;
    WinProxyValues values;
    if (const auto& enable = copy->at(kEnableName)) {
        values.enable = parseDword(*enable);
        if (!values.enable) return false;
    }
    if (const auto& server = copy->at(kServerName)) values.server = fromUtf8(*server);
    return write(values);
}
