#pragma once

#include <optional>

#include "http/model/envelope_records.h"

struct UserInfo;

// The signed-in account as the preferences hold it.
namespace Session {

// Signed in: token and e-mail present and a user id that is not 0 (an absent id passes).
bool signedIn();
// Removes the signed-in account and its cached record and devices, then announces it.
void signOut();

// Stores the four sign-in values from a user record in order. Stores nothing and says so when
// any of them is missing, so that no partial sign-in is left behind.
bool storeSignIn(const UserInfo& user);

// The subscription's end (Unix seconds): the refreshed account record's when one is cached, so
// that a renewal paid in the browser shows after the account's refresh without touching the
// sign-in values; otherwise the one stored at sign-in.
std::optional<qint64> expiryAt();

// The end of every successful sign-in and sign-up: stores the account of a success answer and
// announces it on the event bus. An answer without the full account stores nothing, tells the
// user and gives false.
bool acceptSignIn(const ResultUser& answer);

}  // namespace Session
