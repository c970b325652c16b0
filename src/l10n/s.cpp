#include "l10n/s.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "config/deployment.h"

namespace {

using Table = QHash<QString, QString>;

struct State {
    QHash<QString, Table> registry;  // stays filled for the whole run
    std::optional<QString> current;  // unset until the first load
    bool loaded = false;
    int registrations = 0;
};

State& state() {
    static State s;
    return s;
}

// The website's address is a deployment setting, so the statement tables hold a marker.
const QString kWebsiteMarker = QStringLiteral("{website}");

Table readTable(const QString& name) {
    Table t;
    QFile f(QStringLiteral(":/l10n/%1.json").arg(name));
    if (!f.open(QIODevice::ReadOnly)) return t;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.value().isString()) t.insert(it.key(), it.value().toString());
    }
    return t;
}

const Table& englishTable() {
    static const Table t = readTable(QStringLiteral("en"));
    return t;
}

// Without a deployment there is no website to point at; the links stay relative, which the
// URL opener refuses, rather than pointing at a made-up host.
QString withWebsite(QString text) {
    if (text.contains(kWebsiteMarker)) {
        const QString website =
            Deployment::hasCurrent() ? Deployment::current().website.toHtmlEscaped() : QString();
        text.replace(kWebsiteMarker, website);
    }
    return text;
}

// The separator of a locale name, as canonicalName places it: "_" or "-" after the language.
qsizetype separatorIndex(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('_') || name[i] == QLatin1Char('-')) return i;
    }
    return -1;
}

// "zh" for "zh_TW": the second candidate when looking for a table.
QString languagePart(const QString& name) {
    const qsizetype sep = separatorIndex(name);
    return (sep < 0 ? name : name.left(sep)).toLower();
}

// The table of the current message locale: the first candidate under which one is registered.
const Table* currentTable() {
    const auto& st = state();
    const QString name = S::currentLocaleName();
    for (const QString& candidate : {name, languagePart(name)}) {
        auto table = st.registry.constFind(candidate);
        if (table != st.registry.constEnd()) return &*table;
    }
    return nullptr;
}

}  // namespace

const QStringList& S::tableNames() {
    static const QStringList names = {QStringLiteral("en"), QStringLiteral("ja_JP"),
                                      QStringLiteral("ko_KR"), QStringLiteral("zh_CN"),
                                      QStringLiteral("zh_TW")};
    return names;
}

QString S::canonicalName(const QString& name) {
    if (name.size() <= 4) return name;
    int sep = -1;
    if (name[2] == QLatin1Char('-') || name[2] == QLatin1Char('_')) {
        sep = 2;
    } else if (name[3] == QLatin1Char('-') || name[3] == QLatin1Char('_')) {
        sep = 3;
    }
    if (sep < 0) return name;
    QString after = name.mid(sep + 1);
    if (after.size() < 4) after = after.toUpper();
    return name.left(sep) + QLatin1Char('_') + after;
}

S S::load(const LocaleId& locale) {
    auto& st = state();
    const QString name = canonicalName(locale.name());
    for (const QString& candidate : {name, languagePart(name)}) {
        if (!tableNames().contains(candidate)) continue;
        if (!st.registry.contains(candidate)) {
            st.registry.insert(candidate, readTable(candidate));
            ++st.registrations;
        }
        break;
    }
    st.current = name;
    st.loaded = true;
    return S();
}

S S::current() {
    Q_ASSERT_X(state().loaded, "S::current", "no locale loaded yet");
    return S();
}

bool S::loaded() {
    return state().loaded;
}

QString S::currentLocaleName() {
    return state().current.value_or(QStringLiteral("en_US"));
}

QStringList S::registeredTables() {
    QStringList names = state().registry.keys();
    names.sort();
    return names;
}

int S::registrations() {
    return state().registrations;
}

void S::resetForTesting() {
    state() = State();
}

std::optional<QString> S::lookup(const QString& key) {
    const Table* table = currentTable();
    if (!table) return std::nullopt;
    auto it = table->constFind(key);
    if (it == table->constEnd()) return std::nullopt;
    return withWebsite(*it);
}

QString S::englishDefault(const QString& key) {
    return withWebsite(englishTable().value(key));
}

QString S::text(const QString& key) {
    if (auto found = lookup(key)) return *found;
    return englishDefault(key);
}

QString messageFor(const QString& key, const QString& fallback) {
    return S::lookup(key).value_or(fallback);
}
