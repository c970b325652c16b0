#pragma once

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

// Stores the subscription's end from a fresh user record when it differs from the stored one,
// and announces it; a renewal paid in the browser shows here after the account's refresh.
void storeExpiry(qint64 expiredAt);

// The end of every successful sign-in and sign-up: stores the account of a success answer and
// announces it on the event bus. An answer without the full account stores nothing, tells the
// user and gives false.
bool acceptSignIn(const ResultUser& answer);

}  // namespace Session
