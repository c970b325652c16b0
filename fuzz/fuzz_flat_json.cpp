// The reader of the Windows system-proxy backup file (platform/flat_json.h), on any bytes the
// file may hold. Whatever goes in it answers; what it accepts Qt's JSON reader takes for the
// same object (the form the other systems' backups are in), and writing it gives a text that
// reads back the same.
#include <QJsonDocument>
#include <QJsonObject>

#include "fuzz_support.h"
#include "platform/flat_json.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto object = FlatJson::read(text);
    if (!object) return 0;
    const QString shown = QString::fromStdString(text);
    fuzz::check(FlatJson::read(FlatJson::write(*object)) == object, "written form reads otherwise",
                shown);
    // Qt turns malformed UTF-8 into replacement characters; compare only well-formed input.
    const QByteArray bytes = QByteArray::fromStdString(text);
    if (QString::fromUtf8(bytes).toUtf8() != bytes) return 0;
    QJsonObject mine;
    for (const auto& [name, value] : *object) {
        mine.insert(QString::fromStdString(name),
                    value ? QJsonValue(QString::fromStdString(*value)) : QJsonValue());
    }
    const QJsonDocument qt = QJsonDocument::fromJson(bytes);
    fuzz::check(qt.isObject() && qt.object() == mine, "Qt reads another object", shown);
    return 0;
}
