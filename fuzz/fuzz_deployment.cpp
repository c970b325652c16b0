// The deployment settings reader. A file it accepts must give what the rest of the program
// relies on without checking again: three hosts, web origins and keys of the right length.
#include <QUrl>

#include "config/deployment.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString why;
    const auto d = Deployment::fromJson(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &why);
    if (!d) {
        fuzz::check(!why.isEmpty(), "rejected without a reason");
        return 0;
    }
    fuzz::check(d->apiHosts.size() == 3 && d->signKey.size() == 32 && d->decryptKey.size() == 16,
                "accepted hosts or keys of the wrong size");
    for (const QString& origin : {d->downloadSite, d->website}) {
        const QUrl url(origin);
        fuzz::check(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"),
                    "accepted an origin that is not a web address", origin);
    }
    return 0;
}
