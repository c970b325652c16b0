/*
 * Holds the fixed content that the service offers (lines, plans, payment methods, notices, the
 * update document and web pages) and renders it as JSON, SVG or HTML. The tables are constants
 * inside the program, and lookups scan them and report an unknown key with an empty result instead
 * of an error. Links back to the service are built from the origin that the caller passes in, so
 * they can follow the address the client used.
 */
#include "service_catalogue.h"

#include <QJsonDocument>

#include "package_info.h"

// The list is built on first use and lives until the program ends, which is why line() can hand
// out pointers into it.
const QList<ServiceCatalogue::Line>& ServiceCatalogue::lines() {
    static const QList<Line> all{
        {"us-sjc-1", "United States - San Jose", "US", 0, "us1.lines.vantiro.test", 443, true},
        {"jp-tyo-1", "Japan - Tokyo", "JP", 1, "jp1.lines.vantiro.test", 443, true},
        {"sg-sin-1", "Singapore", "SG", 2, "sg1.lines.vantiro.test", 443, true},
        {"de-fra-1", "Germany - Frankfurt", "DE", 3, "de1.lines.vantiro.test", 443, true},
        {"hk-hkg-1", "Hong Kong", "HK", 0, "hk1.lines.vantiro.test", 443, true},
        {"hk-hkg-2", "Hong Kong 2 (maintenance)", "HK", 1, "hk2.lines.vantiro.test", 443, false},
    };
    return all;
}

// Null for an unknown lid. A line that is offline is still found, so a caller that cares must
// check its online field.
const ServiceCatalogue::Line* ServiceCatalogue::line(const QString& lid) {
    for (const auto& l : lines()) {
        if (l.lid == lid) return &l;
    }
    return nullptr;
}

// "data" is sent as an explicit null, so the key is present in each entry although the list
// carries no value for it.
QJsonObject ServiceCatalogue::lineJson(const Line& l) {
    return QJsonObject{{"lid", l.lid},       {"name", l.name},          {"country", l.country},
                       {"type", l.type},     {"host", l.host},          {"port", l.port},
                       {"online", l.online}, {"data", QJsonValue::Null}};
}

const QList<ServiceCatalogue::Plan>& ServiceCatalogue::plans() {
    // Being 64-bit, this makes each product below 64-bit as well. The unit is seconds: 30 * day is
    // 2,592,000.
    constexpr qint64 day = 24 * 3600;
    // The last field is not derived from the lifetime and unit shown to the client, so the two
    // must be changed together: "24" "months" is entered as 730 days. One plan is marked as
    // checked.
    static const QList<Plan> all{
        {1, "1", 1250, "month", false, 30 * day},
        {2, "1", 3000, "quarter", false, 91 * day},
        {3, "6", 5490, "months", false, 182 * day},
        {4, "1", 9900, "year", true, 365 * day},
        {5, "24", 16800, "months", false, 730 * day},
        // A unit the message catalogue does not know: clients show it as sent.
        {6, "2", 990, "week", false, 14 * day},
    };
    return all;
}

const ServiceCatalogue::Plan* ServiceCatalogue::plan(int pid) {
    for (const auto& p : plans()) {
        if (p.pid == pid) return &p;
    }
    return nullptr;
}

QJsonArray ServiceCatalogue::plansJson() {
    QJsonArray out;
    for (const auto& p : plans()) {
        // The lifetime goes out as a string and the price as a number. The plan's length in
        // seconds is not sent. The currency symbol is written as UTF-8 bytes, so it does not
        // depend on the encoding of the source file.
        out.append(QJsonObject{{"pid", p.pid},
                               {"lifetime", p.lifetime},
                               {"price", p.price},
                               {"timeunit", p.timeunit},
                               {"currency", "CNY"},
                               {"currencysymbol", QString::fromUtf8("\xc2\xa5")},
                               {"identity", QStringLiteral("plan-%1").arg(p.pid)},
                               {"checked", p.checked}});
    }
    return out;
}

namespace {
// pm is the lookup key and also the icon's file name, so it must be unique and fit for a URL. The
// colour and letter are used only to draw the icon.
struct Method {
    const char* name;
    const char* pm;
    const char* colour;
    const char* letter;
};
// Clients receive the methods in this order. Colour and letter go into the SVG without escaping,
// so they must hold no markup characters.
const Method kMethods[] = {{"Alipay", "alipay", "#1677ff", "A"},
                           {"WechatPay", "wechat", "#07c160", "W"},
                           {"CreditCard", "card", "#f59e0b", "C"},
                           {"UnionPay", "unionpay", "#e60012", "U"}};

// The match is exact and case-sensitive: "alipay" is found, "Alipay" is not.
const Method* method(const QString& pm) {
    for (const auto& m : kMethods) {
        if (pm == QLatin1String(m.pm)) return &m;
    }
    return nullptr;
}
}  // namespace

QJsonArray ServiceCatalogue::paymentMethodsJson(const QString& origin) {
    QJsonArray out;
    for (const auto& m : kMethods) {
        out.append(QJsonObject{
            {"name", m.name},
            {"pm", m.pm},
            {"icon", QStringLiteral("%1.svg").arg(QLatin1String(m.pm))},
            {"icon_url", QStringLiteral("%1/icons/%2.svg").arg(origin, QLatin1String(m.pm))},
            {"open", 1}});
    }
    return out;
}

bool ServiceCatalogue::hasPaymentMethod(const QString& pm) {
    return method(pm) != nullptr;
}

QByteArray ServiceCatalogue::paymentIconSvg(const QString& pm) {
    const Method* m = method(pm);
    // An empty result marks an unknown method; a real icon is never empty.
    if (!m) return {};
    // The first literal is wrapped in a QByteArray because "+" between two plain C strings would
    // not compile.
    return QByteArray(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
               "viewBox=\"0 0 32 32\"><rect width=\"32\" height=\"32\" rx=\"6\" fill=\"") +
           m->colour +
           "\"/><text x=\"16\" y=\"22\" font-size=\"18\" font-family=\"sans-serif\" "
           "text-anchor=\"middle\" fill=\"#fff\">" +
           m->letter + "</text></svg>";
}

// The times are counted back from now, in seconds: the first notice is 604,800 seconds old and the
// second 86,400. They move with each call, so the notices keep the same age however long the
// service runs.
QJsonArray ServiceCatalogue::noticesJson(const QString& origin, qint64 now) {
    return QJsonArray{
        QJsonObject{{"title", "Welcome to Vantiro VPN"},
                    {"pic", ""},
                    {"link", ""},
                    {"text", QStringLiteral("<div>Thanks for choosing Vantiro. Read the "
                                            "<a href=\"%1/terms.html\">terms</a> before you "
                                            "start.</div>")
                                 .arg(origin)},
                    {"created_at", now - 7 * 24 * 3600}},
        QJsonObject{{"title", "New lines in Singapore and Frankfurt"},
                    {"pic", ""},
                    {"link", ""},
                    {"text",
                     "<div>Two new lines are online. Refresh the line list to see "
                     "them.</div>"},
                    {"created_at", now - 24 * 3600}}};
}

QByteArray ServiceCatalogue::defaultUpdateDocument(const QString& origin) {
    // Captures origin by reference, which is sound because the lambda is used only within this
    // call.
    auto item = [&](int version, const char* name) {
        return QJsonObject{{"version", version},
                           {"name", name},
                           {"force", 0},
                           {"url", origin + QStringLiteral("/download.html")},
                           {"msg", "Faster connects and fixes for the line list."}};
    };
    // The release being built: a client of this build is up to date; tests stage newer ones.
    const int build = QByteArray(PackageInfo::kBuildNumber).toInt();
    // toInt() gives 0 for text that is not a whole number, and that 0 would then be announced for
    // all three platforms.
    const QJsonObject update{{"windows", item(build, PackageInfo::kVersionName)},
                             {"mac", item(build, PackageInfo::kVersionName)},
                             {"ubuntu", item(build, PackageInfo::kVersionName)}};
    // The result is Base64 text around the compact JSON, so a reader has to decode it before
    // parsing.
    return QJsonDocument(update).toJson(QJsonDocument::Compact).toBase64();
}

// Only the exact paths in the table match, so "/" or "/Home.html" gives nullopt, which lets the
// caller tell a missing page from an empty one.
std::optional<QString> ServiceCatalogue::page(const QString& path) {
    struct Page {
        const char* path;
        const char* title;
        const char* body;
    };
    // Titles and bodies are inserted as they stand, so they must already be valid HTML. The
    // strings are read as Latin-1, so anything beyond ASCII needs an HTML entity.
    static const Page pages[] = {
        {"/home.html", "Vantiro VPN", "<p>Fast, private lines in five regions.</p>"},
        {"/download.html", "Download Vantiro VPN",
         "<p>Builds for Windows, macOS and Linux.</p><ul><li>Windows 10 and later</li>"
         "<li>macOS 11 and later</li><li>Debian 12 and Ubuntu 22.04</li></ul>"},
        {"/terms.html", "Terms of Service",
         "<p>These terms govern your use of the Vantiro VPN service.</p>"},
        {"/privacy.html", "Privacy Policy",
         "<p>We keep your e-mail address and the devices that you sign in with; we keep no "
         "record of the traffic that you send through our lines.</p>"},
        {"/chat.html", "Vantiro Support",
         "<p>Our support team answers within one working day. Write to "
         "support@vantiro.test.</p>"},
    };
    for (const auto& p : pages) {
        if (path == QLatin1String(p.path)) {
            // The title fills both places marked %1, and the single arg() call leaves any percent
            // sign inside the body alone.
            return QStringLiteral(
                       "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                       "</head><body><h1>%1</h1>%2</body></html>")
                .arg(QLatin1String(p.title), QLatin1String(p.body));
        }
    }
    return std::nullopt;
}
