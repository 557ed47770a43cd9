#pragma once

#include <qcoro/qcorotask.h>

namespace velumo {

/** Ends the signed-in user's part of the run, for the log-out of the user profile (which then opens
 *  the log-in screen): signs the session out at the authentication service (the client drops it and
 *  removes the stored session and a pending code verifier, also when the service cannot be reached),
 *  makes a new default user current, stops the notification poll, clears the unread flag, replaces
 *  every global list and current record by its empty start (so that the next user never sees the
 *  previous user's records) and starts the local redirect server without waiting for it. */
QCoro::Task<> logOutUser();

} // namespace velumo
