#pragma once

#include <qcoro/qcorotask.h>

// The two ways out of an account, shared by the settings hub and the account page.
namespace account_actions {

// Marks me offline and drops this device's push token (failures ignored), forgets the
// local session flags, then signs out; only the sign-out itself can fail.
[[nodiscard]] QCoro::Task<> signOut();

// Marks me offline, drops this device's push token and deletes the account (the backend
// removes its profile, username, push tokens and linked devices); the first failure ends
// it with the account kept. After a deletion the local session flags are forgotten so
// that start-up does not wait for a session that will never come back.
[[nodiscard]] QCoro::Task<> deleteAccount();

}  // namespace account_actions
