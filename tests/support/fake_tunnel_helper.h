#pragma once

#include <QList>
#include <QTimer>

#include "connection/tunnel_helper_client.h"

// A tunnel helper that is always there: it records each SetKillSwitch, answers with `refuse`
// (empty: done) on the next turn of the event loop, and reports `current` as its state (and,
// through report(), as its signal).
class FakeTunnelHelper : public TunnelHelperClient {
  public:
    struct Call {
        bool armed;
        bool allowLan;
        bool operator==(const Call&) const = default;
    };
    QList<Call> calls;
    QString refuse;
    State current{QStringLiteral("down"), false, false, 1000};

    FakeTunnelHelper() : TunnelHelperClient(NoBus{}, nullptr) {}

    bool available() override { return true; }
    void setKillSwitch(bool armed, bool allowLan, QObject* context,
                       std::function<void(Result)> done) override {
        calls << Call{armed, allowLan};
        if (refuse.isEmpty()) current.killSwitchArmed = armed;
        const Result r{refuse, refuse.isEmpty() ? QString() : QStringLiteral("no")};
        QTimer::singleShot(0, context, [done, r] { done(r); });
    }
    Result setKillSwitchNow(bool armed, bool allowLan, int) override {
        calls << Call{armed, allowLan};
        if (refuse.isEmpty()) current.killSwitchArmed = armed;
        return {refuse, {}};
    }
    // The helper's StateChanged signal.
    void report(const State& s) {
        current = s;
        emit stateChanged(s);
    }
    void state(QObject* context, std::function<void(std::optional<State>)> done) override {
        QTimer::singleShot(0, context, [done, s = current] { done(s); });
    }
};
