#pragma once

#include "model/user_data.h"

#include <QString>

namespace velumo {

/** The reactions to the redirects of the local redirect server (LocalHttpServer): finishing a sign-up
 *  once its confirmation link was followed, and exchanging a password-reset code for a session.
 *  Static operations only; UI thread only. */
class CallbackHandler {
public:
    CallbackHandler() = delete;

    /** Waits for the confirmation of the sign-up just sent: sets `signUpCallbackReceived` back to
     *  false and listens for it to become true. Then, once: signs in with the new user's e-mail and
     *  `password`, saves the user row (`storeUserData`), writes its session id
     *  (`userSetSessionId`), makes the record the current user, remembers its trimmed e-mail under
     *  "userLastLoggedIn" and switches the texts to its language. The listener removes itself when it
     *  runs and forgets the password after the sign-in; a newer sign-up replaces a pending one. An
     *  error ends the steps and is logged with "Exception Zone Error:". */
    static void signUpHandler(QString password, UserData newUser);

    /** Registers, once per run, the listener that exchanges each new password-reset code (a code
     *  brought by "/reset-callback") for a session: `passwordResetCompleted` becomes true on success,
     *  false on a failure, which is logged ("CallbackHandler - passwordResetHandler: …"). A code is
     *  exchanged at most once. */
    static void passwordResetHandler();

    /** A new password reset is requested: `passwordResetCompleted` goes back to false (so that this
     *  reset's exchange is seen as a change) and the user of an earlier exchange is forgotten. */
    static void beginPasswordReset();

    /** The user id of the session that the reset exchange since the last beginPasswordReset() gave;
     *  empty when there was none. The password change applies to that session only. */
    [[nodiscard]] static QString passwordResetUserId();

    /** Drops the listeners and the remembered state (tests). */
    static void resetForTests();
};

} // namespace velumo
