// The Windows system proxy against a real registry (Wine's in CI). Not a Qt test: it builds
// with the mingw-w64 cross compiler alone.
//   win_proxy_check            runs the in-process cases
//   win_proxy_check on FILE    switches the proxy on and writes the backup snapshot to FILE
//   win_proxy_check off FILE   restores the user's values from FILE
// Exit code 0 when every check held.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/windows/win_internet_proxy.h"

namespace {

int failures = 0;

void check(bool ok, const char* what, int line) {
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "FAIL line %d: %s\n", line, what);
    }
}
#define CHECK(x) check((x), #x, __LINE__)

WinProxyValues now() {
    WinProxyValues v;
    CHECK(WinInternetProxy::read(&v));
    return v;
}

const WinProxyValues kCompany{1ul, std::wstring(L"proxy.corp.example:3128")};
const WinProxyValues kOurs{1ul, std::wstring(L"127.0.0.1:10809")};

void onThenOffGivesBackWhatTheUserHad() {
    const WinProxyValues cases[] = {
        kCompany,                                           // a company proxy, switched on
        {0ul, std::wstring(L"http=old:80;https=old:443")},  // one kept but switched off
        {},                                                 // never set: both values absent
    };
    for (const WinProxyValues& before : cases) {
        CHECK(WinInternetProxy::write(before));
        WinInternetProxy proxy;
        CHECK(proxy.setServer(L"http://127.0.0.1:10809"));
        CHECK(proxy.enable());
        CHECK(now() == kOurs);
        CHECK(proxy.isEnabled());
        CHECK(proxy.enable());  // a second start keeps the first backup, not our own values
        CHECK(proxy.disable());
        CHECK(now() == before);
        CHECK(!proxy.hasBackup());
    }
}

void withNothingKeptOnlyOurOwnProxyIsSwitchedOff() {
    CHECK(WinInternetProxy::write(kCompany));
    WinInternetProxy fresh;
    CHECK(fresh.disable());
    CHECK(now() == kCompany);  // the user's own stays on

    CHECK(WinInternetProxy::write(kOurs));  // left on by a run that died
    CHECK(fresh.disable());
    CHECK(now() == (WinProxyValues{0ul, std::wstring(L"127.0.0.1:10809")}));
    CHECK(!fresh.isEnabled());
}

void aSnapshotRestoresInAnotherRun() {
    const WinProxyValues before{1ul, std::wstring(L"h\u00e9te-\u4ee3\u7406:8080\nsecond line")};
    CHECK(WinInternetProxy::write(before));
    std::string saved;
    {
        WinInternetProxy run1;
        CHECK(run1.snapshot().empty());
        CHECK(run1.enable());
        saved = run1.snapshot();
    }
    CHECK(now() == kOurs);
    WinInternetProxy run2;
    CHECK(!run2.restore("vantiro-winproxy 1\nenable=zz\nserver=-\n"));
    CHECK(!run2.restore("something else"));
    CHECK(now() == kOurs);  // a bad snapshot changes nothing
    CHECK(run2.restore(saved));
    CHECK(now() == before);
}

void badServerAddressesAreRefused() {
    WinInternetProxy proxy;
    for (const wchar_t* bad : {L"", L"http://", L"127.0.0.1", L":10809", L"127.0.0.1:"}) {
        CHECK(!proxy.setServer(bad));
    }
}

bool writeFile(const char* path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return bool(f);
}

std::string readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "on" && argc == 3) {
        WinInternetProxy proxy;
        CHECK(proxy.setServer(L"http://127.0.0.1:10809"));
        CHECK(proxy.enable());
        CHECK(writeFile(argv[2], proxy.snapshot()));
    } else if (mode == "off" && argc == 3) {
        WinInternetProxy proxy;
        CHECK(proxy.restore(readFile(argv[2])));
    } else if (mode.empty()) {
        onThenOffGivesBackWhatTheUserHad();
        withNothingKeptOnlyOurOwnProxyIsSwitchedOff();
        aSnapshotRestoresInAnotherRun();
        badServerAddressesAreRefused();
    } else {
        std::fprintf(stderr, "usage: win_proxy_check [on FILE | off FILE]\n");
        return 2;
    }
    std::printf("%s: %d failure(s)\n", mode.empty() ? "cases" : mode.c_str(), failures);
    return failures == 0 ? 0 : 1;
}
