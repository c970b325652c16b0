#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

// The bounds every exchange of the program runs under: a server that stalls, trickles or sends
// without end must not hold a call (and the overlay waiting on it) or memory for good.
struct ExchangeLimits {
    int connectTimeoutMs = 10000;
    int receiveTimeoutMs = 10000;  // from the request sent to the first byte of the answer
    int deadlineMs = 30000;        // the whole exchange, redirects included
    qint64 maxBodyBytes = 4 * 1024 * 1024;

    // Pictures fetched from the network are small; a larger answer is not one.
    static ExchangeLimits forIcons() {
        ExchangeLimits l;
        l.maxBodyBytes = 512 * 1024;
        return l;
    }
};

// One HTTP exchange in plain values, as the callers of Network::send give and get it.
struct ExchangeRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> jsonBody;  // sent as application/json
    // Any other body, sent as `bodyType` when there is no JSON body.
    QByteArray body;
    QByteArray bodyType;
    // Cleartext HTTP/2 with prior knowledge: the proxy core's gRPC statistics on loopback.
    bool http2Direct = false;
    ExchangeLimits limits;
    // Only the network check goes the way the desktop's proxy setting says; everything else
    // goes straight to its host (the setting may point at a core that has ended).
    bool viaDesktopProxy = false;
    // A proxy this request must go through, whatever the desktop says ("http://host:port" or
    // "socks5://host:port"): the check that traffic flows through the running core.
    QUrl viaProxy;
};

struct ExchangeResult {
    std::optional<int> status;  // the HTTP status, when an answer came
    bool failed = false;        // the network layer reported an error (a status may still be set)
    bool cutShort = false;      // stopped at one of the limits; the body is then empty
    QString why;                // what went wrong, for the debug log and error messages
    QByteArray body;

    bool isStatus(int lo, int hi) const { return status && *status >= lo && *status <= hi; }
};
