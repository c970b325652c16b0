// The reader of apt's package indexes and dpkg's file lists that tells a package from a download
// (platform/linux/debian_install_source.h), on any bytes an index may hold. It says "from a
// repository" exactly when one whole line of the index names the package.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "platform/linux/debian_install_source.h"

namespace {

QTemporaryDir* root = nullptr;
DebianInstallSource::Paths paths;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    root = new QTemporaryDir;
    paths.executable = root->filePath(QStringLiteral("vantiro"));
    paths.running = paths.executable;
    paths.dpkgInfo = root->filePath(QStringLiteral("info"));
    paths.aptLists = root->filePath(QStringLiteral("lists"));
    QDir().mkpath(paths.dpkgInfo);
    QDir().mkpath(paths.aptLists);
    QFile exe(paths.executable);
    QFile owned(paths.dpkgInfo + QStringLiteral("/vantiro.list"));
    if (!exe.open(QIODevice::WriteOnly) || !owned.open(QIODevice::WriteOnly)) std::abort();
    owned.write(paths.executable.toUtf8() + '\n');
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray index(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(paths.aptLists + QStringLiteral("/deb.example_dists_stable_main_Packages"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(index);
    }
    const bool found = DebianInstallSource(paths).fromPackageRepository();
    const bool expected = index.split('\n').contains(QByteArrayLiteral("Package: vantiro"));
    fuzz::check(found == expected, "index read otherwise than line by line",
                QString::fromLatin1(index.toHex()));
    return 0;
}
