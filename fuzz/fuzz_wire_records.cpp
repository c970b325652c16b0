// The wire-record readers behind every answer type and every cached list. The first byte picks
// the reader, the rest is the JSON text. A record that reads must write text that reads back to
// an equal record; any other outcome is fine as long as it is an orderly failure.
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>

#include "fuzz_support.h"
#include "http/model/envelope_records.h"
#include "http/model/json_read.h"
#include "http/model/record_kinds.h"
#include "http/model/update_records.h"

namespace {

const QStringList& kindNames() {
    static const QStringList names = [] {
        QStringList n = recordKinds().keys();
        std::sort(n.begin(), n.end());
        return n;
    }();
    return names;
}

// Cached lists are stored as JSON array text and read back with readListText.
template <class T>
void readCachedList(const QByteArray& text) {
    QString why;
    const auto list = readListText<T>(text, &why);
    if (!list) return;
    QByteArray written = "[";
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (i) written += ',';
        written += list->at(i).toJsonText();
    }
    written += ']';
    const auto again = readListText<T>(written, &why);
    fuzz::check(again && *again == *list, "cached list does not read back equal",
                QString::fromUtf8(written) + u' ' + why);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray text(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
    const QStringList& names = kindNames();
    const int pick = data[0] % (names.size() + 4);
    switch (pick - names.size()) {
        case 0:
            readCachedList<Line>(text);
            return 0;
        case 1:
            readCachedList<Device>(text);
            return 0;
        case 2:
            readCachedList<Notice>(text);
            return 0;
        case 3:
            readCachedList<Plan>(text);
            return 0;
        default:
            break;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    if (pe.error != QJsonParseError::NoError) return 0;
    const QJsonValue body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    QString why;
    const auto written = recordKinds().value(names.at(pick))(body, &why);
    // readAndWrite says "written text ..." only when a record read but did not survive writing.
    fuzz::check(written || !why.startsWith(QLatin1String("written text")), "record round trip",
                names.at(pick) + u' ' + why);
    return 0;
}
