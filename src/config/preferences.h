#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class QIODevice;

// The preferences file's format: one JSON object, so integers stay integers across runs. The
// store reads and writes through these; they stand apart so the reader can be fuzzed alone.
namespace PreferencesFile {
bool read(QIODevice& device, QMap<QString, QVariant>& map);
bool write(QIODevice& device, const QMap<QString, QVariant>& map);
// A stored value as an integer: whole numbers within qint64 only.
std::optional<qint64> toInteger(const QVariant& value);
}  // namespace PreferencesFile

// The user's key-value store. Values are held in memory and written to disk soon after each
// change. A stored value of the wrong type reads as absent.
class Preferences {
  public:
    static Preferences& instance();
    // Points the store at another file (tests, or before first use).
    static void openAt(const QString& filePath);
    static QString defaultPath();

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    bool contains(const QString& key) const;
    // Every stored key, sorted.
    QStringList keys() const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void remove(const QString& key);

    // Writes pending changes now.
    void sync();
    QString path() const;
    // Number of set/remove calls since the store was opened.
    quint64 writeCount() const { return m_writes; }

    ~Preferences();

  private:
    explicit Preferences(const QString& filePath);
    void scheduleSync();

    QMap<QString, QVariant> m_values;
    QString m_path;
    quint64 m_writes = 0;
    bool m_syncPending = false;
    bool m_dirty = false;
};

// A cached JSON list or record under one key: show what is stored, then replace it only when
// the server's text differs (compared by MD5 digest).
class CachedJson {
  public:
    explicit CachedJson(QString key) : m_key(std::move(key)) {}

    // Decodes the stored text and remembers its digest; nothing when absent or not JSON.
    std::optional<QJsonDocument> restore();
    // Stores `jsonText` when its digest differs from the remembered one; says whether it did.
    bool replaceIfChanged(const QByteArray& jsonText);
    const QString& digest() const { return m_digest; }

    static QString md5Hex(const QByteArray& bytes);

  private:
    QString m_key;
    QString m_digest;
};
