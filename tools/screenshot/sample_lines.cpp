/*
 * Supplies the home screen's line list as JSON text, either the built-in sample as it stands or a
 * longer list made by repeating it. Repeated entries get an id and name of their own.
 */
#include "sample_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char kSampleLines[] = R"json([
 {"lid":"us-sjc-1","name":"United States - San Jose","country":"US","type":0,"online":true},
 {"lid":"jp-tyo-1","name":"Japan - Tokyo","country":"JP","type":1,"online":true},
 {"lid":"sg-sin-1","name":"Singapore","country":"SG","type":2,"online":true},
 {"lid":"de-fra-1","name":"Germany - Frankfurt","country":"DE","type":3,"online":true},
 {"lid":"hk-hkg-2","name":"Hong Kong 2 (maintenance)","country":"HK","type":1,"online":false},
 {"lid":"xx-lab-1","name":"Lab line without a flag","country":"XX","type":0,"online":true}])json";

}  // namespace

QString sampleLinesJson(int count) {
    const QJsonArray sample = QJsonDocument::fromJson(kSampleLines).array();
    // Zero, a negative count or one within the sample returns the full sample; it is not
    // shortened.
    if (count <= sample.size()) return QString::fromUtf8(kSampleLines);
    QJsonArray many;
    for (int i = 0; i < count; ++i) {
        QJsonObject line = sample.at(i % sample.size()).toObject();
        // The first round keeps its ids, so a selected sample line is still found. With six
        // samples, index 6 copies the first as "line-6", its name ending in " 6".
        if (i >= sample.size()) {
            line[QStringLiteral("lid")] = QStringLiteral("line-%1").arg(i);
            line[QStringLiteral("name")] =
                line[QStringLiteral("name")].toString() + QStringLiteral(" %1").arg(i);
        }
        many.append(line);
    }
    return QString::fromUtf8(QJsonDocument(many).toJson(QJsonDocument::Compact));
}
