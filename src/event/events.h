#pragma once

// The events of the global event bus. None carries data.
struct UserLoggedInEvent {};
struct UserLoggedOutEvent {};
struct ExitAppEvent {};
// The stored end of the subscription (pref_api_user_expired_at) changed while signed in.
struct UserExpiryChangedEvent {};
