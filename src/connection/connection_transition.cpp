#include "connection/connection_controller.h"
#include "connection/tunnel_texts.h"
#include "l10n/s.h"

// The connection's whole table of states and events, kept apart from the code that carries its
// effects out, so it can be read (and tested) as one pure function.

namespace {

using Machine = ConnectionController::Machine;
using Event = ConnectionController::Event;
using Effect = ConnectionController::Effect;
using Then = ConnectionController::Then;
using KillSwitch = ConnectionController::KillSwitch;
using Recovery = ConnectionController::Recovery;

}  // namespace

ConnectionController::Step ConnectionController::transition(const Machine& m, const Event& e) {
    Step step{m, {}};
    Machine& next = step.next;
    const auto connect = [&] {
        next = {Connecting, Then::Nothing, m.attempt + 1, m.killSwitch};
        step.effects = {{Effect::SendLineConnect}};
        // The switch holds before anything of the connection leaves: the line is asked for once
        // the helper has armed it. A switch still armed (a dead run's, or one a stop was about
        // to disarm) is kept when wanted, and dropped when not.
        if (e.flag) {
            if (m.killSwitch == KillSwitch::Off) {
                step.effects = {{Effect::ArmKillSwitch}};
                next.killSwitch = KillSwitch::Arming;
            } else if (m.killSwitch == KillSwitch::Arming) {
                step.effects.clear();  // the answer still comes
            } else {
                next.killSwitch = KillSwitch::Armed;
            }
        } else if (m.killSwitch != KillSwitch::Off) {
            step.effects.prepend({Effect::DisarmKillSwitch});
            next.killSwitch = KillSwitch::Off;
        }
    };
    const auto stopSequence = [&](Then then) {
        next = {Disconnecting, then, m.attempt + 1, m.killSwitch};
        step.effects = {{Effect::StopCore}, {Effect::SwitchProxyOff}};
    };
    // The user asked to stop: the switch goes once the stop has finished.
    const auto disarmAtEnd = [&] {
        if (next.killSwitch != KillSwitch::Off) next.killSwitch = KillSwitch::Disarming;
    };
    // A connect that went wrong shows Disconnected, then runs the stop sequence, which also
    // switches off a proxy the start may have switched on.
    const auto fail = [&](const QString& message = QString()) {
        next.status = Disconnected;
        if (!message.isEmpty()) step.effects << Effect{Effect::Snack, message};
        step.effects << Effect{Effect::Follow, {}, Event::Disconnect};
    };
    // The connection dropped by itself: the same line is tried again at once, what is left of
    // the core is ended, and the system proxy keeps pointing at the core's port meanwhile, so
    // traffic waits instead of leaving outside the connection.
    const auto dropped = [&] {
        next = {Connecting, Then::Nothing, m.attempt + 1, m.killSwitch, 1};
        step.effects = {{Effect::StopCore}, {Effect::SendLineConnect}};
        step.recovery = Recovery::Dropped;
    };
    // A reconnect try came to nothing: the next one after its back-off or, after the last, the
    // stop sequence with a word why.
    const auto tryFailed = [&] {
        if (m.tries >= kMaxTries) {
            next.tries = 0;
            fail(S().connection_lost());
            step.recovery = Recovery::Lost;
            return;
        }
        next = {Connecting, Then::Nothing, m.attempt + 1, m.killSwitch, m.tries};
        step.effects = {{Effect::StopCore},
                        {Effect::ArmBackoff, {}, Event::Connect, backoffSeconds(m.tries)}};
    };
    // A try reached Connected: traffic has to be seen to flow before the tries count as over.
    const auto connected = [&] {
        next.status = Connected;
        if (m.tries > 0) step.effects = {{Effect::RunFlowCheck}};
    };
    const bool stopping = m.status == Disconnecting;
    const bool exiting = stopping && m.then == Then::Exit;
    const bool retrying = m.tries > 0;

    switch (e.kind) {
        case Event::Connect:
            // Connecting or Connected already: the attempt under way stands.
            if (!exiting && (stopping || m.status == Disconnected)) connect();
            return step;
        case Event::Restart:
            if (exiting) return step;
            if (m.status == Connected || m.status == Connecting) {
                stopSequence(Then::Reconnect);
            } else {
                connect();  // the new core waits for one still ending
            }
            return step;
        case Event::Disconnect:
            if (!stopping) {
                stopSequence(Then::Nothing);
            } else if (!exiting) {
                next.then = Then::Nothing;  // the stop under way is enough
            }
            if (e.flag) disarmAtEnd();
            return step;
        case Event::Exit:
            if (stopping) {
                next.then = Then::Exit;
            } else {
                stopSequence(Then::Exit);
            }
            disarmAtEnd();
            return step;
        case Event::ShutDown:
            // The process ending on its own keeps an armed switch (as a killed client would);
            // only one the user asked to drop goes.
            next = {Disconnected, Then::Nothing, m.attempt + 1, m.killSwitch};
            step.effects = {{Effect::EndCoreNow}, {Effect::PutProxyBackNow}};
            if (m.killSwitch == KillSwitch::Disarming) {
                step.effects << Effect{Effect::DisarmKillSwitchNow};
                next.killSwitch = KillSwitch::Off;
            }
            return step;
        case Event::KillSwitchFound:
            if (m.killSwitch == KillSwitch::Off) next.killSwitch = KillSwitch::Armed;
            return step;
        case Event::KillSwitchFailed:
            next.killSwitch = KillSwitch::Off;
            if (!e.text.isEmpty()) step.effects = {{Effect::Snack, e.text}};
            // Told; the connect that waited goes on without it.
            if (m.killSwitch == KillSwitch::Arming && m.status == Connecting)
                step.effects << Effect{Effect::SendLineConnect};
            return step;
        case Event::KillSwitchArmed:
            if (m.killSwitch != KillSwitch::Arming) return step;
            next.killSwitch = KillSwitch::Armed;
            if (m.status == Connecting) step.effects = {{Effect::SendLineConnect}};
            return step;
        case Event::KillSwitchLost:
            // Only a switch this run holds; its own arming or disarming is still on its way.
            if (m.killSwitch != KillSwitch::Armed) return step;
            if (m.status == Connecting || m.status == Connected) {
                step.effects = {{Effect::ArmKillSwitch}};  // the user still wants to be connected
            } else {
                next.killSwitch = KillSwitch::Off;
            }
            return step;
        case Event::CheckNeeded:
            if (m.status == Connected) step.effects = {{Effect::RunFlowCheck}};
            return step;
        default:
            break;
    }

    // A late answer, a late ready line or the end of a core that was stopped on purpose.
    if (e.attempt != m.attempt) return step;

    switch (m.status) {
        case Connecting:
            switch (e.kind) {
                case Event::NoLine:
                    next.tries = 0;
                    if (retrying) {
                        // The proxy may still point at the dropped core's port.
                        fail(S().please_select_a_line());
                        step.recovery = Recovery::Lost;
                    } else {
                        next.status = Disconnected;
                        step.effects = {{Effect::Snack, S().please_select_a_line()}};
                    }
                    break;
                case Event::AnswerOk:
                    step.effects = {{Effect::StartCore, e.text}};
                    break;
                case Event::AnswerRefused:
                case Event::AnswerError:
                case Event::CoreFailed:
                    retrying ? tryFailed() : fail();
                    break;
                case Event::CoreStarted:
                    // A tunnel that is not up carries nothing: Connected waits for it to say so.
                    if (e.flag) {
                        step.effects = {{Effect::ArmReadyTimer}};
                    } else {
                        connected();
                    }
                    break;
                case Event::CoreReady:
                    connected();
                    break;
                case Event::CoreEnded:  // only a core that says when it is ready ends here
                    retrying ? tryFailed() : fail(TunnelTexts::forExit(e.code));
                    break;
                case Event::ReadyTimeout:
                    retrying ? tryFailed() : fail(TunnelTexts::couldNotStart());
                    break;
                case Event::BackoffEnded:
                    if (!retrying) break;
                    next = {Connecting, Then::Nothing, m.attempt + 1, m.killSwitch, m.tries + 1};
                    step.effects = {{Effect::SendLineConnect}};
                    break;
                default:
                    break;
            }
            break;
        case Connected:
            // A core that died on its own, or one that no longer carries traffic, is replaced;
            // a try whose connection fails before traffic was seen counts as failed.
            switch (e.kind) {
                case Event::CoreEnded:
                case Event::FlowFailed:
                    retrying ? tryFailed() : dropped();
                    break;
                case Event::FlowOk:
                    next.tries = 0;
                    if (retrying) step.recovery = Recovery::Restored;
                    break;
                default:
                    break;
            }
            break;
        case Disconnecting:
            if (e.kind != Event::StopFinished) break;
            // Disconnected even when the proxy could not be put back: the core has gone, and a
            // new connect stays possible.
            next = {Disconnected, Then::Nothing, m.attempt, m.killSwitch};
            if (m.then == Then::Reconnect) step.effects = {{Effect::Follow, {}, Event::Connect}};
            if (m.then == Then::Exit) step.effects = {{Effect::Quit}};
            if (m.killSwitch == KillSwitch::Disarming) {
                // After the tunnel is down, so nothing leaves beside it meanwhile.
                const bool ending = m.then == Then::Exit;
                step.effects.prepend(
                    {ending ? Effect::DisarmKillSwitchNow : Effect::DisarmKillSwitch});
                next.killSwitch = KillSwitch::Off;
            }
            break;
        case Disconnected:
            break;
    }
    return step;
}
