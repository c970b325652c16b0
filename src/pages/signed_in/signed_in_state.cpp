/*
 * Ties a screen's account data to the sign-in events, with a count of sign-outs that outdates
 * earlier requests.
 */
#include "pages/signed_in/signed_in_state.h"

#include "connection/utils.h"
#include "event/app_config.h"
#include "event/events.h"

SignedInState::SignedInState(QObject* parent) : QObject(parent) {
    auto& bus = AppConfig::GLOBAL_EVENT_BUS();
    bus.on<UserLoggedInEvent>(this, [this] { refresh(); });
    bus.on<UserLoggedOutEvent>(this, [this] {
        ++m_session;
        forget();
        emit changed();
    });
}

bool SignedInState::stillSignedIn(quint64 session) const {
    // After a sign-out and a new sign-in islogin() holds again, but the count differs.
    return session == m_session && Utils::islogin();
}
