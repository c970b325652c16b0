// The update document: Base64 of a JSON object, decoded and decided on. The first byte picks
// whether the rest is the body as served, or JSON text that is Base64-encoded here first (so
// that mutations reach the JSON reader instead of breaking the Base64).
#include "fuzz_support.h"
#include "init/update_check.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    fuzz::useLocalDeployment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] & 1) body = body.toBase64();
    for (const char* os : {"linux", "win", "darwin"}) {
        const UpdateOutcome o = UpdateCheck::evaluate(
            body, QString::fromLatin1(os), QStringLiteral("100"), UpdateCheckKind::About);
        // An offer is only ever made for a document that decodes.
        fuzz::check(o.kind != UpdateOutcome::Kind::Offer || UpdateCheck::decodeDocument(body),
                    "offer from a document that does not decode");
    }
    return 0;
}
