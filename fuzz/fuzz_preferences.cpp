// The preferences file reader. Whatever the file holds, reading it and asking for any key as
// a string or an integer is orderly, and what was read survives being written back: the store
// rewrites the whole file after every change, so a value that changes there is lost data.
#include <QBuffer>

#include "config/preferences.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QMap<QString, QVariant> map;
    PreferencesFile::read(file, map);
    for (const QVariant& v : std::as_const(map)) {
        (void)PreferencesFile::toInteger(v);
        (void)v.toString();
    }

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    fuzz::check(PreferencesFile::write(out, map), "write failed");
    QBuffer back(&written);
    back.open(QIODevice::ReadOnly);
    QMap<QString, QVariant> again;
    PreferencesFile::read(back, again);
    fuzz::check(again.keys() == map.keys(), "keys changed on writing back",
                QString::fromUtf8(written));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant& was = it.value();
        const QVariant& now = again.value(it.key());
        fuzz::check(
            PreferencesFile::toInteger(was) == PreferencesFile::toInteger(now) &&
                (was.typeId() == QMetaType::QString) == (now.typeId() == QMetaType::QString) &&
                was.toString() == now.toString(),
            "a value changed on writing back", it.key());
    }
    return 0;
}
