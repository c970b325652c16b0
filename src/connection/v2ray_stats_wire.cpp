/*
 * Encodes and decodes the few protobuf messages of the statistics query, and wraps or unwraps them
 * in gRPC frames. A request goes through encodeQueryStatsRequest and then frame; an answer goes
 * through unframe and then decodeQueryStatsResponse, which hands each nested counter to
 * decodeStat. Both decoders read through Reader, which checks the remaining length before moving
 * on, and a single malformed field makes the whole answer fail instead of giving a partial list.
 * No state outlives a call.
 */
#include "connection/v2ray_stats_wire.h"

namespace V2rayStatsWire {

namespace {

enum WireType { Varint = 0, Fixed64 = 1, Delimited = 2, Fixed32 = 5 };

// An answer holds a few counters per inbound and outbound; far more is not a real answer.
constexpr qsizetype kMaxStats = 65536;

// Writes seven bits per byte, lowest first, with the high bit set on all but the last: 300 becomes
// AC 02, and 0 is the single byte 00.
void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(char(v & 0x7F | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Tag, length, then the bytes: field 1 with "abc" gives 0A 03 61 62 63, where 0A is 1 << 3 | 2.
void putDelimited(QByteArray& out, int field, QByteArrayView bytes) {
    putVarint(out, quint64(field) << 3 | Delimited);
    putVarint(out, quint64(bytes.size()));
    out.append(bytes.data(), bytes.size());
}

// Reads protobuf fields from a view, refusing anything that runs past its end.
class Reader {
  public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_pos == m_bytes.size(); }

    std::optional<quint64> varint() {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_pos >= m_bytes.size()) return std::nullopt;
            const auto byte = quint8(m_bytes[m_pos++]);
            // The tenth byte may only carry the top bit of 64.
            if (shift == 63 && byte > 1) return std::nullopt;
            v |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return v;
        }
        return std::nullopt;
    }

    std::optional<QByteArrayView> bytes(quint64 size) {
        // Compared unsigned against what is left, before the cast to qsizetype: a huge length is
        // refused here and cannot turn negative or overflow m_pos.
        if (size > quint64(m_bytes.size() - m_pos)) return std::nullopt;
        const QByteArrayView v = m_bytes.sliced(m_pos, qsizetype(size));
        m_pos += qsizetype(size);
        return v;
    }

    struct Field {
        quint64 number;
        int type;
    };
    std::optional<Field> tag() {
        const auto t = varint();
        // The low three bits are the wire type and the rest the field number, so 0x12 is field 2,
        // Delimited; number 0 is not valid in protobuf.
        if (!t || (*t >> 3) == 0) return std::nullopt;
        return Field{*t >> 3, int(*t & 7)};
    }

    // Skips the value of a field this reader does not use; groups (3, 4) are refused.
    bool skip(int type) {
        switch (type) {
            case Varint:
                return varint().has_value();
            case Fixed64:
                return bytes(8).has_value();
            case Fixed32:
                return bytes(4).has_value();
            case Delimited: {
                const auto size = varint();
                return size && bytes(*size);
            }
            default:
                return false;
        }
    }

  private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

// Absent fields keep their defaults, an empty name and 0, which matches the encoder leaving them
// out; if a field comes twice, the last one wins.
std::optional<Stat> decodeStat(QByteArrayView message) {
    Reader r(message);
    Stat stat;
    while (!r.atEnd()) {
        const auto field = r.tag();
        if (!field) return std::nullopt;
        if (field->number == 1 && field->type == Delimited) {
            const auto size = r.varint();
            const auto name = size ? r.bytes(*size) : std::nullopt;
            if (!name) return std::nullopt;
            stat.name = name->toByteArray();
        } else if (field->number == 2 && field->type == Varint) {
            const auto value = r.varint();
            if (!value) return std::nullopt;
            stat.value = qint64(*value);
        } else if (!r.skip(field->type)) {
            return std::nullopt;
        }
    }
    return stat;
}

}  // namespace

QByteArray encodeQueryStatsRequest(QByteArrayView pattern, bool reset) {
    QByteArray out;
    // Default values are left out, as protobuf writers do.
    if (!pattern.isEmpty()) putDelimited(out, 1, pattern);
    if (reset) {
        putVarint(out, 2 << 3 | Varint);
        putVarint(out, 1);
    }
    return out;
}

std::optional<QList<Stat>> decodeQueryStatsResponse(QByteArrayView message) {
    Reader r(message);
    QList<Stat> stats;
    while (!r.atEnd()) {
        const auto field = r.tag();
        if (!field) return std::nullopt;
        if (field->number == 1 && field->type == Delimited) {
            const auto size = r.varint();
            const auto body = size ? r.bytes(*size) : std::nullopt;
            const auto stat = body ? decodeStat(*body) : std::nullopt;
            // The 65536th counter is still taken; one more refuses the whole answer.
            if (!stat || stats.size() >= kMaxStats) return std::nullopt;
            stats.append(*stat);
        } else if (!r.skip(field->type)) {
            return std::nullopt;
        }
    }
    return stats;
}

QByteArray encodeQueryStatsResponse(const QList<Stat>& stats) {
    QByteArray out;
    for (const Stat& s : stats) {
        QByteArray stat;
        if (!s.name.isEmpty()) putDelimited(stat, 1, s.name);
        if (s.value != 0) {
            putVarint(stat, 2 << 3 | Varint);
            putVarint(stat, quint64(s.value));
        }
        // Written even when stat is empty, as 0A 00, so that the list keeps its length when
        // decoded.
        putDelimited(out, 1, stat);
    }
    return out;
}

QByteArray frame(QByteArrayView message) {
    QByteArray out(5, '\0');
    const auto size = quint32(message.size());
    // Highest byte first: a message of 300 bytes gets the header 00 00 00 01 2C.
    for (int i = 0; i < 4; ++i) out[1 + i] = char(size >> (24 - 8 * i));
    out.append(message.data(), message.size());
    return out;
}

std::optional<QByteArray> unframe(QByteArrayView body) {
    if (body.size() < 5 || body[0] != '\0') return std::nullopt;
    quint32 size = 0;
    for (int i = 1; i < 5; ++i) size = size << 8 | quint8(body[i]);
    // Five zero bytes are a valid frame of an empty message and give an empty array, not nullopt.
    if (quint64(size) != quint64(body.size() - 5)) return std::nullopt;
    return body.sliced(5).toByteArray();
}

}  // namespace V2rayStatsWire
