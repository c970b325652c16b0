/*
 * Drives the connection as a state machine. Public calls, core signals, timers, network answers
 * and helper reports all become events for dispatch(), which queues them, asks transition() for
 * the next state and its effects, stores the state, tells listeners, then carries out the effects
 * through run(). Those effects start the slow work, whose outcome comes back as another event.
 * Attempt numbers travel with that work, so a late answer can be told from a current one. A core
 * start waits in m_pendingStart until the previous core has gone.
 */
#include "connection/connection_controller.h"

#include <QCoreApplication>
#include <QTimer>

#include "base/debug_log.h"
#include "base/second_timer.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_platform.h"
#include "connection/core_process.h"
#include "connection/network_check.h"
#include "connection/tunnel_helper_client.h"
#include "connection/tunnel_texts.h"
#include "event/app_config.h"
#include "event/events.h"
#include "event/feedback.h"
#include "http/api_client.h"
#include "http/rest_client.h"
#include "l10n/s.h"
#include "platform/platform.h"
#include "platform/system_events.h"

namespace {

using Machine = ConnectionController::Machine;
using Event = ConnectionController::Event;
using Effect = ConnectionController::Effect;
using Then = ConnectionController::Then;
using KillSwitch = ConnectionController::KillSwitch;
using Recovery = ConnectionController::Recovery;

// The engine gives up on the proxy engine after 15 s; this only catches a core that hangs.
constexpr int kReadyTimeoutMs = 30000;
// How long the way out waits for proxy changes still being written (KDE runs a tool per key).
constexpr int kExitProxyFlushMs = 3000;
// How long the way out waits for the helper to disarm the kill switch.
constexpr int kExitDisarmMs = 3000;

// Indexed by the kind's numeric value, so the names must stand in the order of Event::Kind; a kind
// added there needs its name at the same place here.
const char* eventName(Event::Kind kind) {
    static const char* const names[] = {"connect",
                                        "disconnect",
                                        "restart",
                                        "exit",
                                        "shut down",
                                        "check needed",
                                        "no line",
                                        "answer ok",
                                        "answer refused",
                                        "answer error",
                                        "core started",
                                        "core ready",
                                        "core failed",
                                        "core ended",
                                        "ready time-out",
                                        "stop finished",
                                        "back-off ended",
                                        "flow ok",
                                        "flow failed",
                                        "kill switch found",
                                        "kill switch failed",
                                        "kill switch armed",
                                        "kill switch lost"};
    return names[kind];
}

}  // namespace

ConnectionController::ConnectionController(CoreProcess* core, QObject* parent)
    : QObject(parent), m_core(core), m_readyTimeoutMs(kReadyTimeoutMs) {
    if (!m_core) {
        m_core = new CoreProcess;
        m_ownsCore = true;
    }
    m_exit = [](int code) { QCoreApplication::exit(code); };
    m_backoffTimer = SecondTimer::create(this);
    connect(m_backoffTimer, &SecondTimer::timeout, this, &ConnectionController::onBackoffSecond);
    // Core events carry the attempt the core was launched for, not the machine's current one,
    // which may have moved on while an old core was still ending.
    connect(m_core, &CoreProcess::started, this, [this](bool saysReady) {
        dispatch({Event::CoreStarted, m_coreAttempt, {}, 0, saysReady});
    });
    connect(m_core, &CoreProcess::ready, this, [this] {
        dispatch({Event::CoreReady, m_coreAttempt});
    });
    connect(m_core, &CoreProcess::failedToStart, this, [this](const QString& why) {
        // Queued before onCoreGone(), which may launch the next core and change m_coreAttempt; the
        // event must carry the old number and come first.
        dispatch({Event::CoreFailed, m_coreAttempt, why});
        onCoreGone();
    });
    connect(m_core, &CoreProcess::exited, this, [this](int code) {
        dispatch({Event::CoreEnded, m_coreAttempt, {}, code});
        onCoreGone();
    });
    AppConfig::GLOBAL_EVENT_BUS().on<ExitAppEvent>(this, [this] { exitApp(); });
}

ConnectionController::~ConnectionController() {
    // The core reports its end while it goes; nothing here may hear it.
    if (!m_core) return;
    m_core->disconnect(this);
    // A core passed to the constructor stays with its owner; only one made here is deleted.
    if (m_ownsCore) delete m_core.data();
}

CoreProcess& ConnectionController::core() {
    return *m_core;
}

void ConnectionController::start() {
    dispatch({Event::Connect});
}
void ConnectionController::stop() {
    dispatch({Event::Disconnect, 0, {}, 0, true});
}
void ConnectionController::restart() {
    dispatch({Event::Restart});
}
void ConnectionController::exitApp() {
    dispatch({Event::Exit});
}
void ConnectionController::shutdownNow() {
    dispatch({Event::ShutDown});
}

// The source is asked anew for each line request, so it can give the choice of that moment.
void ConnectionController::setRequestSource(QObject* owner, RequestSource source) {
    m_sourceOwner = owner;
    m_source = std::move(source);
}

void ConnectionController::dispatch(const Event& event) {
    m_queue.enqueue(event);
    // Effects and listeners may report at once; those events wait for this one to finish.
    if (m_dispatching) return;
    m_dispatching = true;
    while (!m_queue.isEmpty()) {
        Event e = m_queue.dequeue();
        // Read when the event is taken up, not when it was queued, so the newest preferences
        // apply.
        if (e.kind == Event::Connect || e.kind == Event::Restart) e.flag = killSwitchWanted();
        const Step step = transition(m_machine, e);
        // An event that neither moves the machine nor asks for an effect passes without a log
        // line.
        if (step.next == m_machine && step.effects.isEmpty()) continue;
        // Never the text of an answer: that is the core configuration.
        const bool why = e.kind == Event::AnswerError || e.kind == Event::CoreFailed;
        VLOG() << "connection:" << eventName(e.kind) << "in" << m_machine.status << "->"
               << step.next.status
               << (step.next.tries ? QStringLiteral("try %1").arg(step.next.tries) : QString())
               << (why ? e.text : QString());
        if (e.kind == Event::StopFinished && !e.flag)
            VLOG() << "system proxy could not be switched off";
        // Both comparisons need the old state, so they come before the assignment below.
        const bool changed = step.next.status != m_machine.status;
        const bool killSwitchMoved = step.next.killSwitch != m_machine.killSwitch;
        // Stored before any signal or effect: listeners see the new state, and run() takes its
        // attempt number from it. A listener that calls start() or stop() here only adds to the
        // queue.
        m_machine = step.next;
        if (changed) emit statusChanged(m_machine.status);
        if (killSwitchMoved) emit killSwitchChanged();
        if (changed && m_machine.status == Connected) watchSystemEvents();
        if (step.recovery != Recovery::None) emit recovery(step.recovery);
        for (const Effect& effect : step.effects) run(effect);
    }
    m_dispatching = false;
}

void ConnectionController::run(const Effect& effect) {
    // Copied once, so each callback below reports for the attempt that began it even if it runs
    // after another has started.
    const quint64 attempt = m_machine.attempt;
    switch (effect.kind) {
        case Effect::SendLineConnect:
            sendLineConnect(attempt);
            break;
        case Effect::StartCore:
            // Kept as pending even when it can launch at once; otherwise onCoreGone() picks it up
            // when the old core ends.
            m_pendingStart = PendingStart{attempt, effect.text};
            // A core still ending would hold the local ports the new one needs.
            if (!m_core->isRunning()) launchPending();
            break;
        case Effect::ArmReadyTimer:
            // The timer is not cancelled when the core gets ready; its event arrives regardless
            // and is told apart by state and attempt.
            QTimer::singleShot(m_readyTimeoutMs, this, [this, attempt] {
                dispatch({Event::ReadyTimeout, attempt});
            });
            break;
        case Effect::ArmBackoff:
            m_backoffAttempt = attempt;
            // Counted down one second at a time by onBackoffSecond(), because the timer itself
            // knows only a single second.
            m_backoffLeft = effect.seconds;
            m_backoffTimer->start();
            break;
        case Effect::RunFlowCheck:
            runFlowCheck(attempt);
            break;
        case Effect::StopCore:
            // Without this, the core's end would make onCoreGone() launch a start that has just
            // been called off.
            m_pendingStart.reset();
            m_core->stop();
            break;
        case Effect::SwitchProxyOff: {
            const bool off = m_core->restoreSystemProxy();
            // Left set after a failure, so that PutProxyBackNow tries again on the way out.
            if (off) m_proxyMayBeOn = false;
            if (m_core->isRunning()) {
                // The stop is finished only when the core has gone too, so the proxy's outcome
                // waits here for onCoreGone().
                m_stopReport = StopReport{attempt, off};
            } else {
                // No core end will come to report the stop, so the event loop does, after the
                // current dispatch has run its queue dry.
                QTimer::singleShot(0, this, [this, attempt, off] {
                    dispatch({Event::StopFinished, attempt, {}, 0, off});
                });
            }
            break;
        }
        case Effect::EndCoreNow:
            m_pendingStart.reset();
            m_core->terminateNow();
            break;
        case Effect::PutProxyBackNow:
            // Without a core start that could have set the proxy, or a change still outstanding,
            // the system's setting is left alone.
            if (m_proxyMayBeOn || m_core->proxyChangeOutstanding()) {
                m_core->restoreSystemProxy();
                m_proxyMayBeOn = false;
            }
            // Also a restore from an earlier stop that is still on its way.
            if (!Platform::systemProxy().flush(kExitProxyFlushMs))
                VLOG() << "system proxy: not every change landed before the program ended";
            break;
        case Effect::Snack:
            Feedback::instance().snack(effect.text);
            break;
        case Effect::Follow:
            // Put at the front, so it is handled before events already waiting, once this step's
            // remaining effects have run.
            m_queue.prepend({effect.follow, attempt});
            break;
        case Effect::Quit:
            m_core->terminateNow();
            m_exit(0);
            break;
        case Effect::ArmKillSwitch:
            setKillSwitch(true);
            break;
        case Effect::DisarmKillSwitch:
            setKillSwitch(false);
            break;
        case Effect::DisarmKillSwitchNow:
            if (m_helper) {
                // Waits for the helper's answer, up to 3 s, where setKillSwitch() would take it in
                // a callback. A failure is logged and does not hold up the exit.
                const auto r = m_helper->setKillSwitchNow(false, false, kExitDisarmMs);
                if (!r.ok()) VLOG() << "kill switch: not disarmed:" << r.errorName;
            }
            break;
    }
}

// Interface mode 0 is the adapter tunnel. With nothing stored the mode defaults to 1, so the
// answer is no although the kill switch itself defaults to on.
bool ConnectionController::killSwitchWanted() {
    auto& prefs = Preferences::instance();
    return prefs.getInt(PrefKeys::SETTING_INTERFACE_MODE).value_or(PrefDefaults::INTERFACE_MODE) ==
               0 &&
           prefs.getInt(PrefKeys::SETTING_KILL_SWITCH).value_or(PrefDefaults::KILL_SWITCH) != 0;
}

void ConnectionController::setTunnelHelper(TunnelHelperClient* helper) {
    if (m_helper) m_helper->disconnect(this);
    m_helper = helper;
    if (!helper) return;
    // The switch as the helper has it, whoever changed it.
    connect(helper, &TunnelHelperClient::stateChanged, this,
            [this](const TunnelHelperClient::State& state) {
                // Sent before this run's own change landed (the helper answers, then reports):
                // the answer decides.
                if (m_killSwitchCalls > 0) return;
                // Armed but not blocking raises no event: the machine hears only of a switch that
                // is off or one that holds traffic back.
                if (!state.killSwitchArmed) {
                    dispatch({Event::KillSwitchLost});
                } else if (state.blocking()) {
                    dispatch({Event::KillSwitchFound});
                }
            });
}

void ConnectionController::checkKillSwitchLeftBehind() {
    if (!m_helper) return;
    m_helper->state(this, [this](std::optional<TunnelHelperClient::State> state) {
        // No answer, or a switch that is not blocking, changes nothing.
        if (state && state->blocking()) dispatch({Event::KillSwitchFound});
    });
}

void ConnectionController::setKillSwitch(bool armed) {
    // No helper: the tunnel core itself says how to install it.
    if (!m_helper) return dispatch({Event::KillSwitchFailed});
    const bool allowLan = Preferences::instance()
                              .getInt(PrefKeys::SETTING_ALLOW_LAN)
                              .value_or(PrefDefaults::ALLOW_LAN) != 0;
    // A count, not a flag, since arming and disarming can overlap: with two calls out, reports
    // stay ignored until both have answered.
    ++m_killSwitchCalls;
    m_helper->setKillSwitch(armed, allowLan, this, [this, armed](TunnelHelperClient::Result r) {
        --m_killSwitchCalls;
        if (r.ok()) {
            // A successful disarm raises no event of its own; a failure of either kind raises
            // KillSwitchFailed below.
            if (armed) dispatch({Event::KillSwitchArmed});
            return;
        }
        VLOG() << "kill switch:" << r.errorName;
        // Stays empty when the helper is unavailable, the same textless event as having no helper
        // at all.
        QString why;
        if (r.notAuthorized()) {
            why = S().kill_switch_not_allowed();
        } else if (r.errorName != TunnelHelperClient::unavailableError()) {
            why = S().kill_switch_failed();
        }
        dispatch({Event::KillSwitchFailed, 0, why});
    });
}

void ConnectionController::sendLineConnect(quint64 attempt) {
    const std::optional<LineConnect> request =
        m_sourceOwner && m_source ? m_source() : std::optional<LineConnect>();
    if (!request) {
        dispatch({Event::NoLine, attempt});
        return;
    }
    // The answer may come after the controller has been destroyed, so the callback checks this
    // pointer before touching anything.
    QPointer<ConnectionController> self(this);
    auto answered = [self, attempt](ApiResult<ResultLine> answer) {
        if (!self) return;
        if (!answer.ok())
            return self->dispatch({Event::AnswerError, attempt, answer.error().message});
        const ResultLine& r = answer.value();
        // Anything short of an explicit true with data counts as a refusal, kept apart from a
        // request that failed.
        if (r.result != true || !r.entities || !r.entities->data)
            return self->dispatch({Event::AnswerRefused, attempt});
        self->dispatch({Event::AnswerOk, attempt, *r.entities->data});
    };
    if (m_lineConnect) {
        m_lineConnect(*request, answered);
    } else {
        APIClient::create(this)->lineConnect(*request, answered);
    }
}

void ConnectionController::launchPending() {
    const PendingStart pending = *m_pendingStart;
    // Cleared before the core starts: if start() reports a failure at once, onCoreGone() must not
    // find the same start again.
    m_pendingStart.reset();
    // The machine has moved on since this start was asked for, so its configuration is dropped.
    if (pending.attempt != m_machine.attempt) return;
    // Set before start(), whose signals may come at once and read it.
    m_coreAttempt = pending.attempt;
    // Remembered for the running core, because the preference may change before a flow check needs
    // the mode. An absent value does not equal 0 and means proxy mode.
    m_coreTunnel = Preferences::instance().getInt(PrefKeys::SETTING_INTERFACE_MODE) == 0;
    // From here the core process may switch the system proxy on (not in tunnel mode).
    if (!m_coreTunnel) m_proxyMayBeOn = true;
    m_core->start(pending.config);
}

// Runs after each core end or failed start. The finished stop is reported first, then a waiting
// start goes ahead, so on a restart the old attempt closes before the new core launches.
void ConnectionController::onCoreGone() {
    if (m_stopReport) {
        const StopReport report = *m_stopReport;
        // Emptied before dispatching, as the event's effects may leave a new report here.
        m_stopReport.reset();
        dispatch({Event::StopFinished, report.attempt, {}, 0, report.proxyOff});
    }
    if (m_pendingStart) launchPending();
}

void ConnectionController::runFlowCheck(quint64 attempt) {
    // A wake-up brings a burst of network changes: the check under way answers for them all.
    if (m_checkAttempt == attempt) return;
    m_checkAttempt = attempt;
    QPointer<ConnectionController> self(this);
    auto done = [self, attempt](bool flows) {
        if (!self) return;
        // Only the check that set the mark clears it: if attempt 5 began a check while that of
        // attempt 4 was out, the late answer for 4 must leave the 5 in place. Clearing comes
        // before the dispatch, so the event may start another check.
        if (self->m_checkAttempt == attempt) self->m_checkAttempt = 0;
        self->dispatch({flows ? Event::FlowOk : Event::FlowFailed, attempt});
    };
    if (m_flowCheck) {
        m_flowCheck(done);
    } else {
        NetworkCheck::flows(NetworkCheck::coreProxy(CorePlatform::current(), m_coreTunnel), this,
                            done);
    }
}

void ConnectionController::onBackoffSecond() {
    // A stop, restart or exit since then has begun another attempt: nothing is waited for.
    if (m_backoffAttempt != m_machine.attempt) return;
    // With 3 seconds to wait, the first two time-outs leave 2 and 1 and start the timer again; the
    // third reaches 0 and reports the end.
    if (--m_backoffLeft > 0) {
        m_backoffTimer->start();
        return;
    }
    dispatch({Event::BackoffEnded, m_backoffAttempt});
}

// Opened on the first Connected, not at start: the system bus costs start-up time and only
// matters while a connection runs.
void ConnectionController::watchSystemEvents() {
    // Connected is reached again after each reconnection; a second set of connections would report
    // every wake-up twice.
    if (m_watchingSystem) return;
    m_watchingSystem = true;
    SystemEvents& events = Platform::systemEvents();
    connect(&events, &SystemEvents::resumed, this, [this] {
        VLOG() << "connection: the system woke";
        // The subscription outlives the connection that opened it, so this event can also arrive
        // while nothing is connected.
        dispatch({Event::CheckNeeded});
    });
    connect(&events, &SystemEvents::networkChanged, this, [this] {
        VLOG() << "connection: the network changed";
        dispatch({Event::CheckNeeded});
    });
}
