#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <functional>
#include <optional>

#include "http/api_error.h"
#include "http/model/envelope_records.h"
#include "http/model/request_records.h"

class CoreProcess;
class TunnelHelperClient;
class SecondTimer;

// The connection's states and transitions, in one place. transition() is a pure function of
// the state and one event, giving the next state and the side effects as data; the object
// around it runs those effects (the line-connect request, the core, the system proxy, the
// snack bar, the program's end) and turns what they report into events. One per run, made by
// the application and handed to the home page and the frame.
class ConnectionController : public QObject {
    Q_OBJECT
  public:
    enum Status { Connected = 0, Connecting = 1, Disconnected = 2, Disconnecting = 3 };
    Q_ENUM(Status)

    // What Disconnecting goes on to once the core is gone and the proxy is switched off.
    enum class Then { Nothing, Reconnect, Exit };

    // The tunnel helper's kill switch as this run knows it. A connect that wants it asks for it
    // and waits (Arming) before the line is asked for; Armed (or found armed by a dead run), it
    // stays armed through failures, core deaths and reconnects, and is armed again when the
    // helper reports it gone while a connection is wanted; the user's Disconnect or Exit makes it
    // Disarming: disarmed once that stop has finished.
    enum class KillSwitch { Off, Arming, Armed, Disarming };

    struct Machine {
        Status status = Disconnected;
        Then then = Then::Nothing;  // meaningful in Disconnecting only
        // Each connect and each stop begins a new attempt; reports of older ones are ignored.
        quint64 attempt = 0;
        KillSwitch killSwitch = KillSwitch::Off;
        // Reconnect tries since the connection dropped by itself (Connecting, or Connected until
        // traffic is seen to flow again); 0 otherwise.
        int tries = 0;
        bool operator==(const Machine&) const = default;
    };

    // A dropped connection is tried again at once, then after 1, 2, 4 and 8 s.
    static constexpr int kMaxTries = 5;
    static int backoffSeconds(int failedTries) { return 1 << (failedTries - 1); }

    struct Event {
        enum Kind {
            // Asked for by the user or the program; they always apply to the current attempt.
            Connect,     // also Restart: `flag`: the kill switch is wanted (filled by dispatch)
            Disconnect,  // `flag`: the user's own (a failed connect's stop keeps the kill switch)
            Restart,
            Exit,         // the tray's Exit: stop, then end the program
            ShutDown,     // the program is ending now: everything synchronously
            CheckNeeded,  // the system woke or the network changed: does traffic still flow?
            // Reports, each of the attempt that caused it.
            NoLine,         // no line is selected
            AnswerOk,       // the line's configuration is `text`
            AnswerRefused,  // `result` false, or no configuration
            AnswerError,    // the request failed; `text` says why
            CoreStarted,    // `flag`: the core will say when traffic flows
            CoreReady,
            CoreFailed,  // could not be started; `text` says why
            CoreEnded,   // `code`: its exit status, -1 after a crash
            ReadyTimeout,
            StopFinished,  // the core is gone; `flag`: the system proxy is back
            BackoffEnded,  // the wait before the next reconnect try is over
            FlowOk,        // traffic flows through the core
            FlowFailed,
            // The kill switch's reports belong to no attempt: the switch outlives them.
            KillSwitchFound,   // the helper's switch is armed with no tunnel (a dead run's)
            KillSwitchFailed,  // arming or disarming did not happen; `text`: what to tell
            KillSwitchArmed,   // the helper has armed it as asked
            KillSwitchLost,    // the helper reports it off (someone else turned it off)
        };
        Kind kind = Connect;
        quint64 attempt = 0;
        QString text;
        int code = 0;
        bool flag = false;
    };

    struct Effect {
        enum Kind {
            SendLineConnect,  // ask for the selected line's configuration (NoLine without one)
            StartCore,        // `text`: the configuration; waits for a core still ending
            ArmReadyTimer,
            ArmBackoff,       // BackoffEnded after `seconds`
            RunFlowCheck,     // FlowOk or FlowFailed follows
            StopCore,         // not awaited: StopFinished follows SwitchProxyOff once it is gone
            SwitchProxyOff,   // put the user's proxy settings back
            EndCoreNow,       // synchronously
            PutProxyBackNow,  // synchronously, when this run may have switched it on
            Snack,            // `text`
            Follow,           // handle `follow` at once, as the next event
            Quit,             // end the program with 0
            ArmKillSwitch,
            DisarmKillSwitch,
            DisarmKillSwitchNow,  // synchronously, the program is ending
        };
        Kind kind = SendLineConnect;
        QString text;
        Event::Kind follow = Event::Connect;
        int seconds = 0;
        bool operator==(const Effect&) const = default;
    };

    // What a step tells of a connection that dropped by itself: it dropped and the tries
    // begin, it is back (traffic is seen to flow again), or the tries gave up.
    enum class Recovery { None, Dropped, Restored, Lost };
    Q_ENUM(Recovery)

    struct Step {
        Machine next;
        QList<Effect> effects;
        Recovery recovery = Recovery::None;
    };

    // The whole state machine. Effects belong to `next.attempt`.
    static Step transition(const Machine& machine, const Event& event);

    // `core` is not owned; nullptr makes a core process of its own.
    explicit ConnectionController(CoreProcess* core = nullptr, QObject* parent = nullptr);
    ~ConnectionController() override;

    Status status() const { return m_machine.status; }
    const Machine& machine() const { return m_machine; }
    CoreProcess& core();

    void start();
    void stop();
    void restart();
    // The tray's Exit (ExitAppEvent): ends the core, switches the proxy off, then ends the
    // program with 0.
    void exitApp();
    // For every way the program ends: ends the core at once and switches off a system proxy
    // that this run switched on, before returning, so it can run from aboutToQuit.
    void shutdownNow();
    // Handles one event now (or after the one being handled).
    void dispatch(const Event& event);

    // The tunnel helper that holds the kill switch (not owned); none: no kill switch.
    void setTunnelHelper(TunnelHelperClient* helper);
    // Asks the helper whether a dead run left its kill switch blocking (after the first frame).
    void checkKillSwitchLeftBehind();
    // Disconnected while the kill switch keeps the traffic blocked.
    bool blockedByKillSwitch() const {
        return m_machine.status == Disconnected && m_machine.killSwitch == KillSwitch::Armed;
    }

    // What to connect to: nothing when no line is selected. Dropped when `owner` goes.
    using RequestSource = std::function<std::optional<LineConnect>()>;
    void setRequestSource(QObject* owner, RequestSource source);

    // Tests: another way to send the line-connect request (empty restores the API client), the
    // wait for the tunnel core's ready line, and how the program ends.
    using LineConnectCall =
        std::function<void(const LineConnect&, std::function<void(ApiResult<ResultLine>)>)>;
    void setLineConnectCall(LineConnectCall call) { m_lineConnect = std::move(call); }
    void setReadyTimeout(int ms) { m_readyTimeoutMs = ms; }
    // Tests: another check that traffic flows through the core (empty restores the real one).
    using FlowCheckCall = std::function<void(std::function<void(bool flows)>)>;
    void setFlowCheckCall(FlowCheckCall call) { m_flowCheck = std::move(call); }
    void setExitHandler(std::function<void(int)> exit) { m_exit = std::move(exit); }

  signals:
    void statusChanged(ConnectionController::Status status);
    // Announced once the step's new state is in place, before its effects run; never None.
    void recovery(ConnectionController::Recovery what);
    void killSwitchChanged();

  private:
    struct PendingStart {
        quint64 attempt;
        QString config;
    };
    struct StopReport {
        quint64 attempt;
        bool proxyOff;
    };

    void run(const Effect& effect);
    void sendLineConnect(quint64 attempt);
    void launchPending();
    void onCoreGone();
    void setKillSwitch(bool armed);
    static bool killSwitchWanted();
    void runFlowCheck(quint64 attempt);
    void onBackoffSecond();
    void watchSystemEvents();

    QPointer<CoreProcess> m_core;
    bool m_ownsCore = false;
    Machine m_machine;
    QQueue<Event> m_queue;
    bool m_dispatching = false;
    quint64 m_coreAttempt = 0;                   // the attempt whose core runs
    std::optional<PendingStart> m_pendingStart;  // a start waiting for the old core to end
    std::optional<StopReport> m_stopReport;      // a stop waiting for the core to end
    bool m_proxyMayBeOn = false;  // a system-proxy start happened with no successful stop since
    QPointer<QObject> m_sourceOwner;
    RequestSource m_source;
    LineConnectCall m_lineConnect;
    FlowCheckCall m_flowCheck;
    quint64 m_checkAttempt = 0;  // the attempt whose flow check is under way, 0 when none
    bool m_coreTunnel = false;   // the running core is the tunnel's
    SecondTimer* m_backoffTimer;
    quint64 m_backoffAttempt = 0;
    int m_backoffLeft = 0;  // seconds
    bool m_watchingSystem = false;
    int m_readyTimeoutMs;
    std::function<void(int)> m_exit;
    QPointer<TunnelHelperClient> m_helper;
    int m_killSwitchCalls = 0;  // SetKillSwitch calls not answered yet
};
