#pragma once

#include "auth/auth_session.h"
#include "model/map_form.h"
#include "model/user_data.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

/** The password sign-in together with the loading of the signed-in user's row. */
class AuthenticationBackendSupabase {
public:
    /** Signs in with the e-mail and password as given (neither is trimmed). On success gives the
     *  user's row, found by the id of the authentication user (`fetchUserForLogIn`, which also writes
     *  a new session id and the log-in time; `userForLogIn`, which makes the row of a confirmed account
     *  that has none); a new empty record when the service refuses, when the answer has no user, or
     *  when no row belongs to the user and none could be made. A refusal is logged as
     *  "FUNCTION: <error>" (never with the password). */
    [[nodiscard]] QCoro::Task<UserData> logInWithEmailPassword(QString email, QString password);
};

/** The profile fields of a registration as the sign-up keeps them with the account (user metadata):
 *  name, address, postcode, city and language. */
[[nodiscard]] Json signUpProfile(const UserData &user);

/** The user row a confirmed account gets at its first log-in when the confirmation of its sign-up came
 *  back some other way than to the redirect server (the row is written there otherwise): the
 *  account's id and e-mail with the profile its sign-up kept. */
[[nodiscard]] UserData userFromSignUpProfile(const AuthUser &account);

/** The signed-in account's user row, as `fetchUserForLogIn` gives it. A confirmed account without a
 *  row gets one made from its sign-up profile first; an account whose row cannot be read (the
 *  service unreachable) gets none made. A new empty record when there is no row in the end. */
[[nodiscard]] QCoro::Task<UserData> userForLogIn(AuthUser account);

/** The one instance of the run. */
[[nodiscard]] AuthenticationBackendSupabase &authenticationBackend();

} // namespace velumo
