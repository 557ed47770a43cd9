/*
 * Signs out at the service, then clears the local session whatever the answer: a refusal is only
 * logged and the user is still logged out.
 */
#include "auth/log_out.h"

#include "auth/auth_client.h"
#include "auth/local_http_server.h"
#include "core/user_session.h"
#include "platform/async.h"
#include "platform/log.h"

namespace velumo {

QCoro::Task<> logOutUser()
{
    const auto signedOut = co_await authClient().signOut();
    if (!signedOut.ok())
        appLogger()->error("UserProfilePanel - _logOut: {}", signedOut.failure().detail);
    clearUserSession();
    fireAndForget(LocalHttpServer::startLocalRedirectServer());
}

} // namespace velumo
