#include "base/log_filter.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr auto kInsensitive = QRegularExpression::CaseInsensitiveOption;
constexpr int kMinSecretLength = 8;
constexpr int kMaxSecrets = 8;

// Everything here is made on first use and never destroyed: objects that log from their
// destructors at exit (the preferences store) still find it.
QStringList& secrets() {
    static auto* s = new QStringList;
    return *s;
}

// A name whose value is a secret: "token", "pref_api_user_token", "new_password", "signKey"...
QString secretName() {
    return QStringLiteral(
        R"([\w-]*?(?:token|password|passwd|pwd|secret|authorization|cookie|api[_-]?key|)"
        R"(sign[_-]?key|decrypt[_-]?key|private[_-]?key|session[_-]?id)[\w-]*)");
}
// Keeps a second pass from eating into a marker already placed.
QString unhidden() {
    return QStringLiteral(R"((?!\[hidden\]))");
}
// Longer texts are cut before filtering, which bounds what one costs.
constexpr int kMaxText = 16 * 1024;

// Each rule is applied in turn; a rule's replacement keeps the name and hides the value.
struct Rule {
    QRegularExpression pattern;
    QString replacement;
    bool named = true;  // needs a name or "Bearer" in the text
};

Rule rule(const QString& pattern, const QString& replacement, bool named = true) {
    return {QRegularExpression(pattern, kInsensitive), replacement, named};
}

struct Patterns {
    // The configuration is the server's answer for one line and names its servers and
    // credentials; escaped quotes catch it inside another JSON text.
    QRegularExpression coreConfig{
        QStringLiteral(R"(\\?"(?:outbounds|inbounds|routing|vnext|streamSettings)\\?"\s*:)")};
    // Words that every secret name (and "Bearer") contains: a text without one skips those
    // rules.
    QRegularExpression nameHint{
        QStringLiteral("token|pass|pwd|secret|authori|cookie|key|session|bearer"), kInsensitive};
    // The access log's own form, and the core's informational lines that name a destination
    // ("for URI [example.com:443]", "sniffed domain: example.com", "tcp:example.com:443").
    QRegularExpression access{QStringLiteral(
        R"((?:^|\s)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}(?:\.\d+)? \S+ (?:accepted|rejected)\s)"
        R"(|for URI \[|sniffed domain|\b(?:tcp|udp):[\w.\-\[\]:]+:\d+\b)")};
    QList<Rule> rules = makeRules();

    static QList<Rule> makeRules();
};

const Patterns& patterns() {
    static const auto* p = new Patterns;
    return *p;
}

QList<Rule> Patterns::makeRules() {
    const QString n = secretName();
    const QString u = unhidden();
    const QString h = LogFilter::kHidden;
    return {
        // JSON, and JSON inside a JSON string: "token": "v", \"token\":\"v\", "pwd": 1234
        rule(QStringLiteral(R"re(("%1"\s*:\s*")(?:[^"\\]|\\.)*")re").arg(n),
             QStringLiteral(R"re(\1%1")re").arg(h)),
        rule(QStringLiteral(R"re((\\"%1\\"\s*:\s*\\").*?\\")re").arg(n),
             QStringLiteral(R"re(\1%1\")re").arg(h)),
        rule(QStringLiteral(R"re(("%1"\s*:\s*)%2[^\s",}\]]+)re").arg(n, u),
             QStringLiteral(R"re(\1%1)re").arg(h)),
        // A header pair as Qt prints one: ("Authorization", "v")
        rule(QStringLiteral(R"re(("%1"\s*,\s*")[^"]*")re").arg(n),
             QStringLiteral(R"re(\1%1")re").arg(h)),
        // name="v w", then name=v and name: v (a query, a header line, a sentence)
        rule(QStringLiteral(R"re(((?<![\w-])%1\s*[:=]\s*)"[^"]*")re").arg(n),
             QStringLiteral(R"re(\1"%1")re").arg(h)),
        rule(QStringLiteral(
                 R"re(((?<![\w-])%1\s*[:=]\s*)%2(?:(?:Bearer|Basic|Token)\s+)?[^\s&,;"'<>\]\)]+)re")
                 .arg(n, u),
             QStringLiteral(R"re(\1%1)re").arg(h)),
        // A bearer value or a JSON web token wherever it stands.
        rule(QStringLiteral(R"re(\b(Bearer\s+)%1[\w.~+/=-]+)re").arg(u),
             QStringLiteral(R"re(\1%1)re").arg(h)),
        rule(QStringLiteral(R"re(\beyJ[\w-]+\.[\w-]+\.[\w-]*)re"), h, false),
        // E-mail addresses, "@" or its URL encoding; the last label is a name, not a number.
        // The local part is bounded (64, as addresses allow), which bounds the cost of a long
        // run of address characters.
        rule(QStringLiteral(R"re([\w.+-]{1,64}(?:@|%40)[a-z0-9-]+(?:\.[a-z0-9-]+)*\.[a-z]{2,})re"),
             QStringLiteral("[e-mail]"), false),
        // A core user's id is its credential.
        rule(QStringLiteral(
                 R"re(\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)re"),
             QStringLiteral("[id]"), false),
    };
}

}  // namespace

QString LogFilter::clean(const QString& text) {
    const Patterns& p = patterns();
    if (p.coreConfig.match(text).hasMatch()) return QStringLiteral("[core configuration hidden]");

    QString out = text.size() > kMaxText ? text.left(kMaxText) + QStringLiteral(" [cut]") : text;
    for (const QString& secret : std::as_const(secrets())) out.replace(secret, kHidden);
    const bool named = p.nameHint.match(out).hasMatch();
    for (const Rule& r : p.rules) {
        if (named || !r.named) out.replace(r.pattern, r.replacement);
    }
    return out;
}

bool LogFilter::isAccessLine(const QString& line) {
    return patterns().access.match(line).hasMatch();
}

void LogFilter::rememberSecret(const QString& value) {
    if (value.size() < kMinSecretLength) return;
    QStringList& list = secrets();
    list.removeAll(value);
    list.prepend(value);
    while (list.size() > kMaxSecrets) list.removeLast();
}

void LogFilter::forgetSecretsForTesting() {
    secrets().clear();
}
