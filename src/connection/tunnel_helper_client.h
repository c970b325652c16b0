#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The client side of the privileged tunnel helper (`vantiro-helper`) on the system bus: its kill
// switch and its state. Without a bus or a helper every call answers at once as unavailable, so
// nothing waits on it. The methods are virtual so that tests can put a fake in its place.
class TunnelHelperClient : public QObject {
    Q_OBJECT
  public:
    static inline const QString kService = QStringLiteral("com.vantiro.Helper");
    static inline const QString kPath = QStringLiteral("/com/vantiro/Helper");
    static inline const QString kInterface = QStringLiteral("com.vantiro.Helper1");
    static inline const QString kNotAuthorized =
        QStringLiteral("com.vantiro.Helper.Error.NotAuthorized");

    struct Result {
        QString errorName;  // empty: done
        QString message;
        bool ok() const { return errorName.isEmpty(); }
        bool notAuthorized() const { return errorName == kNotAuthorized; }
    };
    struct State {
        QString tunnel;  // down, starting, up
        bool killSwitchArmed = false;
        bool allowLan = false;
        uint ownerUid = 0;
        static State fromMap(const QVariantMap& map);
        // The switch blocks with no tunnel to carry the traffic (a client that died left it).
        bool blocking() const { return killSwitchArmed && tunnel == QLatin1String("down"); }
    };

    // On the system bus.
    explicit TunnelHelperClient(QObject* parent = nullptr);
    // On another bus (tests: a private bus).
    TunnelHelperClient(const QDBusConnection& bus, QObject* parent = nullptr);

    // Whether the helper's name is owned or can be activated on the bus.
    virtual bool available();
    virtual void setKillSwitch(bool armed, bool allowLan, QObject* context,
                               std::function<void(Result)> done);
    // Waits for the answer, at most `timeoutMs`: for the program's last moments.
    virtual Result setKillSwitchNow(bool armed, bool allowLan, int timeoutMs);
    // Nothing when the helper cannot be asked.
    virtual void state(QObject* context, std::function<void(std::optional<State>)> done);

    static QString unavailableError() {
        return QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    }

  signals:
    void stateChanged(const TunnelHelperClient::State& state);

  protected:
    // Fakes: no bus at all.
    struct NoBus {};
    TunnelHelperClient(NoBus, QObject* parent);

  private slots:
    void onStateChanged(const QVariantMap& map);

  private:
    void listen();

    std::optional<QDBusConnection> m_bus;
};
