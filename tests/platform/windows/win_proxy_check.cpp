// The Windows system proxy against a real registry (Wine's in CI). Not a Qt test: it builds
// with the mingw-w64 cross compiler alone.
//   win_proxy_check            runs the in-process cases
//   win_proxy_check on FILE    writes the backup snapshot to FILE, then switches the proxy on
//   win_proxy_check off FILE   restores the user's values from FILE
// Exit code 0 when every check held.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/windows/win_internet_proxy.h"

namespace {

// Counted over the whole run; main() turns it into the exit code.
int failures = 0;

// Reports a failed check and carries on, so one run shows all the failures and not just the first.
void check(bool ok, const char* what, int line) {
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "FAIL line %d: %s\n", line, what);
    }
}
// A macro so that the message carries the text and line of the check itself. The expression is
// evaluated once, which matters as many checks change the registry.
#define CHECK(x) check((x), #x, __LINE__)

// Reads both values afresh from the registry. A failed read is counted as a failure of its own,
// reported at the line in this helper.
WinProxyValues now() {
    WinProxyValues v;
    CHECK(WinInternetProxy::read(&v));
    return v;
}

const WinProxyValues kCompany{1ul, std::wstring(L"proxy.corp.example:3128")};
const WinProxyValues kOurs{1ul, std::wstring(L"127.0.0.1:10809")};

// Leaves the enable flag absent, which is a different state from 0: it appears as null in the
// snapshot and must come back as absent.
WinProxyValues serverOnly(const wchar_t* server) {
    WinProxyValues v;
    v.server = server;
    return v;
}

void onThenRestoreGivesBackWhatTheUserHad() {
    struct Case {
        WinProxyValues before;
        std::string snapshot;
    };
    const Case cases[] = {
        {kCompany, R"({"ProxyEnable":"1","ProxyServer":"proxy.corp.example:3128"})"},
        {{0ul, std::wstring(L"http=old:80;https=old:443")},
         R"({"ProxyEnable":"0","ProxyServer":"http=old:80;https=old:443"})"},
        {{}, R"({"ProxyEnable":null,"ProxyServer":null})"},  // never set: both absent
        {serverOnly(L"h\u00e9te-\u4ee3\u7406:8080\n\"second\" line"),
         "{\"ProxyEnable\":null,\"ProxyServer\":\"h\xc3\xa9te-\xe4\xbb\xa3\xe7\x90\x86:8080\\n"
         "\\\"second\\\" line\"}"},
    };
    for (const Case& c : cases) {
        CHECK(WinInternetProxy::write(c.before));
        // Taken after the user's state is written and before our server replaces it, the same
        // order the "on" mode keeps.
        const std::string saved = WinInternetProxy::snapshot();
        CHECK(saved == c.snapshot);
        WinInternetProxy proxy;
        CHECK(proxy.setServer(L"http://127.0.0.1:10809"));
        CHECK(proxy.setEnabled(true));
        CHECK(now() == kOurs);
        CHECK(proxy.isEnabled());
        CHECK(proxy.currentServer() == L"http://127.0.0.1:10809");
        CHECK(WinInternetProxy::restore(saved));
        // For the never-set case this means both values are absent again, not left behind as 0 and
        // an empty text.
        CHECK(now() == c.before);
    }
}

void offSwitchesOnlyTheFlag() {
    CHECK(WinInternetProxy::write(kCompany));
    WinInternetProxy proxy;
    CHECK(proxy.currentServer() == L"http://proxy.corp.example:3128");
    CHECK(proxy.setEnabled(false));
    // The server text stays in the registry, so the user can switch the same proxy on again.
    CHECK(now() == (WinProxyValues{0ul, std::wstring(L"proxy.corp.example:3128")}));
    CHECK(!proxy.isEnabled());
    // A stored server does not count while the flag is off.
    CHECK(proxy.currentServer().empty());

    CHECK(WinInternetProxy::write({}));
    CHECK(proxy.setEnabled(false));
    CHECK(now() == WinProxyValues{});  // an absent flag is not written as 0

    // A list of per-protocol proxies names no single server.
    CHECK(WinInternetProxy::write({1ul, std::wstring(L"http=old:80;https=old:443")}));
    CHECK(proxy.isEnabled());
    CHECK(proxy.currentServer().empty());
}

// Starts from a known state and compares it after each text, so a restore that wrote one value
// before finding the other bad would show. 4294967296 is 2^32, one more than a 32-bit flag can
// hold.
void aBadSnapshotChangesNothing() {
    CHECK(WinInternetProxy::write(kOurs));
    for (const char* bad : {
             "",
             "not json",
             "vantiro-winproxy 1\nenable=1\nserver=-\n",
             R"({"ProxyEnable":"1"})",
             R"({"ProxyEnable":"1","ProxyServer":null,"ProxyOverride":"<local>"})",
             R"({"ProxyEnable":"zz","ProxyServer":null})",
             R"({"ProxyEnable":"-1","ProxyServer":null})",
             R"({"ProxyEnable":"4294967296","ProxyServer":null})",
             R"({"ProxyEnable":1,"ProxyServer":null})",
             R"({"ProxyEnable":null,"ProxyServer":{"host":"x"}})",
             R"({"ProxyEnable":null,"ProxyServer":null} trailing)",
         }) {
        CHECK(!WinInternetProxy::restore(bad));
        CHECK(now() == kOurs);
    }
}

// The list covers an empty address, a scheme alone, a missing or empty port, a missing host and
// the per-protocol form.
void badServerAddressesAreRefused() {
    WinInternetProxy proxy;
    for (const wchar_t* bad :
         {L"", L"http://", L"127.0.0.1", L":10809", L"127.0.0.1:", L"http=127.0.0.1:10809"}) {
        CHECK(!proxy.setServer(bad));
    }
}

bool writeFile(const char* path, const std::string& text) {
    // Binary mode keeps line ends as they are, so "off" reads the same bytes that "on" wrote.
    std::ofstream f(path, std::ios::binary);
    f << text;
    return bool(f);
}

// A file that cannot be opened gives an empty text. restore() refuses that, so a missing backup
// ends as a failed check.
std::string readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // "on" and "off" are separate runs of the program, and FILE is all that passes between them.
    // The snapshot is written first, while the registry still holds the user's values.
    if (mode == "on" && argc == 3) {
        CHECK(writeFile(argv[2], WinInternetProxy::snapshot()));
        WinInternetProxy proxy;
        CHECK(proxy.setServer(L"http://127.0.0.1:10809"));
        CHECK(proxy.setEnabled(true));
    } else if (mode == "off" && argc == 3) {
        CHECK(WinInternetProxy::restore(readFile(argv[2])));
    } else if (mode.empty()) {
        // The first three cases write the registry values they start from, so they can run in a
        // different order.
        onThenRestoreGivesBackWhatTheUserHad();
        offSwitchesOnlyTheFlag();
        aBadSnapshotChangesNothing();
        badServerAddressesAreRefused();
    } else {
        std::fprintf(stderr, "usage: win_proxy_check [on FILE | off FILE]\n");
        // Code 2 tells a wrong command line from a failed check, which gives 1.
        return 2;
    }
    std::printf("%s: %d failure(s)\n", mode.empty() ? "cases" : mode.c_str(), failures);
    return failures == 0 ? 0 : 1;
}
