#include "http/request_options.h"

void RequestOptions::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : headers) {
        // Names match without regard to case; a match keeps its position and its first spelling,
        // and just the value changes.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

std::optional<QByteArray> RequestOptions::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return std::nullopt;
}

void RequestOptions::setQuery(const QString& key, const QString& value) {
    // Runs backwards so that removeAt() does not shift entries still to be visited. The new pair
    // goes to the end, so replacing a key also moves it there.
    for (int i = query.size() - 1; i >= 0; --i) {
        if (query[i].first == key) query.removeAt(i);
    }
    query.append({key, value});
}

QByteArray RequestOptions::encodeQueryComponent(const QString& value) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const unsigned char c : value.toUtf8()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

QByteArray RequestOptions::encodedQuery() const {
    QByteArray out;
    for (const auto& [key, value] : query) {
        // Even a pair with empty key and value adds '=', so out is empty only before the first
        // pair.
        if (!out.isEmpty()) out += '&';
        out += encodeQueryComponent(key) + '=' + encodeQueryComponent(value);
    }
    return out;
}
