/*
 * Builds a JSON list of lines from an embedded sample and answers latency lookups from a fixed
 * table. The two functions share no state but are tied through the host names: a host's first
 * label is the key into the table. A line added to the sample therefore needs its own figure there
 * to get a latency.
 */
#include "sample_lines.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Must stay a valid, non-empty array, since its size is the divisor that wraps the index below.
const char kSampleLines[] = R"json([
 {"lid":"us-sjc-1","name":"United States - San Jose","country":"US","type":0,"online":true,
  "host":"us1.lines.vantiro.test","port":443},
 {"lid":"jp-tyo-1","name":"Japan - Tokyo","country":"JP","type":1,"online":true,
  "host":"jp1.lines.vantiro.test","port":443},
 {"lid":"sg-sin-1","name":"Singapore","country":"SG","type":2,"online":true,
  "host":"sg1.lines.vantiro.test","port":443},
 {"lid":"de-fra-1","name":"Germany - Frankfurt","country":"DE","type":3,"online":true,
  "host":"de1.lines.vantiro.test","port":443},
 {"lid":"hk-hkg-2","name":"Hong Kong 2 (maintenance)","country":"HK","type":1,"online":false,
  "host":"hk2.lines.vantiro.test","port":443},
 {"lid":"xx-lab-1","name":"Lab line without a flag","country":"XX","type":0,"online":true,
  "host":"lab.lines.vantiro.test","port":443}])json";

}  // namespace

QString sampleLinesJson(int count, bool withHosts) {
    const QJsonArray sample = QJsonDocument::fromJson(kSampleLines).array();
    QJsonArray many;
    // A count under six, zero or negative included, still gives the whole sample.
    for (int i = 0; i < qMax<qsizetype>(count, sample.size()); ++i) {
        QJsonObject line = sample.at(i % sample.size()).toObject();
        if (!withHosts) {
            line.remove(QStringLiteral("host"));
            line.remove(QStringLiteral("port"));
        }
        // Repeats need their own ids: with a count of 8, index 6 wraps to the first line and
        // becomes "line-6", "United States - San Jose 6".
        if (i >= sample.size()) {
            line[QStringLiteral("lid")] = QStringLiteral("line-%1").arg(i);
            line[QStringLiteral("name")] =
                line[QStringLiteral("name")].toString() + QStringLiteral(" %1").arg(i);
        }
        many.append(line);
    }
    return QString::fromUtf8(QJsonDocument(many).toJson(QJsonDocument::Compact));
}

std::optional<int> sampleLatency(const QString& host) {
    // Named by the first label, so the reference service's lines get figures too.
    static const QHash<QString, int> figures{{"us1", 168}, {"jp1", 42}, {"sg1", 73},
                                             {"de1", 236}, {"hk1", 95}, {"lab", 412}};
    // An unlisted or empty host gives no value, not zero.
    const auto it = figures.constFind(host.section(QLatin1Char('.'), 0, 0));
    if (it == figures.constEnd()) return std::nullopt;
    return *it;
}
