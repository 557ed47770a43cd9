#pragma once

#include "model/user_data.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

// The user-row operations the screens call; each awaits one operation of `databaseBackend()` and
// relies on its error guard.

/** The signed-in user's record after a successful sign-in, found by the session's user id (the
 *  authentication service's `user.id`): `userLogIn`. */
[[nodiscard]] QCoro::Task<UserData> fetchUserForLogIn(QString authUserId);

/** Loads the trusted users of `user` into its `trustedUsers` (`userLoadTrustedUsers`). */
[[nodiscard]] QCoro::Task<> reloadTrustedUsers(std::shared_ptr<UserData> user);

/** Stores the user's own row (`userDataSaveAndChange`). */
[[nodiscard]] QCoro::Task<> storeUserData(UserData user);

/** Whether a user row holds this e-mail (`userCheckIfExists`). */
[[nodiscard]] QCoro::Task<bool> userExists(QString email);

} // namespace velumo
