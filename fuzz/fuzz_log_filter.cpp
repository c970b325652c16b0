// The filter between diagnostics and what a person or a file sees, on any text the core, the
// server or the program may log. Whatever goes in it answers (no crash, no hang); a remembered
// secret planted anywhere in the text never comes out; a second pass changes nothing (the log
// view filters what the ring already holds); and the access-line check answers.
#include <QString>

#include "base/log_filter.h"
#include "fuzz_support.h"

namespace {
const QString kSecret = QStringLiteral("fuzz-secret-8c2e41");
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    LogFilter::rememberSecret(kSecret);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1,
                                     static_cast<qsizetype>(size) - 1);
    // The first byte says where the secret goes.
    text.insert(qMin<qsizetype>(data[0] * 4, text.size()), kSecret);
    const QString once = LogFilter::clean(text);
    fuzz::check(!once.contains(kSecret), "a remembered secret came out", once);
    if (text.size() < 16 * 1024)
        fuzz::check(LogFilter::clean(once) == once, "a second pass changed the text", once);
    LogFilter::isAccessLine(text);
    return 0;
}
