#include "platform/linux/kde_system_proxy.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

#include "base/debug_log.h"

namespace {

// Tells running KIO users to reread kioslaverc; without it they keep the old proxy until restart.
void announceChange() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        VLOG() << "system proxy: no session bus, KIO not told to reread its settings";
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/KIO/Scheduler"),
                                                     QStringLiteral("org.kde.KIO.Scheduler"),
                                                     QStringLiteral("reparseSlaveConfiguration"));
    signal << QString();
    // A signal has no reply, so this does not tell whether anyone was listening.
    bus.send(signal);
}

}  // namespace

KdeSystemProxy::KdeSystemProxy(int writeTimeoutMs)
    : m_writes(QStringLiteral("kioslaverc"), QStringLiteral("Proxy Settings"), writeTimeoutMs) {
    // Hooked to the drained queue rather than to each write: the four keys of setServer() cause
    // one announcement, sent when the file holds them all, not four with half-changed settings in
    // between.
    m_writes.setOnDrained(announceChange);
}

QString KdeSystemProxy::findWriteTool() {
    for (const char* name : {"kwriteconfig6", "kwriteconfig5"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return QString();
}

QString KdeSystemProxy::configPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kioslaverc");
}

QHash<QString, QString> KdeSystemProxy::readGroup() {
    // KConfig syntax: [Group] headers, key[$flags]=value lines, '#' comments.
    QHash<QString, QString> values;
    QFile f(configPath());
    // A file that is missing or cannot be opened reads as a group without entries, which
    // isEnabled() reports as off.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
    bool inGroup = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header ends the group, so a key of the same name elsewhere in the file is
            // not picked up.
            inGroup = line == QLatin1String("[Proxy Settings]");
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        QString key = line.left(eq).trimmed();
        const qsizetype flags = key.indexOf(QLatin1Char('['));
        // Drops the flags: "ProxyType[$e]=1" is stored as ProxyType with the value 1. The line was
        // split at its first '=', so a value may itself contain that character.
        if (flags >= 0) key = key.left(flags);
        if (!values.contains(key)) values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

QHash<QString, QString> KdeSystemProxy::view() const {
    QHash<QString, QString> values = readGroup();
    const auto& pending = m_writes.pending();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        // A pending entry without a value is a deletion on its way, so the key must vanish from
        // the result even though the file still has it.
        if (it.value()) {
            values.insert(it.key(), *it.value());
        } else {
            values.remove(it.key());
        }
    }
    return values;
}

bool KdeSystemProxy::isEnabled() {
    bool ok = false;
    const int type = view().value(QStringLiteral("ProxyType")).toInt(&ok);
    // A missing or non-numeric type leaves `ok` false and counts as off. Every other non-zero type
    // counts as on, not just the manual one.
    return ok && type != 0;
}

bool KdeSystemProxy::setEnabled(bool on) {
    // 1 is "manually specified"; 0 is "no proxy".
    return write({{QStringLiteral("ProxyType"), on ? QStringLiteral("1") : QStringLiteral("0")}});
}

bool KdeSystemProxy::setServer(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() ||
        url.port() <= 0) {
        VLOG() << "system proxy: not an http://host:port address";
        return false;
    }
    const QString value = QStringLiteral("http://%1 %2").arg(url.host()).arg(url.port());
    // The SOCKS entry is cleared for the same reason as on GNOME: the address is an HTTP proxy.
    return write({{QStringLiteral("httpProxy"), value},
                  {QStringLiteral("httpsProxy"), value},
                  {QStringLiteral("ftpProxy"), value},
                  {QStringLiteral("socksProxy"), QString()}});
}

bool KdeSystemProxy::write(const QList<KwriteconfigQueue::Entry>& entries) {
    const QString tool = findWriteTool();
    if (tool.isEmpty()) {
        VLOG() << "system proxy: neither kwriteconfig6 nor kwriteconfig5 found";
        return false;
    }
    // True from here on means only that the writes are queued; whether they landed is learned from
    // whenSettled() or flush().
    m_writes.enqueue(tool, entries);
    return true;
}

void KdeSystemProxy::whenSettled(std::function<void(bool)> done) {
    m_writes.whenSettled(std::move(done));
}

bool KdeSystemProxy::flush(int msBound) {
    return m_writes.flush(msBound);
}

namespace {

// Must cover each key that setEnabled() and setServer() write, since snapshot() and restore() look
// at no others.
const QStringList& changedKeys() {
    static const QStringList keys{QStringLiteral("ProxyType"), QStringLiteral("httpProxy"),
                                  QStringLiteral("httpsProxy"), QStringLiteral("ftpProxy"),
                                  QStringLiteral("socksProxy")};
    return keys;
}

}  // namespace

QByteArray KdeSystemProxy::snapshot() {
    // Without the tool nothing could be changed or put back, so there is no copy to offer.
    if (findWriteTool().isEmpty()) return {};
    const QHash<QString, QString> values = view();
    QJsonObject copy;
    for (const QString& key : changedKeys()) {
        // An absent key becomes JSON null, which restore() turns into a deletion; a key present
        // with an empty value stays distinct from it.
        copy.insert(key, values.contains(key) ? QJsonValue(values.value(key)) : QJsonValue());
    }
    return QJsonDocument(copy).toJson(QJsonDocument::Compact);
}

bool KdeSystemProxy::restore(const QByteArray& snapshot) {
    const QJsonObject copy = QJsonDocument::fromJson(snapshot).object();
    if (copy.isEmpty()) return false;
    QList<KwriteconfigQueue::Entry> writes;
    for (const QString& key : changedKeys()) {
        if (!copy.contains(key)) continue;
        const QJsonValue v = copy.value(key);
        writes.append({key, v.isNull() ? std::nullopt : std::optional(v.toString())});
    }
    return write(writes);
}

QString KdeSystemProxy::currentServer() {
    const QHash<QString, QString> values = view();
    // Only the manual type uses httpProxy as a fixed address, so the other types give an empty
    // result even if an old address is still stored.
    if (values.value(QStringLiteral("ProxyType")) != QLatin1String("1")) return {};
    // "http://host port" (KIO's form) or "http://host:port".
    QString value = values.value(QStringLiteral("httpProxy"));
    const qsizetype space = value.lastIndexOf(QLatin1Char(' '));
    if (space > 0) value[space] = QLatin1Char(':');
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) return {};
    return QStringLiteral("http://%1:%2").arg(url.host()).arg(url.port());
}
