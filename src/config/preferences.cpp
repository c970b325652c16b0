#include "config/preferences.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>

#include "base/debug_log.h"
#include "base/log_filter.h"
#include "config/pref_keys.h"

namespace {

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
// A folder needs its execute bit to be entered, unlike the file.
constexpr QFile::Permissions kOwnerDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Runs before the file is read or written, so the modes are narrowed before a value is stored. The
// parent folder's own mode changes too, so the path should lie in a folder that belongs to the
// program.
void prepareOwnerOnly(const QString& filePath) {
    const QFileInfo info(filePath);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), kOwnerDir);
    if (!info.exists()) {
        QFile f(filePath);
        if (f.open(QIODevice::WriteOnly)) f.close();
    }
    QFile::setPermissions(filePath, kOwnerFile);
}

std::unique_ptr<Preferences>& storeSlot() {
    static std::unique_ptr<Preferences> s;
    return s;
}

}  // namespace

bool PreferencesFile::read(QIODevice& device, QMap<QString, QVariant>& map) {
    const QByteArray bytes = device.readAll();
    // prepareOwnerOnly() leaves an empty file on a first run, so this is a normal start and is not
    // logged.
    if (bytes.trimmed().isEmpty()) return true;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Broken text is not kept: the next successful sync replaces the file with whatever the map
    // then holds.
    if (!doc.isObject()) {
        VLOG() << "preferences file is not a JSON object; starting empty";
        return true;
    }
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) map.insert(it.key(), it.value().toVariant());
    return true;
}

bool PreferencesFile::write(QIODevice& device, const QMap<QString, QVariant>& map) {
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(o).toJson(QJsonDocument::Indented)) >= 0;
}

std::optional<qint64> PreferencesFile::toInteger(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong();
        case QMetaType::Double: {
            // JSON numbers come back as doubles; only whole values count as integers. The range
            // test comes first: casting a double beyond qint64 is undefined, and a file can hold
            // any number.
            const double d = v.toDouble();
            // The range test is negated so that NaN, which fails both comparisons, is refused as
            // well. The upper bound is exclusive because 2^63 itself does not fit. 5.0 gives 5,
            // while 5.5 gives nothing.
            if (!(d >= -0x1p63 && d < 0x1p63) || d != std::trunc(d)) return std::nullopt;
            return static_cast<qint64>(d);
        }
        default:
            return std::nullopt;
    }
}

QString Preferences::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

Preferences& Preferences::instance() {
    auto& s = storeSlot();
    if (!s) s.reset(new Preferences(defaultPath()));
    return *s;
}

void Preferences::openAt(const QString& filePath) {
    auto& s = storeSlot();
    // Flushed before the new store reads its file; otherwise reopening the same path would load
    // values from before the pending changes. References obtained from instance() are invalid
    // after the reset.
    if (s) s->sync();
    s.reset(new Preferences(filePath));
}

Preferences::Preferences(const QString& filePath) : m_path(filePath) {
    prepareOwnerOnly(filePath);
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) PreferencesFile::read(file, m_values);
    if (const auto token = getString(PrefKeys::API_USER_TOKEN)) LogFilter::rememberSecret(*token);
}

Preferences::~Preferences() {
    // Covers changes whose timer never fired, for example when the program ends before the next
    // turn of the event loop.
    sync();
}

QString Preferences::path() const {
    return m_path;
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const QVariant v = m_values.value(key);
    // The type is tested first because toString() would turn a stored number 5 into "5". An absent
    // key gives an invalid variant, which fails the same test.
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    return PreferencesFile::toInteger(m_values.value(key));
}

bool Preferences::contains(const QString& key) const {
    return m_values.contains(key);
}

QStringList Preferences::keys() const {
    return m_values.keys();
}

void Preferences::setString(const QString& key, const QString& value) {
    // The token must not show in any log, whatever text it turns up in.
    if (key == PrefKeys::API_USER_TOKEN) LogFilter::rememberSecret(value);
    ++m_writes;
    m_values.insert(key, value);
    scheduleSync();
}

void Preferences::setInt(const QString& key, qint64 value) {
    ++m_writes;
    m_values.insert(key, value);
    scheduleSync();
}

void Preferences::remove(const QString& key) {
    ++m_writes;
    m_values.remove(key);
    scheduleSync();
}

void Preferences::scheduleSync() {
    m_dirty = true;
    // A timer already queued will write this change too. Without an application object no timer is
    // set, and the change waits for a direct sync() or the destructor.
    if (m_syncPending || !QCoreApplication::instance()) return;
    m_syncPending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, path = m_path] {
        // The store may have been replaced meanwhile (tests); only sync the live one.
        if (storeSlot().get() == this) sync();
    });
}

void Preferences::sync() {
    m_syncPending = false;
    if (!m_dirty) return;
    // The whole file is replaced at once (written beside it, flushed to disk, renamed over it),
    // so a crash leaves the old file or the new one. One process owns the file (the program runs
    // once per user), so no lock file: taking one cost a second disk flush on every write.
    QSaveFile file(m_path);
    const bool ok =
        file.open(QIODevice::WriteOnly) && PreferencesFile::write(file, m_values) && file.commit();
    QFile::setPermissions(m_path, kOwnerFile);
    if (!ok) {
        VLOG() << "preferences: write failed" << m_path << file.errorString();
        return;  // still dirty: the next change or sync tries again
    }
    m_dirty = false;
}

QString CachedJson::md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

std::optional<QJsonDocument> CachedJson::restore() {
    // An empty digest equals no MD5 text, so after absent or broken data the next
    // replaceIfChanged() stores what it is given.
    m_digest.clear();
    const auto text = Preferences::instance().getString(m_key);
    if (!text) return std::nullopt;
    QJsonParseError err;
    const QByteArray bytes = text->toUtf8();
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) return std::nullopt;
    m_digest = md5Hex(bytes);
    return doc;
}

// Compares with the remembered digest, not with the store, so call restore() first; on a fresh
// object the first call writes even identical text.
bool CachedJson::replaceIfChanged(const QByteArray& jsonText) {
    const QString digest = md5Hex(jsonText);
    if (digest == m_digest) return false;
    Preferences::instance().setString(m_key, QString::fromUtf8(jsonText));
    m_digest = digest;
    return true;
}
