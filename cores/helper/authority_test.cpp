// TEST ONLY: stands in for polkit in the helper that the namespace tests run on a private bus,
// where no polkit daemon answers. Built only with the tests (vantiro-helper-test), never
// installed. It allows the uids listed in VANTIRO_HELPER_TEST_ALLOW (comma-separated).
#include "authority.h"

#include <cstdlib>
#include <sstream>

void authorize(GDBusConnection*, const std::string&, uid_t senderUid, const char*,
               AuthorizeDone done) {
    const char* list = std::getenv("VANTIRO_HELPER_TEST_ALLOW");
    std::stringstream in(list ? list : "");
    std::string item;
    bool allowed = false;
    while (std::getline(in, item, ',')) {
        if (!item.empty() && std::to_string(senderUid) == item) allowed = true;
    }
    done(allowed);
}
