/*
 * Switches the current user's Windows proxy setting on and off and can put the earlier values
 * back. enable() reads the registry once into m_backup, then writes its own server over the
 * user's; disable() writes m_backup back and drops it. snapshot() and restore() carry the same
 * backup through text, so that another run can undo the change. Both values are changed only
 * through write(), which also notifies running programs, so setServer() alone has no effect until
 * the next enable().
 */
#include "platform/windows/win_internet_proxy.h"

// clang-format off
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <sstream>
#include <vector>

const wchar_t* const WinInternetProxy::KEY_PATH =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

namespace {

constexpr const char* kSnapshotHeader = "vantiro-winproxy 1";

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

// Hex keeps any text the user had (line breaks included) on one line of the snapshot.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reverses hex(): "3a" gives 3 * 16 + 10 = 58, a colon. An odd length, a capital or any other
// character gives nothing.
std::optional<std::string> unhex(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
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
    std::wstring hostPort = address;
    const std::wstring scheme = L"http://";
    if (hostPort.compare(0, scheme.size(), scheme) == 0) hostPort.erase(0, scheme.size());
    while (!hostPort.empty() && hostPort.back() == L'/') hostPort.pop_back();
    const size_t colon = hostPort.rfind(L':');
    // Only the last colon is checked, which needs text on both sides: "host:" and ":80" fail and
    // leave m_server as it was.
    if (colon == std::wstring::npos || colon == 0 || colon + 1 == hostPort.size()) return false;
    m_server = hostPort;
    return true;
}

bool WinInternetProxy::enable() {
    // Kept only the first time: a second enable() would otherwise store our own server as the
    // user's.
    if (!m_backup) {
        WinProxyValues before;
        if (!read(&before)) return false;
        m_backup = before;
    }
    WinProxyValues ours = *m_backup;
    ours.enable = 1;
    ours.server = m_server;
    return write(ours);
}

bool WinInternetProxy::disable() {
    if (m_backup) {
        // The backup survives a failed write, so disable() can be called again.
        if (!write(*m_backup)) return false;
        m_backup.reset();
        return true;
    }
    WinProxyValues now;
    if (!read(&now)) return false;
    if (now.enable.value_or(0) == 0 || now.server != m_server) return true;
    now.enable = 0;
    return write(now);
}

std::string WinInternetProxy::snapshot() const {
    if (!m_backup) return {};
    std::ostringstream out;
    out << kSnapshotHeader << '\n';
    out << "enable=" << (m_backup->enable ? std::to_string(*m_backup->enable) : "-") << '\n';
    // A dash marks an absent value. A present but empty server leaves nothing after the equals
    // sign, so restore() can tell the two apart.
    out << "server=" << (m_backup->server ? hex(toUtf8(*m_backup->server)) : "-") << '\n';
    return out.str();
}

bool WinInternetProxy::restore(const std::string& snapshot) {
    std::istringstream in(snapshot);
    std::string line;
    if (!std::getline(in, line) || line != kSnapshotHeader) return false;
    WinProxyValues values;
    bool sawEnable = false, sawServer = false;
    while (std::getline(in, line)) {
        if (line.rfind("enable=", 0) == 0) {
            const std::string v = line.substr(7);
            sawEnable = true;
            if (v == "-") continue;
            // Nine digits at most keep the number below 4294967296, so the conversion cannot
            // overflow.
            if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
                return false;
            values.enable = std::stoul(v);
        } else if (line.rfind("server=", 0) == 0) {
            const std::string v = line.substr(7);
            sawServer = true;
            if (v == "-") continue;
            const auto bytes = unhex(v);
            if (!bytes) return false;
            values.server = fromUtf8(*bytes);
        }
    }
    // Both lines must be present, even if only as a dash; nothing has been written up to here.
    if (!sawEnable || !sawServer) return false;
    if (!write(values)) return false;
    // The registry holds the user's values again, so the next enable() must read them afresh.
    m_backup.reset();
    return true;
}
