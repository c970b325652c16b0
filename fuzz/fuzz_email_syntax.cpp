// The e-mail syntax check of the sign-up and reset forms, on any text a user can type or paste.
// Whatever goes in it answers (no crash, no hang), and an accepted address keeps the shape every
// accepted address has: one part before a final "@" of at most 64 characters, under 255 in all,
// no surrounding white space.
#include <QStringList>

#include "base/email_syntax.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString address =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!EmailSyntax::isValid(address)) return 0;
    const qsizetype at = address.lastIndexOf(u'@');
    fuzz::check(at > 0 && at < address.size() - 1, "accepted without a local part and a domain",
                address);
    fuzz::check(address.toUcs4().size() < 255, "accepted 255 or more characters", address);
    fuzz::check(address.left(at).toUcs4().size() <= 64, "accepted a local part over 64", address);
    fuzz::check(address.trimmed() == address, "accepted surrounding white space", address);
    return 0;
}
