#pragma once

#include <qcoro/qcorotask.h>

namespace velumo {

/** Ends the signed-in user's part of the run, for the log-out of the user profile (which then opens
 *  the log-in screen): signs the session out at the authentication service (the client drops it and
 *  removes the stored session and a pending code verifier, also when the service cannot be reached),
 *  clears everything the session held in memory (`clearUserSession`, core/user_session.h: the user,
 *  the lists and current records, the poll, the position-share refresh, the unread flag) and starts
 *  the local redirect server without waiting for it. */
QCoro::Task<> logOutUser();

} // namespace velumo
