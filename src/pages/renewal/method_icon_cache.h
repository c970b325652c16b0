#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Payment-method icons fetched from the addresses the server gives: SVG only, fetched once per
// address for the whole run (failures too), within a size cap and a deadline, straight to the
// host with no proxy, http and https only. A fetch that fails in any way yields no icon.
class MethodIconCache : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kDefaultMaxBytes = 256 * 1024;
    static constexpr int kDefaultTimeoutMs = 10000;

    static MethodIconCache& instance();

    using Ready = std::function<void(const QByteArray& svg)>;
    // Gives the icon's SVG text, or an empty array when the address yields no usable icon.
    // Known addresses answer at once; otherwise `ready` runs later unless `context` is gone.
    void fetch(const QString& address, QObject* context, Ready ready);

    // The icon's SVG when it has arrived; empty otherwise.
    QByteArray cached(const QString& address) const { return m_done.value(address); }
    bool known(const QString& address) const { return m_done.contains(address); }

    // Tests: limits of later fetches, forgetting every address, counting network fetches.
    void setLimits(qint64 maxBytes, int timeoutMs);
    void clear();
    int fetchesStarted() const { return m_started; }

  private:
    MethodIconCache() = default;
    void start(const QString& address);
    void finish(const QString& address, const QByteArray& svg);

    struct Waiter {
        QPointer<QObject> context;
        Ready ready;
    };
    QHash<QString, QByteArray> m_done;
    QHash<QString, QList<Waiter>> m_waiting;
    qint64 m_maxBytes = kDefaultMaxBytes;
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_started = 0;
};
