/*
 * Tests the connection logic at two levels. The pure transition function is compared with a table:
 * a machine state and an event go in, the next state and an ordered list of effects come out. Then
 * real controllers run with shell scripts as cores, line-connect answers held back by the test,
 * timers fired by hand, and a fake system proxy and tunnel helper. The attempt number links the
 * two levels: a report about work already given up carries an old number and must change nothing.
 * Much of what is tested is therefore the order in which stops, answers and core exits arrive.
 */
#include <signal.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/connection_controller.h"
#include "connection/core_process.h"
#include "connection/tunnel_texts.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "support/fake_tunnel_helper.h"
#include "support/fakes.h"
#include "support/manual_timer.h"
#include "support/network_watch.h"

namespace {

using C = ConnectionController;
using Event = C::Event;
using Effect = C::Effect;
using Machine = C::Machine;
using Then = C::Then;
using Effects = QList<Effect>;
using Statuses = QList<C::Status>;
using Recoveries = QList<C::Recovery>;
using Reports = QList<QPair<int, int>>;  // (event kind, how many attempts back)

// Reports are built relative to this number: now() uses 7, late() uses 6, and a transition that
// begins a new attempt leads to 8. It must be at least 2, so that the late number does not become
// 0, which marks events that belong to no attempt.
constexpr quint64 kNow = 7;  // the attempt under way in every row

// Leaves the kill switch and the number of tries at their defaults, which the rows rely on as off
// and zero. Comparisons cover the whole machine, so a row built with this also checks that neither
// of them changed.
Machine in(C::Status status, Then then = Then::Nothing) {
    return {status, then, kNow};
}
// After a transition that began a new attempt.
Machine begun(C::Status status, Then then = Then::Nothing) {
    // The raised number is what turns reports of the attempt before it into late ones.
    return {status, then, kNow + 1};
}
// Reconnecting after the connection dropped: `tries` made so far.
Machine trying(C::Status status, int tries) {
    return {status, Then::Nothing, kNow, C::KillSwitch::Off, tries};
}
// The state after a failed or a newly begun try: the number of tries is kept or raised by the row,
// while the attempt always moves on by one, so the failed core's remaining reports no longer
// count.
Machine begunTry(C::Status status, int tries) {
    return {status, Then::Nothing, kNow + 1, C::KillSwitch::Off, tries};
}
// Asked-for events carry no attempt of their own (0 is never the current one).
Event asked(Event::Kind kind) {
    return {kind};
}
// The last two values mean different things by kind. For CoreEnded the code is the core's exit
// code. The flag says `tunnel core` for CoreStarted, `proxy is off` for StopFinished, `kill switch
// wanted` for Connect and Restart, and `the user's own` for Disconnect.
Event now(Event::Kind kind, QString text = {}, int code = 0, bool flag = false) {
    return {kind, kNow, text, code, flag};
}
// The same report from the attempt before. In the table such a row expects the machine to come out
// unchanged and without effects.
Event late(Event::Kind kind, QString text = {}, int code = 0, bool flag = false) {
    return {kind, kNow - 1, text, code, flag};
}
Effect snack(const QString& text) {
    return {Effect::Snack, text};
}
// An effect that makes the controller handle another event itself. That is how a failure passes
// through Disconnected and then starts the stop sequence.
Effect follow(Event::Kind kind) {
    return {Effect::Follow, {}, kind};
}
// Event::Connect is only a filler here: the follow field stands before the seconds in the struct
// and has to be given some value.
Effect backoff(int seconds) {
    return {Effect::ArmBackoff, {}, Event::Connect, seconds};
}
// Effect lists are compared in order, so ending the core before the proxy is switched off is part
// of what the rows check.
const Effects kStop{{Effect::StopCore}, {Effect::SwitchProxyOff}};
const Effects kConnect{{Effect::SendLineConnect}};
// A failed connect does not clean up by itself. It goes to Disconnected and follows up with a
// Disconnect, whose own transition then stops the core and switches the proxy off.
const Effects kFail{follow(Event::Disconnect)};
// Unlike kStop this leaves the system proxy on. While a dropped connection is being tried again,
// programs keep pointing at the core's port and wait, instead of going out directly.
const Effects kRetryNow{{Effect::StopCore}, {Effect::SendLineConnect}};
const Effects kCheck{{Effect::RunFlowCheck}};

using KS = C::KillSwitch;
// Takes the machine by value, so it can wrap in(), begun() or begunTry() and change just the one
// field.
Machine with(KS killSwitch, Machine m) {
    m.killSwitch = killSwitch;
    return m;
}
// A connect or restart in the tunnel mode with the kill switch on.
Event wanting(Event::Kind kind) {
    return {kind, 0, {}, 0, true};
}
// The user's own Disconnect.
Event userStop() {
    return {Event::Disconnect, 0, {}, 0, true};
}

// A core that keeps its input's text as its name and notes when it starts and when it ends.
const char* kNamedCore =
    "#!/bin/sh\n"
    "name=$(cat)\n"
    "echo \"$name started\" >> \"$0.log\"\n"
    "trap 'echo \"$name ended\" >> \"$0.log\"; exit 0' TERM\n"
    "while :; do sleep 0.05; done\n";
// A tunnel core that never says it is up.
const char* kSilentCore = "#!/bin/sh\ncat >/dev/null\nexec sleep 60\n";

// A successful answer. The configuration text is what the controller feeds to the core, and the
// named core uses that text as its name, so the log shows which answer started which core.
ApiResult<ResultLine> configAnswer(const QString& config) {
    Line line;
    line.data = config;
    ResultLine r;
    r.result = true;
    r.entities = line;
    return r;
}
// The request got no response at all. For the state machine this is an AnswerError, not the
// AnswerRefused of a server that said no.
ApiResult<ResultLine> noAnswer() {
    return ApiError{ApiError::Kind::NoResponse, 0, QStringLiteral("refused")};
}

}  // namespace

Q_DECLARE_METATYPE(ConnectionController::Machine)
Q_DECLARE_METATYPE(ConnectionController::Event)
Q_DECLARE_METATYPE(ConnectionController::Effect)

char* toString(const ConnectionController::Machine& m) {
    // QCOMPARE finds this overload by the argument's type and prints both sides with it when a row
    // fails; without it the message would not show how the machines differ. QTest::toString
    // allocates the text and QCOMPARE frees it.
    return QTest::toString(QStringLiteral("%1 then %2 attempt %3 tries %4 kill switch %5")
                               .arg(QMetaEnum::fromType<C::Status>().valueToKey(m.status))
                               .arg(int(m.then))
                               .arg(m.attempt)
                               .arg(m.tries)
                               .arg(int(m.killSwitch)));
}
char* toString(const ConnectionController::Effect& e) {
    return QTest::toString(QStringLiteral("effect %1 '%2' follow %3 seconds %4")
                               .arg(e.kind)
                               .arg(e.text)
                               .arg(e.follow)
                               .arg(e.seconds));
}

// The state machine as a table, then the object that runs it with stand-in cores and answers.
class TestConnectionController : public QObject {
    Q_OBJECT
    TestWorld world{141};
    // Holds the two core scripts for the whole run. The named core writes its log beside itself as
    // its own path plus `.log`, which is why the log appears here as `zrp.log`.
    QTemporaryDir coreDir;
    QList<std::function<void(ApiResult<ResultLine>)>> answers;  // line-connect requests held

    static void row(const char* name, Machine from, Event event, Machine to, Effects effects) {
        QTest::newRow(name) << from << event << to << effects;
    }
    // No file yet reads as an empty log, so waiting loops can poll this before the core has
    // written anything.
    QByteArray coreLog() {
        QFile f(coreDir.filePath(QStringLiteral("zrp.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The controller over a core of its own in the test's core folder, asking the test for
    // the line's configuration.
    std::unique_ptr<C> make() {
        // The callbacks capture the test object, and the line-connect call only stores `done`.
        // Nothing is answered until a test calls answer() or answerNothing(), so each test decides
        // whether an answer comes before or after a stop.
        auto c = std::make_unique<C>();
        c->core().setCoreDirectory(coreDir.path());
        c->setRequestSource(this, [] {
            LineConnect request;
            request.lid = QStringLiteral("l1");
            return std::optional<LineConnect>(request);
        });
        c->setLineConnectCall(
            [this](const LineConnect&, std::function<void(ApiResult<ResultLine>)> done) {
                answers << done;
            });
        return c;
    }
    // Answers the oldest held request with `config`.
    bool answer(const QString& config) {
        // Returns false when no request is held, so that QVERIFY at the call fails instead of the
        // list being read while empty. takeFirst removes the callback before it runs, so a new
        // request made from inside it is simply added behind the others.
        if (answers.isEmpty()) return false;
        answers.takeFirst()(configAnswer(config));
        return true;
    }
    bool answerNothing() {
        if (answers.isEmpty()) return false;
        answers.takeFirst()(noAnswer());
        return true;
    }
    // Ends the running core as a crash would.
    static bool killCore(C& c) {
        // The pid is checked because kill() with 0 or a negative number would signal a whole
        // process group. SIGKILL cannot be trapped, so a core ended this way leaves no `ended`
        // line in the log, while one stopped by the controller does.
        const qint64 pid = c.core().processId();
        return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
    }
    // Seconds of the back-off timer until the next line-connect request; -1 when the timer
    // stops first.
    int secondsUntilRequest(ManualSecondTimer& backoff) {
        // Each fire is one second of the back-off. With a wait of 4 the first three fires bring no
        // request, the fourth does, and the result is 4. The limit of 60 keeps a timer that never
        // leads to a request from looping for ever.
        int seconds = 0;
        while (answers.isEmpty()) {
            if (!backoff.fire() || ++seconds > 60) return -1;
        }
        return seconds;
    }
    static Recoveries recovered(const QSignalSpy& spy) {
        Recoveries out;
        for (const auto& args : spy) out << args.first().value<C::Recovery>();
        return out;
    }
    static Statuses seen(const QSignalSpy& spy) {
        Statuses out;
        for (const auto& args : spy) out << args.first().value<C::Status>();
        return out;
    }
    // Connected through the named core `first`; the new controller's back-off timer is the
    // newest of `timers`.
    std::unique_ptr<C> connected(ManualTimers& timers, QPointer<ManualSecondTimer>& backoff) {
        // The timer has to be picked up right after make(), before anything creates a newer one.
        // Failures are returned as null because QVERIFY can only be used in a function returning
        // void; callers check the pointer. Waiting for the log line makes sure that the script is
        // really running before a test kills it.
        auto c = make();
        backoff = timers.last;
        c->start();
        if (!answer(QStringLiteral("first"))) return nullptr;
        if (!QTest::qWaitFor([&] { return coreLog() == "first started\n"; }, 5000)) return nullptr;
        return c->status() == C::Connected ? std::move(c) : nullptr;
    }

  private slots:
    void initTestCase() {
        // Fixes the language, since the tests compare messages shown by the controller with texts
        // fetched separately, and both must come from the same locale.
        AppLocalizationDelegate::apply({QStringLiteral("en"), QStringLiteral("US")});
        const std::pair<const char*, const char*> cores[] = {{"zrp", kNamedCore},
                                                             {"zrt", kSilentCore}};
        for (const auto& [name, script] : cores) {
            QFile f(coreDir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(script);
            f.close();
            // The scripts are started as programs, so the owner's execute bit has to be set.
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
    }
    // Runs before each test function and each row. Preferences, the fake proxy and the feedback
    // queue are shared, and the held answers and the core log belong to the one test object, so
    // leftovers of any of them would be taken for the next test's own. Tests that set no interface
    // mode rely on this reset and run in the proxy mode.
    void init() {
        world.resetPreferences();
        world.systemProxy = FakeSystemProxy();
        Feedback::instance().reset();
        answers.clear();
        QFile::remove(coreDir.filePath(QStringLiteral("zrp.log")));
    }

    // A row reads: from this machine, on this event, to that machine, with these effects in this
    // order. An empty effect list together with an unchanged machine means that the event is
    // ignored.
    void transition_data() {
        QTest::addColumn<Machine>("from");
        QTest::addColumn<Event>("event");
        QTest::addColumn<Machine>("to");
        QTest::addColumn<Effects>("effects");
        using E = Event;
        const auto Con = C::Connected, Cing = C::Connecting, Dis = C::Disconnected,
                   Ding = C::Disconnecting;

        // The connect control, and the operations behind it.
        row("connect in Disconnected", in(Dis), asked(E::Connect), begun(Cing), kConnect);
        row("connect in Connecting", in(Cing), asked(E::Connect), in(Cing), {});
        row("connect in Connected", in(Con), asked(E::Connect), in(Con), {});
        // A connect need not wait for the running stop. It begins attempt 8, so the stop's own
        // StopFinished, which still carries 7, arrives as a late report and cannot end the new
        // connect.
        row("connect in Disconnecting", in(Ding), asked(E::Connect), begun(Cing), kConnect);
        // Once an exit has been asked for, a connect, disconnect or restart no longer changes
        // anything; the stop that is running leads to the end of the program.
        row("connect while exiting", in(Ding, Then::Exit), asked(E::Connect), in(Ding, Then::Exit),
            {});
        // Even here the whole stop runs. Failed connects depend on it, because they are already in
        // Disconnected when their follow-up Disconnect arrives, and the core and the proxy still
        // have to be dealt with.
        row("disconnect in Disconnected", in(Dis), asked(E::Disconnect), begun(Ding), kStop);
        row("disconnect in Connecting", in(Cing), asked(E::Disconnect), begun(Ding), kStop);
        row("disconnect in Connected", in(Con), asked(E::Disconnect), begun(Ding), kStop);
        // Only the plan for afterwards is dropped. The attempt stays 7 because the stop already
        // running reports with that number; raising it would make its StopFinished late and leave
        // the machine in Disconnecting.
        row("disconnect cancels a reconnect", in(Ding, Then::Reconnect), asked(E::Disconnect),
            in(Ding), {});
        row("disconnect while exiting", in(Ding, Then::Exit), asked(E::Disconnect),
            in(Ding, Then::Exit), {});

        // Restart: a stop, then a connect; while a stop runs, a connect at once.
        row("restart in Disconnected", in(Dis), asked(E::Restart), begun(Cing), kConnect);
        // The wish to connect again is kept in `then` until the stop has finished, so the old core
        // and the proxy are dealt with first.
        row("restart in Connecting", in(Cing), asked(E::Restart), begun(Ding, Then::Reconnect),
            kStop);
        row("restart in Connected", in(Con), asked(E::Restart), begun(Ding, Then::Reconnect),
            kStop);
        row("restart in Disconnecting", in(Ding), asked(E::Restart), begun(Cing), kConnect);
        row("restart while exiting", in(Ding, Then::Exit), asked(E::Restart), in(Ding, Then::Exit),
            {});

        // The tray's Exit stops first; the end of the program is a synchronous stop.
        row("exit in Disconnected", in(Dis), asked(E::Exit), begun(Ding, Then::Exit), kStop);
        row("exit in Connecting", in(Cing), asked(E::Exit), begun(Ding, Then::Exit), kStop);
        row("exit in Connected", in(Con), asked(E::Exit), begun(Ding, Then::Exit), kStop);
        // The stop is already on its way, so nothing new is started: only its outcome changes,
        // from resting in Disconnected to quitting.
        row("exit in Disconnecting", in(Ding), asked(E::Exit), in(Ding, Then::Exit), {});
        row("exit during a reconnect", in(Ding, Then::Reconnect), asked(E::Exit),
            in(Ding, Then::Exit), {});
        // These two effects are done before the call returns, so no StopFinished is waited for and
        // the machine goes straight to Disconnected. The new attempt number makes whatever is
        // still under way late.
        const Effects now_{{Effect::EndCoreNow}, {Effect::PutProxyBackNow}};
        row("shut down in Connected", in(Con), asked(E::ShutDown), begun(Dis), now_);
        row("shut down in Connecting", in(Cing), asked(E::ShutDown), begun(Dis), now_);
        row("shut down in Disconnecting", in(Ding, Then::Exit), asked(E::ShutDown), begun(Dis),
            now_);
        row("shut down in Disconnected", in(Dis), asked(E::ShutDown), begun(Dis), now_);

        // The line-connect answer.
        row("no line", in(Cing), now(E::NoLine), in(Dis), {snack(S().please_select_a_line())});
        row("answer ok", in(Cing), now(E::AnswerOk, "cfg"), in(Cing), {{Effect::StartCore, "cfg"}});
        // The expected state is Disconnected with the attempt still at 7. The Disconnect that
        // follows is what raises it, as a transition of its own.
        row("answer refused", in(Cing), now(E::AnswerRefused), in(Dis), kFail);
        row("answer error", in(Cing), now(E::AnswerError, "down"), in(Dis), kFail);
        row("late answer ok", in(Cing), late(E::AnswerOk, "cfg"), in(Cing), {});
        row("late answer refused", in(Cing), late(E::AnswerRefused), in(Cing), {});
        row("late answer error", in(Cing), late(E::AnswerError, "down"), in(Cing), {});
        row("late no line", in(Cing), late(E::NoLine), in(Cing), {});
        // The number is current here, so the attempt alone does not protect: an answer is also
        // ignored unless the machine is Connecting.
        row("answer ok after a stop", in(Ding), now(E::AnswerOk, "cfg"), in(Ding), {});
        row("answer ok in Connected", in(Con), now(E::AnswerOk, "cfg"), in(Con), {});

        // The core's start.
        row("proxy core started", in(Cing), now(E::CoreStarted), in(Con), {});
        // For a tunnel core a running process does not yet mean a working tunnel. The status stays
        // Connecting, and either CoreReady or the time-out armed here decides.
        row("tunnel core started", in(Cing), now(E::CoreStarted, {}, 0, true), in(Cing),
            {{Effect::ArmReadyTimer}});
        row("tunnel ready", in(Cing), now(E::CoreReady), in(Con), {});
        row("core failed to start", in(Cing), now(E::CoreFailed, "no file"), in(Dis), kFail);
        row("late core started", in(Cing), late(E::CoreStarted), in(Cing), {});
        row("late tunnel ready", in(Cing), late(E::CoreReady), in(Cing), {});
        row("late core failure", in(Cing), late(E::CoreFailed, "no file"), in(Cing), {});
        row("ready again in Connected", in(Con), now(E::CoreReady), in(Con), {});
        row("ready time-out", in(Cing), now(E::ReadyTimeout), in(Dis),
            {snack(TunnelTexts::couldNotStart()), follow(E::Disconnect)});
        row("late ready time-out", in(Cing), late(E::ReadyTimeout), in(Cing), {});
        // The timer may still fire after the tunnel has come up. It carries the current number, so
        // the status has to rule it out.
        row("ready time-out in Connected", in(Con), now(E::ReadyTimeout), in(Con), {});

        // The core's end.
        row("core ends in Connected", in(Con), now(E::CoreEnded, {}, 1), begunTry(Cing, 1),
            kRetryNow);
        row("stopped core ends in Connected", in(Con), late(E::CoreEnded, {}, 1), in(Con), {});
        // On a first connect, exit code 3 leads to the text about a missing right and 7 to the one
        // about the helper. The other codes tried below, 4 and -1, get the general text that the
        // tunnel could not start.
        row("tunnel core ends: missing right", in(Cing), now(E::CoreEnded, {}, 3), in(Dis),
            {snack(TunnelTexts::missingRight()), follow(E::Disconnect)});
        row("tunnel core ends: no helper", in(Cing), now(E::CoreEnded, {}, 7), in(Dis),
            {snack(TunnelTexts::helperMissing()), follow(E::Disconnect)});
        row("tunnel core ends: device", in(Cing), now(E::CoreEnded, {}, 4), in(Dis),
            {snack(TunnelTexts::couldNotStart()), follow(E::Disconnect)});
        row("tunnel core crashes", in(Cing), now(E::CoreEnded, {}, -1), in(Dis),
            {snack(TunnelTexts::couldNotStart()), follow(E::Disconnect)});
        row("stopped core ends in Connecting", in(Cing), late(E::CoreEnded, {}, 3), in(Cing), {});
        // The core's exit is only one part of a stop. Staying in Disconnecting until StopFinished
        // leaves time for the proxy to be switched off too.
        row("core ends in Disconnecting", in(Ding), now(E::CoreEnded), in(Ding), {});
        row("stopped core ends in Disconnecting", in(Ding), late(E::CoreEnded), in(Ding), {});
        row("core ends in Disconnected", in(Dis), now(E::CoreEnded), in(Dis), {});
        row("stopped core ends in Disconnected", in(Dis), late(E::CoreEnded), in(Dis), {});

        // The end of a stop, whatever became of the proxy.
        row("stop finished, proxy off", in(Ding), now(E::StopFinished, {}, 0, true), in(Dis), {});
        // Without the flag the proxy was not switched off. The stop is over all the same, so the
        // machine does not hang in Disconnecting because of it.
        row("stop finished, proxy kept", in(Ding), now(E::StopFinished), in(Dis), {});
        // The restart passes through Disconnected and comes back by a follow-up Connect, so it
        // takes the same path as a connect asked for by the user.
        row("stop finished, reconnect", in(Ding, Then::Reconnect),
            now(E::StopFinished, {}, 0, true), in(Dis), {follow(E::Connect)});
        row("stop finished, exit", in(Ding, Then::Exit), now(E::StopFinished), in(Dis),
            {{Effect::Quit}});
        row("late stop finished", in(Ding), late(E::StopFinished, {}, 0, true), in(Ding), {});
        row("late stop finished, reconnect", in(Ding, Then::Reconnect), late(E::StopFinished),
            in(Ding, Then::Reconnect), {});
        row("late stop finished, exit", in(Ding, Then::Exit), late(E::StopFinished),
            in(Ding, Then::Exit), {});
        row("old stop finished in Connecting", in(Cing), late(E::StopFinished, {}, 0, true),
            in(Cing), {});
        row("old stop finished in Connected", in(Con), late(E::StopFinished), in(Con), {});

        // Whether traffic still flows, asked after a wake-up or a change of network.
        row("check in Connected", in(Con), asked(E::CheckNeeded), in(Con), kCheck);
        row("check in Connecting", in(Cing), asked(E::CheckNeeded), in(Cing), {});
        row("check in Disconnected", in(Dis), asked(E::CheckNeeded), in(Dis), {});
        row("check in Disconnecting", in(Ding), asked(E::CheckNeeded), in(Ding), {});
        // During the back-off there is no running connection to check, and the request must not
        // disturb the tries already counted.
        row("check during the back-off", trying(Cing, 2), asked(E::CheckNeeded), trying(Cing, 2),
            {});
        row("traffic flows", in(Con), now(E::FlowOk), in(Con), {});
        // A connection that carries no traffic is treated like one whose core has died: the core
        // is stopped, a new attempt begins as try 1, and the line is asked for without a wait.
        row("traffic stopped", in(Con), now(E::FlowFailed), begunTry(Cing, 1), kRetryNow);
        row("late traffic stopped", in(Con), late(E::FlowFailed), in(Con), {});
        row("traffic stopped after a stop", in(Ding), now(E::FlowFailed), in(Ding), {});

        // Reconnecting: tries after 1, 2, 4 and 8 s, five in all, Connecting throughout.
        const QString lost = S().connection_lost();
        // The wait doubles with the tries already made: after try 1 it is 1 s, then 2, 4 and 8.
        // The count itself does not move here, but the attempt does, so a second report about the
        // same failure, such as the stopped core's exit, is late and cannot count twice.
        row("try fails: no answer", trying(Cing, 1), now(E::AnswerError, "down"), begunTry(Cing, 1),
            {{Effect::StopCore}, backoff(1)});
        row("try fails: refused", trying(Cing, 2), now(E::AnswerRefused), begunTry(Cing, 2),
            {{Effect::StopCore}, backoff(2)});
        row("try fails: core failed", trying(Cing, 3), now(E::CoreFailed, "no file"),
            begunTry(Cing, 3), {{Effect::StopCore}, backoff(4)});
        // The same exit code 3 that shows a message on a first connect is silent here, since
        // another try follows.
        row("try fails: tunnel core ends", trying(Cing, 4), now(E::CoreEnded, {}, 3),
            begunTry(Cing, 4), {{Effect::StopCore}, backoff(8)});
        row("try fails: ready time-out", trying(Cing, 2), now(E::ReadyTimeout), begunTry(Cing, 2),
            {{Effect::StopCore}, backoff(2)});
        // Connected with a try count above zero means that the try is not confirmed yet. Losing
        // the core now is a failure of try 1 with a wait of 1 s, not a new drop that would start
        // again at once.
        row("try's core ends before traffic", trying(Con, 1), now(E::CoreEnded, {}, 23),
            begunTry(Cing, 1), {{Effect::StopCore}, backoff(1)});
        row("try carries no traffic", trying(Con, 3), now(E::FlowFailed), begunTry(Cing, 3),
            {{Effect::StopCore}, backoff(4)});
        // With five tries used up there is no further wait. The user is told, and the follow-up
        // Disconnect switches off the proxy that was left on during the tries.
        row("last try fails", trying(Cing, 5), now(E::AnswerError, "down"), in(Dis),
            {snack(lost), follow(E::Disconnect)});
        row("last try's core ends", trying(Con, 5), now(E::CoreEnded), in(Dis),
            {snack(lost), follow(E::Disconnect)});
        row("last try carries no traffic", trying(Con, 5), now(E::FlowFailed), in(Dis),
            {snack(lost), follow(E::Disconnect)});
        // This is where the count goes up: try 1 failed, the wait is over, and try 2 begins with
        // an attempt number of its own.
        row("back-off ended", trying(Cing, 1), now(E::BackoffEnded), begunTry(Cing, 2), kConnect);
        row("back-off before the last try", trying(Cing, 4), now(E::BackoffEnded),
            begunTry(Cing, 5), kConnect);
        row("late back-off ended", trying(Cing, 2), late(E::BackoffEnded), trying(Cing, 2), {});
        // The number is current but no tries are being made, so a back-off that fires now must not
        // start a request next to the one already running.
        row("back-off ended, not reconnecting", in(Cing), now(E::BackoffEnded), in(Cing), {});
        row("back-off ended in Disconnected", in(Dis), now(E::BackoffEnded), in(Dis), {});
        row("try's answer", trying(Cing, 2), now(E::AnswerOk, "cfg"), trying(Cing, 2),
            {{Effect::StartCore, "cfg"}});
        // A try that reaches Connected has to prove itself, so a flow check follows at once. An
        // ordinary first connect has no such check, as the row `proxy core started` shows.
        row("try's core started", trying(Cing, 2), now(E::CoreStarted), trying(Con, 2), kCheck);
        row("try's tunnel core started", trying(Cing, 2), now(E::CoreStarted, {}, 0, true),
            trying(Cing, 2), {{Effect::ArmReadyTimer}});
        row("try's tunnel ready", trying(Cing, 2), now(E::CoreReady), trying(Con, 2), kCheck);
        // Traffic confirms the try and sets the count back to zero, so a later drop again gets all
        // five.
        row("try carries traffic", trying(Con, 3), now(E::FlowOk), in(Con), {});
        row("check while a try is Connected", trying(Con, 2), asked(E::CheckNeeded), trying(Con, 2),
            kCheck);
        // A first connect without a line just returns to Disconnected. Here the dropped connection
        // has left the proxy on, so the Disconnect has to follow to take it down.
        row("no line for a try", trying(Cing, 1), now(E::NoLine), in(Dis),
            {snack(S().please_select_a_line()), follow(E::Disconnect)});
        // begun() also expects a count of zero: a stop forgets the tries, and its new attempt
        // number makes the pending back-off late.
        row("disconnect during the back-off", trying(Cing, 2), asked(E::Disconnect), begun(Ding),
            kStop);
        row("restart during the back-off", trying(Cing, 2), asked(E::Restart),
            begun(Ding, Then::Reconnect), kStop);
        row("exit during the back-off", trying(Cing, 2), asked(E::Exit), begun(Ding, Then::Exit),
            kStop);
        row("shut down during the back-off", trying(Cing, 2), asked(E::ShutDown), begun(Dis), now_);
        // The user pressing connect neither shortens the wait nor starts the count again.
        row("connect during the back-off", trying(Cing, 2), asked(E::Connect), trying(Cing, 2), {});
        row("disconnect while a try is Connected", trying(Con, 2), asked(E::Disconnect),
            begun(Ding), kStop);

        // The kill switch: armed before the line is asked for, kept through failures, core
        // deaths and reconnects, disarmed only once the user's own stop (or Exit) has finished.
        const auto A = KS::Armed, Ag = KS::Arming, Dis_ = KS::Disarming;
        // There are two ways to disarm. The plain one is used while the program goes on running;
        // the `Now` one comes just before quitting or as part of a shut-down, where there is no
        // later moment to finish the work in.
        const Effect arm{Effect::ArmKillSwitch}, disarm{Effect::DisarmKillSwitch},
            disarmNow{Effect::DisarmKillSwitchNow};
        // No SendLineConnect yet: the request for the line waits until the helper has answered, so
        // the switch is in place first.
        row("ks: connect arms and waits", in(Dis), wanting(E::Connect), with(Ag, begun(Cing)),
            {arm});
        // Kill switch events carry no attempt number. Whether one still matters is decided by the
        // switch's own state, here Arming, and by the status.
        row("ks: armed: the line is asked for", with(Ag, in(Cing)), asked(E::KillSwitchArmed),
            with(A, in(Cing)), kConnect);
        // An arming is already under way, so a second one is not asked for. The new connect simply
        // waits for the same answer.
        row("ks: connect while still arming", with(Ag, in(Dis)), wanting(E::Connect),
            with(Ag, begun(Cing)), {});
        row("ks: armed during a restart's stop", with(Ag, in(Ding, Then::Reconnect)),
            asked(E::KillSwitchArmed), with(A, in(Ding, Then::Reconnect)), {});
        row("ks: user disconnect while arming", with(Ag, in(Cing)), userStop(),
            with(Dis_, begun(Ding)), kStop);
        // The arming lands after the user has decided to stop. Going back to Armed here would
        // forget the pending disarm and leave the network blocked after the stop.
        row("ks: armed after the user's stop began", with(Dis_, in(Ding)),
            asked(E::KillSwitchArmed), with(Dis_, in(Ding)), {});
        // A refusal does not block the connect: the reason is shown, the switch counts as off, and
        // the request for the line that was waiting is sent now.
        row("ks: refused while arming: the connect goes on", with(Ag, in(Cing)),
            Event{E::KillSwitchFailed, 0, "not allowed"}, in(Cing),
            {snack("not allowed"), {Effect::SendLineConnect}});
        // A failure without a text goes on in the same way but shows nothing.
        row("ks: no helper while arming", with(Ag, in(Cing)), asked(E::KillSwitchFailed), in(Cing),
            kConnect);
        row("ks: lost while Connected: armed again", with(A, in(Con)), asked(E::KillSwitchLost),
            with(A, in(Con)), {arm});
        row("ks: lost while Connecting: armed again", with(A, in(Cing)), asked(E::KillSwitchLost),
            with(A, in(Cing)), {arm});
        // The user is not connecting, so the switch is not armed again; the machine just stops
        // counting it as armed.
        row("ks: lost while it blocks", with(A, in(Dis)), asked(E::KillSwitchLost), in(Dis), {});
        // A report that the switch is off is no news before the arming has taken effect. Reacting
        // to it would ask for the same thing twice.
        row("ks: lost before its own arming landed", with(Ag, in(Cing)), asked(E::KillSwitchLost),
            with(Ag, in(Cing)), {});
        row("ks: lost during the user's stop", with(Dis_, in(Ding)), asked(E::KillSwitchLost),
            with(Dis_, in(Ding)), {});
        row("ks: connect keeps one armed", with(A, in(Dis)), wanting(E::Connect),
            with(A, begun(Cing)), kConnect);
        // An armed switch left from before is dropped when this connect does not want one. The
        // line is asked for straight away, without waiting for the disarm to be confirmed.
        row("ks: connect not wanting it drops it", with(A, in(Dis)), asked(E::Connect), begun(Cing),
            {disarm, {Effect::SendLineConnect}});
        // Disarming only marks what is to happen when the stop finishes, so the switch is still
        // on. Going back to Armed is enough and no new arming is needed.
        row("ks: connect during the user's stop keeps it", with(Dis_, in(Ding)),
            wanting(E::Connect), with(A, begun(Cing)), kConnect);
        row("ks: restart in Disconnected arms", in(Dis), wanting(E::Restart), with(Ag, begun(Cing)),
            {arm});
        row("ks: user disconnect in Connected", with(A, in(Con)), userStop(),
            with(Dis_, begun(Ding)), kStop);
        row("ks: user disconnect in Connecting", with(A, in(Cing)), userStop(),
            with(Dis_, begun(Ding)), kStop);
        row("ks: user disconnect in Disconnected", with(A, in(Dis)), userStop(),
            with(Dis_, begun(Ding)), kStop);
        row("ks: user disconnect cancels a reconnect", with(A, in(Ding, Then::Reconnect)),
            userStop(), with(Dis_, in(Ding)), {});
        // The event has no flag, so it is the follow-up of a failure and not the user's wish. The
        // switch stays armed and goes on blocking, where the user's own Disconnect would mark it
        // for disarming.
        row("ks: a failed connect's stop keeps it", with(A, in(Dis)), asked(E::Disconnect),
            with(A, begun(Ding)), kStop);
        row("ks: user disconnect with none armed", in(Con), userStop(), begun(Ding), kStop);
        row("ks: core ends in Connected", with(A, in(Con)), now(E::CoreEnded, {}, 1),
            with(A, begunTry(Cing, 1)), kRetryNow);
        row("ks: restart in Connected", with(A, in(Con)), wanting(E::Restart),
            with(A, begun(Ding, Then::Reconnect)), kStop);
        row("ks: stop finished, reconnect", with(A, in(Ding, Then::Reconnect)),
            now(E::StopFinished), with(A, in(Dis)), {follow(E::Connect)});
        row("ks: stop finished after a core death", with(A, in(Ding)), now(E::StopFinished),
            with(A, in(Dis)), {});
        // Only now, with the core and the proxy dealt with, is the disarm sent. Sending it when
        // the stop began would open the network while the stop was still running.
        row("ks: stop finished after the user's disconnect", with(Dis_, in(Ding)),
            now(E::StopFinished), in(Dis), {disarm});
        row("ks: late stop finished", with(Dis_, in(Ding)), late(E::StopFinished),
            with(Dis_, in(Ding)), {});
        row("ks: exit", with(A, in(Con)), asked(E::Exit), with(Dis_, begun(Ding, Then::Exit)),
            kStop);
        row("ks: exit during a stop", with(A, in(Ding)), asked(E::Exit),
            with(Dis_, in(Ding, Then::Exit)), {});
        // The disarm has to come before Quit in the list, because the program ends with the
        // latter.
        row("ks: stop finished, exit", with(Dis_, in(Ding, Then::Exit)), now(E::StopFinished),
            in(Dis), {disarmNow, {Effect::Quit}});
        const Effects ending{{Effect::EndCoreNow}, {Effect::PutProxyBackNow}};
        // The end of the program does not by itself drop the switch; it is dropped only if the
        // user's stop had already asked for that, as in the next row.
        row("ks: shut down keeps it", with(A, in(Con)), asked(E::ShutDown), with(A, begun(Dis)),
            ending);
        row("ks: shut down during the user's stop", with(Dis_, in(Ding)), asked(E::ShutDown),
            begun(Dis), ending + Effects{disarmNow});
        // A switch that is already on when the program starts is taken over as armed, so the
        // user's Disconnect can drop it although this run never connected.
        row("ks: found at start", in(Dis), asked(E::KillSwitchFound), with(A, in(Dis)), {});
        row("ks: found while being disarmed", with(Dis_, in(Ding)), asked(E::KillSwitchFound),
            with(Dis_, in(Ding)), {});
        row("ks: refused", with(A, in(Cing)), Event{E::KillSwitchFailed, 0, "not allowed"},
            in(Cing), {snack("not allowed")});
        row("ks: no helper", with(A, in(Cing)), asked(E::KillSwitchFailed), in(Cing), {});
    }
    void transition() {
        QFETCH(Machine, from);
        QFETCH(Event, event);
        QFETCH(Machine, to);
        QFETCH(Effects, effects);
        // The function is called without a controller and its result depends on its two arguments
        // alone, so the rows need no setup and can stand in any order.
        const C::Step step = C::transition(from, event);
        QCOMPARE(step.next, to);
        QCOMPARE(step.effects, effects);
    }

    // What a step tells of a connection that dropped by itself (the desktop notices hear it).
    void recoveryNews_data() {
        QTest::addColumn<Machine>("from");
        QTest::addColumn<Event>("event");
        QTest::addColumn<C::Recovery>("news");
        using E = Event;
        using R = C::Recovery;
        const auto Con = C::Connected, Cing = C::Connecting;
        // A drop is told once, when the tries begin, and its outcome once, as restored or lost.
        // The rows between check that a failing try, a first connect that fails and the user's own
        // stop give no news.
        QTest::newRow("core ends") << in(Con) << now(E::CoreEnded) << R::Dropped;
        QTest::newRow("traffic stops") << in(Con) << now(E::FlowFailed) << R::Dropped;
        QTest::newRow("traffic flows again") << trying(Con, 2) << now(E::FlowOk) << R::Restored;
        QTest::newRow("traffic flows, no tries") << in(Con) << now(E::FlowOk) << R::None;
        QTest::newRow("a try fails") << trying(Cing, 2) << now(E::AnswerError) << R::None;
        // Uses kMaxTries, where the transition table has a plain 5, so this row follows a change
        // of the limit.
        QTest::newRow("the last try fails")
            << trying(Cing, C::kMaxTries) << now(E::AnswerError) << R::Lost;
        QTest::newRow("no line to try") << trying(Cing, 2) << now(E::NoLine) << R::Lost;
        QTest::newRow("the user stops") << trying(Cing, 2) << userStop() << R::None;
        QTest::newRow("a connect fails") << in(Cing) << now(E::AnswerError) << R::None;
    }
    void recoveryNews() {
        QFETCH(Machine, from);
        QFETCH(Event, event);
        QFETCH(C::Recovery, news);
        QCOMPARE(C::transition(from, event).recovery, news);
    }

    // The statuses the screen passes through, with follow-ups handled at once as the controller
    // does. Each report belongs to the attempt `back` attempts before the one under way.
    void statusesSeen_data() {
        QTest::addColumn<C::Status>("from");
        QTest::addColumn<Reports>("reports");
        QTest::addColumn<Statuses>("seen");
        using E = Event;
        const auto Con = C::Connected, Cing = C::Connecting, Dis = C::Disconnected,
                   Ding = C::Disconnecting;
        using R = Reports;
        QTest::newRow("no line") << Dis << R{{E::Connect, 0}, {E::NoLine, 0}}
                                 << Statuses{Cing, Dis};
        // Traced: Connect gives Connecting, the refusal gives Disconnected, its follow-up
        // Disconnect gives Disconnecting at once, and StopFinished gives Disconnected again. The
        // screen therefore passes through Disconnected twice.
        QTest::newRow("refused") << Dis
                                 << R{{E::Connect, 0}, {E::AnswerRefused, 0}, {E::StopFinished, 0}}
                                 << Statuses{Cing, Dis, Ding, Dis};
        QTest::newRow("connected")
            << Dis << R{{E::Connect, 0}, {E::AnswerOk, 0}, {E::CoreStarted, 0}}
            << Statuses{Cing, Con};
        // The answer and the FlowOk change no status, so a quick recovery shows as just Connecting
        // and Connected.
        QTest::newRow("core dies while Connected, back at once")
            << Con << R{{E::CoreEnded, 0}, {E::AnswerOk, 0}, {E::CoreStarted, 0}, {E::FlowOk, 0}}
            << Statuses{Cing, Con};
        QTest::newRow("core dies while Connected, five tries fail")
            << Con << R{{E::CoreEnded, 0},    {E::AnswerError, 0},  {E::BackoffEnded, 0},
                        {E::AnswerError, 0},  {E::BackoffEnded, 0}, {E::AnswerError, 0},
                        {E::BackoffEnded, 0}, {E::AnswerError, 0},  {E::BackoffEnded, 0},
                        {E::AnswerError, 0},  {E::StopFinished, 0}}
            << Statuses{Cing, Dis, Ding, Dis};
        // The attempt goes from 7 to 8 at the core's end, to 9 at the failed try and to 10 at the
        // Disconnect. The back-off belongs to 9, one back, so it is late and starts nothing.
        QTest::newRow("disconnect during the back-off") << Con
                                                        << R{{E::CoreEnded, 0},
                                                             {E::AnswerError, 0},
                                                             {E::Disconnect, 0},
                                                             {E::StopFinished, 0},
                                                             {E::BackoffEnded, 1}}
                                                        << Statuses{Cing, Ding, Dis};
        QTest::newRow("restart while Connected")
            << Con
            << R{{E::Restart, 0}, {E::StopFinished, 0}, {E::AnswerOk, 0}, {E::CoreStarted, 0}}
            << Statuses{Ding, Dis, Cing, Con};
        // The old stop and the old core end after the new attempt has begun.
        QTest::newRow("restart while Disconnecting")
            << Con << R{{E::Disconnect, 0}, {E::Restart, 0},  {E::StopFinished, 1},
                        {E::CoreEnded, 2},  {E::AnswerOk, 0}, {E::CoreStarted, 0}}
            << Statuses{Ding, Cing, Con};
        QTest::newRow("exit while Connected")
            << Con << R{{E::Exit, 0}, {E::StopFinished, 0}} << Statuses{Ding, Dis};
    }
    void statusesSeen() {
        QFETCH(C::Status, from);
        QFETCH(Reports, reports);
        QFETCH(Statuses, seen);
        Machine m{from, Then::Nothing, kNow};
        Statuses shown;
        for (const auto& [kind, back] : reports) {
            // The offset is counted from the attempt at this moment, not from the one the row
            // started with, so a row can say `one before` without knowing how many attempts have
            // begun.
            QList<Event> queue{Event{Event::Kind(kind), m.attempt - quint64(back)}};
            while (!queue.isEmpty()) {
                const C::Step step = C::transition(m, queue.takeFirst());
                // Only changes are noted, as repeated reports of the same status would make the
                // lists depend on the number of steps.
                if (step.next.status != m.status) shown << step.next.status;
                m = step.next;
                // A follow-up goes to the front of the queue with the new attempt number, so it is
                // handled before the row's next report and is not taken for a late one.
                for (const Effect& e : step.effects)
                    if (e.kind == Effect::Follow) queue.prepend(Event{e.follow, m.attempt});
            }
        }
        QCOMPARE(shown, seen);
    }

    // The answer for the new attempt comes while the old core is still ending: the new core
    // starts once it has gone, and the old one's end stops nothing.
    void aNewCoreWaitsForTheOneStillEnding() {
        auto c = make();
        QSignalSpy statuses(c.get(), &C::statusChanged);
        c->start();
        QVERIFY(answer(QStringLiteral("first")));
        QTRY_COMPARE(c->status(), C::Connected);
        // Connected is reached when the process has started, which may be before the script has
        // written its line, so the log is waited for separately.
        QTRY_COMPARE(coreLog(), QByteArray("first started\n"));

        c->stop();
        c->start();  // a line chosen while Disconnecting
        QCOMPARE(c->status(), C::Connecting);
        QVERIFY(answer(QStringLiteral("second")));
        QVERIFY(c->core().isRunning());  // still the first
        // The order of the lines is the point: `first ended` before `second started` shows that
        // the two cores never ran side by side.
        QTRY_COMPARE(coreLog(), QByteArray("first started\nfirst ended\nsecond started\n"));
        QTRY_COMPARE(c->status(), C::Connected);
        Statuses seen;
        for (const auto& args : statuses) seen << args.first().value<C::Status>();
        // No Disconnected between Disconnecting and Connecting: the new connect overtook the stop,
        // and the old stop's end changed nothing.
        QCOMPARE(seen, (Statuses{C::Connecting, C::Connected, C::Disconnecting, C::Connecting,
                                 C::Connected}));

        c->stop();
        QTRY_COMPARE(c->status(), C::Disconnected);
        QVERIFY(!c->core().isRunning());
        QCOMPARE(coreLog(),
                 QByteArray("first started\nfirst ended\nsecond started\nsecond ended\n"));
    }

    void aStopDropsAStartStillWaitingForTheOldCore() {
        auto c = make();
        c->start();
        QVERIFY(answer(QStringLiteral("first")));
        QTRY_COMPARE(coreLog(), QByteArray("first started\n"));
        c->stop();
        c->start();
        QVERIFY(answer(QStringLiteral("second")));
        // The second core's configuration has been handed over, but that core is still waiting for
        // the first to go. This stop has to cancel the waiting start too, or a core would come up
        // after the user has disconnected.
        c->stop();
        QTRY_COMPARE(c->status(), C::Disconnected);
        QVERIFY(!c->core().isRunning());
        // No line about `second`: it was never started, not merely ended quickly.
        QCOMPARE(coreLog(), QByteArray("first started\nfirst ended\n"));
        QVERIFY(!world.systemProxy.enabled);
    }

    // The answer to a connect that a stop ended arrives during the next connect.
    void aLateAnswerStartsNoCore() {
        auto c = make();
        c->start();
        c->stop();
        QTRY_COMPARE(c->status(), C::Disconnected);
        c->start();
        // Two requests are held, and the oldest one, from the stopped connect, is answered first.
        // It must neither start a core nor move the status; only `fresh`, the answer to the
        // current request, does.
        QVERIFY(answer(QStringLiteral("late")));
        QCOMPARE(c->status(), C::Connecting);
        QVERIFY(!c->core().isRunning());
        QVERIFY(answer(QStringLiteral("fresh")));
        QTRY_COMPARE(c->status(), C::Connected);
        QTRY_COMPARE(coreLog(), QByteArray("fresh started\n"));
    }

    void aTunnelThatNeverComesUpTimesOut() {
        // Mode 0 selects the tunnel, and with it the silent core script, which reads its input and
        // then sleeps without reporting that it is ready.
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        auto c = make();
        // A wait of 50 ms instead of the usual one keeps the test short; the script sleeps for 60
        // s, so the time-out surely comes first.
        c->setReadyTimeout(50);
        QSignalSpy statuses(c.get(), &C::statusChanged);
        c->start();
        QVERIFY(answer(QStringLiteral("{}")));
        QTRY_COMPARE(statuses.size(), 4);
        Statuses seen;
        for (const auto& args : statuses) seen << args.first().value<C::Status>();
        QCOMPARE(seen,
                 (Statuses{C::Connecting, C::Disconnected, C::Disconnecting, C::Disconnected}));
        // One message, though the failure passes through two transitions: the follow-up Disconnect
        // shows nothing of its own.
        QCOMPARE(Feedback::instance().shownSnacks(), QStringList{TunnelTexts::couldNotStart()});
        QVERIFY(!c->core().isRunning());
    }

    // A core that dies while Connected: the same line again at once, then after 1, 2, 4 and 8
    // s, Connecting all along with the proxy still pointing at the core's port (traffic waits
    // rather than leaving outside), and after the fifth failed try the stop sequence, with a
    // word why.
    void aDroppedConnectionIsTriedFiveTimesThenGivenUp() {
        // Has to exist before the controller is made, so that the controller's timers are the
        // manual ones and the seconds pass only when the test fires them.
        ManualTimers timers;
        QPointer<ManualSecondTimer> backoff;
        auto c = connected(timers, backoff);
        QVERIFY(c && backoff);
        QVERIFY(world.systemProxy.enabled);
        QSignalSpy statuses(c.get(), &C::statusChanged);
        QSignalSpy recoveries(c.get(), &C::recovery);
        QVERIFY(killCore(*c));
        QTRY_COMPARE(answers.size(), 1);
        QList<int> waits;
        for (int t = 1; t <= C::kMaxTries; ++t) {
            // The first try comes without a wait, so only the four after it are measured: 1 + 2 +
            // 4 + 8 = 15 seconds in all, none of them spent in real time.
            if (t > 1) waits << secondsUntilRequest(*backoff);
            QCOMPARE(answers.size(), 1);
            QCOMPARE(c->status(), C::Connecting);
            // Checked before each failure, since a proxy switched off between two tries would let
            // traffic out directly.
            QVERIFY(world.systemProxy.enabled);
            QVERIFY(answerNothing());
        }
        QCOMPARE(waits, (QList<int>{1, 2, 4, 8}));
        QTRY_COMPARE(c->status(), C::Disconnected);
        QCOMPARE(seen(statuses),
                 (Statuses{C::Connecting, C::Disconnected, C::Disconnecting, C::Disconnected}));
        QCOMPARE(Feedback::instance().shownSnacks(), QStringList{S().connection_lost()});
        QCOMPARE(recovered(recoveries), (Recoveries{C::Recovery::Dropped, C::Recovery::Lost}));
        QVERIFY(!world.systemProxy.enabled);
        QVERIFY(!backoff->isActive());
        QVERIFY(answers.isEmpty());
        // Just the one line: the core was killed and could not write its end, and none of the
        // tries received a configuration to start another with.
        QCOMPARE(coreLog(), QByteArray("first started\n"));
    }

    // A try that reaches Connected counts once traffic is seen to flow; until then its failure
    // is a failed try, and after it the count starts over.
    void aReconnectIsOverOnceTrafficFlows() {
        ManualTimers timers;
        QPointer<ManualSecondTimer> backoff;
        QList<std::function<void(bool)>> checks;
        auto c = connected(timers, backoff);
        QVERIFY(c && backoff);
        // Flow checks are held like the line answers, so the test decides what each one finds. It
        // is set after the first connection, which comes up without a check.
        c->setFlowCheckCall([&](std::function<void(bool)> done) { checks << done; });
        QSignalSpy recoveries(c.get(), &C::recovery);
        QVERIFY(killCore(*c));
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(answer(QStringLiteral("second")));
        QTRY_COMPARE(c->status(), C::Connected);
        QTRY_COMPARE(coreLog(), QByteArray("first started\nsecond started\n"));
        QCOMPARE(checks.size(), 1);
        // The core runs but no traffic flows. That makes it the failure of try 1, so the next
        // request comes after 1 second and not at once.
        checks.takeFirst()(false);
        QCOMPARE(c->status(), C::Connecting);
        QCOMPARE(secondsUntilRequest(*backoff), 1);
        QVERIFY(answer(QStringLiteral("third")));
        QTRY_COMPARE(c->status(), C::Connected);
        // `second ended` appears because the controller stopped that core itself, and `third
        // started` follows it: here too the new core waits for the old one to go.
        QTRY_COMPARE(coreLog(),
                     QByteArray("first started\nsecond started\nsecond ended\nthird started\n"));
        QCOMPARE(checks.size(), 1);
        checks.takeFirst()(true);
        QCOMPARE(c->machine().tries, 0);
        // Dropped once, back once: a failed try in between is no news.
        QCOMPARE(recovered(recoveries), (Recoveries{C::Recovery::Dropped, C::Recovery::Restored}));

        QVERIFY(killCore(*c));
        QTRY_COMPARE(answers.size(), 1);  // at once: a first try again
        QVERIFY(!backoff->isActive());
        c->stop();
        QTRY_COMPARE(c->status(), C::Disconnected);
        QVERIFY(!c->core().isRunning());
        QVERIFY(!world.systemProxy.enabled);
        // The user's own stop during the tries is no loss to tell of.
        QCOMPARE(recovered(recoveries),
                 (Recoveries{C::Recovery::Dropped, C::Recovery::Restored, C::Recovery::Dropped}));
    }

    void aStopDuringTheBackoffCancelsIt_data() {
        QTest::addColumn<int>("kind");
        // The kind travels as an int, which needs no metatype of its own, and is turned back when
        // the event is sent.
        QTest::newRow("disconnect") << int(Event::Disconnect);
        QTest::newRow("restart") << int(Event::Restart);
        QTest::newRow("exit") << int(Event::Exit);
        QTest::newRow("shut down") << int(Event::ShutDown);
    }
    void aStopDuringTheBackoffCancelsIt() {
        QFETCH(int, kind);
        ManualTimers timers;
        QPointer<ManualSecondTimer> backoff;
        auto c = connected(timers, backoff);
        QVERIFY(c && backoff);
        // -1 means that the handler was not called, so the check further down can tell an exit
        // with code 0 from no exit at all.
        int exitCode = -1;
        c->setExitHandler([&](int code) { exitCode = code; });
        QVERIFY(killCore(*c));
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(answerNothing());
        QVERIFY(backoff->isActive());

        c->dispatch({Event::Kind(kind)});
        if (kind == Event::Restart) {
            // A connect of its own: failing, it ends Disconnected instead of waiting again.
            QTRY_COMPARE(answers.size(), 1);
            QVERIFY(answerNothing());
        }
        QTRY_COMPARE(c->status(), C::Disconnected);
        // Fires the timer until it reports that it is no longer active. Had the stop left a
        // back-off running, this would let it end and a new request would appear in the list.
        while (backoff->fire()) {
        }
        QVERIFY(drainPostedEvents());
        QVERIFY(answers.isEmpty());
        QCOMPARE(c->status(), C::Disconnected);
        QCOMPARE(exitCode, kind == Event::Exit ? 0 : -1);
        QVERIFY(!world.systemProxy.enabled);
        // The tries were ended by a request and not by using them up, so no message about a lost
        // connection may appear. The restart's own failed connect is silent as well.
        QVERIFY(Feedback::instance().shownSnacks().isEmpty());
    }

    // In the tunnel mode the helper is asked to arm (with the stored local-network choice)
    // before the line, and to disarm once the user's stop is over; a refusal is told and the
    // connect goes on without the switch.
    void theKillSwitchIsArmedAndDisarmedThroughTheHelper() {
        auto& prefs = Preferences::instance();
        prefs.setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        prefs.setInt(PrefKeys::SETTING_ALLOW_LAN, 1);
        // Declared before the controller, so it is destroyed after it and the pointer handed over
        // stays valid for the controller's whole life.
        FakeTunnelHelper helper;
        auto c = make();
        c->setTunnelHelper(&helper);
        c->start();
        // The first value of a call is arm or disarm, the second the stored local-network choice,
        // set to 1 above.
        QCOMPARE(helper.calls, (QList<FakeTunnelHelper::Call>{{true, true}}));
        // The line is asked for once the helper has answered.
        QCOMPARE(answers.size(), 0);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(c->machine().killSwitch, KS::Armed);
        c->stop();
        QTRY_COMPARE(c->status(), C::Disconnected);
        QCOMPARE(helper.calls, (QList<FakeTunnelHelper::Call>{{true, true}, {false, true}}));
        QCOMPARE(c->machine().killSwitch, KS::Off);

        // The first half armed without setting this preference, so it is on by default; here it is
        // turned off explicitly.
        prefs.setInt(PrefKeys::SETTING_KILL_SWITCH, 0);
        helper.calls.clear();
        c->start();
        QVERIFY(helper.calls.isEmpty());
        // One request is left unanswered from the stopped connect, and the second is there as soon
        // as start() returns: without a switch to arm there is no helper to wait for.
        QCOMPARE(answers.size(), 2);
    }
    void aRefusedKillSwitchIsToldAndTheConnectGoesOn() {
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        FakeTunnelHelper helper;
        // The helper answers the arming with a refusal. The expected result is one message, a
        // switch that counts as off, and a connect that still asks for its line.
        helper.refuse = TunnelHelperClient::kNotAuthorized;
        auto c = make();
        c->setTunnelHelper(&helper);
        c->start();
        QTRY_COMPARE(Feedback::instance().shownSnacks(),
                     QStringList{S().kill_switch_not_allowed()});
        QCOMPARE(c->machine().killSwitch, KS::Off);
        QCOMPARE(c->status(), C::Connecting);
        QCOMPARE(answers.size(), 1);
    }
    // The helper's own reports: a switch someone else turned off is armed again while the user
    // wants to be connected, and no longer shown as blocking once Disconnected.
    void theKillSwitchFollowsTheHelper() {
        Preferences::instance().setInt(PrefKeys::SETTING_INTERFACE_MODE, 0);
        FakeTunnelHelper helper;
        auto c = make();
        c->setTunnelHelper(&helper);
        c->start();
        QTRY_COMPARE(answers.size(), 1);
        // Drops the call made by the connect itself, so the next check sees only what the report
        // brings about.
        helper.calls.clear();
        helper.report({QStringLiteral("starting"), false, false, 1000});
        // Exactly one new arming follows the report that the switch is off. The local-network
        // value is false because this test has not set the preference.
        QCOMPARE(helper.calls, (QList<FakeTunnelHelper::Call>{{true, false}}));
        QCOMPARE(c->machine().killSwitch, KS::Armed);

        QVERIFY(answerNothing());
        QTRY_COMPARE(c->status(), C::Disconnected);
        // The connect failed without the user asking for a stop, so the switch is still armed in
        // Disconnected. That combination is what counts as blocked.
        QVERIFY(c->blockedByKillSwitch());
        QSignalSpy moved(c.get(), &C::killSwitchChanged);
        helper.report({QStringLiteral("down"), false, false, 0});
        QCOMPARE(moved.count(), 1);
        QVERIFY(!c->blockedByKillSwitch());
        // Armed again by someone, with no tunnel: it blocks, and this run's Disconnect drops it.
        helper.report({QStringLiteral("down"), true, false, 0});
        QVERIFY(c->blockedByKillSwitch());

        // A report sent before this run's own disarm landed (the tunnel going down under the
        // user's stop) does not bring the blocked notice back.
        connect(c.get(), &C::statusChanged, this, [&](C::Status s) {
            if (s != C::Disconnected) return;
            // The timer of 0 ms lets the status change finish first and sends the report from the
            // event loop, as a message from the helper might come in right after the stop.
            QTimer::singleShot(0, this, [&] {
                helper.report({QStringLiteral("down"), true, false, 0});
            });
        });
        c->stop();
        QTRY_COMPARE(c->status(), C::Disconnected);
        QVERIFY(drainPostedEvents());
        // The disarm has to be the last call: the outdated report must not make the controller arm
        // again.
        QCOMPARE(helper.calls.last(), (FakeTunnelHelper::Call{false, false}));
        QCOMPARE(c->machine().killSwitch, KS::Off);
        QVERIFY(!c->blockedByKillSwitch());
    }
    void theProxyModeLeavesTheKillSwitchAlone() {
        // The helper is connected but the mode stays on proxy, so a whole connect and stop has to
        // pass without a single call to it.
        FakeTunnelHelper helper;
        auto c = make();
        c->setTunnelHelper(&helper);
        c->start();
        QVERIFY(answer(QStringLiteral("p")));
        QTRY_COMPARE(c->status(), C::Connected);
        c->stop();
        QTRY_COMPARE(c->status(), C::Disconnected);
        QVERIFY(helper.calls.isEmpty());
    }

    void shutDownEndsTheCoreAndPutsTheProxyBackBeforeReturning() {
        auto c = make();
        c->start();
        QVERIFY(answer(QStringLiteral("only")));
        QTRY_COMPARE(c->status(), C::Connected);
        QVERIFY(world.systemProxy.enabled);
        // The checks after this call use no waiting macro on purpose. A stop that needed the event
        // loop would fail here, since at the end of the program no event loop may be left to
        // finish it.
        c->shutdownNow();
        QVERIFY(!c->core().isRunning());
        QVERIFY(!world.systemProxy.enabled);
        QCOMPARE(c->status(), C::Disconnected);
    }
};

QTEST_GUILESS_MAIN(TestConnectionController)
#include "test_connection_controller.moc"
