#pragma once

#include "model/user_data.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

/** The password sign-in together with the loading of the signed-in user's row. */
class AuthenticationBackendSupabase {
public:
    /** Signs in with the e-mail and password as given (neither is trimmed). On success gives the
     *  user's row, found by the id of the authentication user (`fetchUserForLogIn`, which also writes
     *  a new session id and the log-in time); a new empty record when the service refuses, when the
     *  answer has no user, or when no row belongs to the user. A refusal is logged as
     *  "FUNCTION: <error>" (never with the password). */
    [[nodiscard]] QCoro::Task<UserData> logInWithEmailPassword(QString email, QString password);
};

/** The one instance of the run. */
[[nodiscard]] AuthenticationBackendSupabase &authenticationBackend();

} // namespace velumo
