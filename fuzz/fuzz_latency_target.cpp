// The check of a line's host and port before the latency probe dials them, on any text a server
// can send as `host`. Whatever goes in it answers (no crash, no hang), and a host it lets through
// is one host: an address that is not the any-address, multicast or broadcast, or a host name whose
// ASCII form uses letters, digits, hyphens and dots only and does not end in a number.
#include <QHostAddress>
#include <QUrl>

#include "connection/latency_probe.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes are the port, the rest the host.
    const qint64 port = (qint64(data[0]) << 8 | data[1]) - 1;
    const QString host = QString::fromUtf8(reinterpret_cast<const char*>(data + 2),
                                           static_cast<qsizetype>(size - 2));
    if (LatencyProbe::check({host, port}) != LatencyProbe::Check::Valid) return 0;
    fuzz::check(port >= 1 && port <= 65535, "let a port outside 1-65535 through", host);
    QHostAddress address;
    if (address.setAddress(host)) {
        fuzz::check(!address.isNull() && address != QHostAddress::AnyIPv4 &&
                        address != QHostAddress::AnyIPv6 && !address.isMulticast() &&
                        !address.isBroadcast(),
                    "let an address that is not one host through", host);
        return 0;
    }
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    fuzz::check(!ace.isEmpty() && ace.size() <= 254, "let an empty or long name through", host);
    for (const QChar c : ace)
        fuzz::check(c.isLetterOrNumber() || c == u'-' || c == u'.', "let a stray character through",
                    host);
    const QString last = ace.section(u'.', -1, -1, QString::SectionSkipEmpty);
    bool numeric = true;
    for (const QChar c : last) numeric = numeric && c.isDigit();
    fuzz::check(!numeric, "let a name ending in a number through", host);
    return 0;
}
