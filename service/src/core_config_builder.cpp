/*
 * Assembles a proxy core's JSON configuration from one request: two loopback inbounds, three
 * tagged outbounds and an ordered list of routing rules. The helpers each make one JSON fragment
 * and build() joins them. Rules name their outbound by tag alone, so "direct" and "block" must be
 * spelled alike in both places. In tunnel mode the finished object passes through
 * TunConfigBuilder::adapt before it is serialised.
 */
#include "core_config_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "tun_config_builder.h"

namespace {

// Sniffing reads the host name out of HTTP and TLS traffic, so domain rules can also match a
// connection that was opened to a bare IP address.
QJsonObject inbound(const char* tag, const char* protocol, int port, const QJsonObject& settings) {
    return QJsonObject{
        {"tag", tag},
        {"listen", "127.0.0.1"},
        {"port", port},
        {"protocol", protocol},
        {"settings", settings},
        {"sniffing", QJsonObject{{"enabled", true}, {"destOverride", QJsonArray{"http", "tls"}}}}};
}

// The kind becomes the JSON key itself: rule("ip", {"geoip:private"}, "direct") gives "ip":
// ["geoip:private"] beside the type and the outbound tag.
QJsonObject rule(const char* kind, const QJsonArray& values, const char* outbound) {
    return QJsonObject{{"type", "field"}, {kind, values}, {"outboundTag", outbound}};
}

QJsonObject vmessOutbound(const CoreConfigBuilder::LineExit& exit) {
    const QJsonObject user{{"id", exit.id}, {"alterId", 0}, {"security", "auto"}};
    const QJsonObject server{
        {"address", exit.address}, {"port", exit.port}, {"users", QJsonArray{user}}};
    return QJsonObject{{"tag", "proxy"},
                       {"protocol", "vmess"},
                       {"settings", QJsonObject{{"vnext", QJsonArray{server}}}}};
}

}  // namespace

QByteArray CoreConfigBuilder::build(const Request& request) {
    const bool tun = request.interfaces == QLatin1String("tun");
    const bool global = request.mode == QLatin1String("global");

    const QJsonArray inbounds{
        inbound("socks-in", "socks", kSocksPort, QJsonObject{{"auth", "noauth"}, {"udp", true}}),
        inbound("http-in", "http", kHttpPort, QJsonObject{})};

    // The line's exit is this machine in the reference deployment, so "proxy" is a freedom
    // outbound and traffic really flows; the first outbound is the default route.
    const QJsonObject proxy =
        request.exit
            ? vmessOutbound(*request.exit)
            : QJsonObject{{"tag", "proxy"}, {"protocol", "freedom"}, {"settings", QJsonObject{}}};
    const QJsonArray outbounds{
        proxy, QJsonObject{{"tag", "direct"}, {"protocol", "freedom"}, {"settings", QJsonObject{}}},
        QJsonObject{{"tag", "block"}, {"protocol", "blackhole"}, {"settings", QJsonObject{}}}};

    // The core takes the first rule that matches, so the ad rule has to come before the ones that
    // send traffic direct. In global mode nothing else is added, and even private addresses use
    // the default route.
    QJsonArray rules;
    if (request.blockAds) rules.append(rule("domain", {"geosite:category-ads-all"}, "block"));
    if (!global) {
        rules.append(rule("domain", {"geosite:private"}, "direct"));
        QJsonArray ips{"geoip:private"};
        static const QRegularExpression twoLetters(QStringLiteral("^[A-Za-z]{2}$"));
        // "DE" adds "geoip:de". An empty or three-letter country adds nothing, which leaves only
        // the private ranges going direct.
        if (twoLetters.match(request.country).hasMatch()) {
            ips.append(QStringLiteral("geoip:") + request.country.toLower());
        }
        // This rule can match a request made by host name because IPIfNonMatch, set below,
        // resolves names that no domain rule caught. Global mode has no IP rule and needs no such
        // lookup.
        rules.append(rule("ip", ips, "direct"));
    }

    // No access log: it names every address the user visits.
    QJsonObject config{{"log", QJsonObject{{"loglevel", "warning"}, {"access", "none"}}},
                       {"inbounds", inbounds},
                       {"outbounds", outbounds},
                       {"routing", QJsonObject{{"domainStrategy", global ? "AsIs" : "IPIfNonMatch"},
                                               {"rules", rules}}}};
    if (tun) TunConfigBuilder::adapt(config);
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}
