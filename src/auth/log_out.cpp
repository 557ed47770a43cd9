#include "auth/log_out.h"

#include "auth/auth_client.h"
#include "auth/local_http_server.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "platform/log.h"

namespace velumo {

QCoro::Task<> logOutUser()
{
    const auto signedOut = co_await authClient().signOut();
    if (!signedOut.ok())
        appLogger()->error("UserProfilePanel - _logOut: {}", signedOut.failure().detail);
    GlobalData &data = globalData();
    data.currentUser = std::make_shared<UserData>();
    if (data.notificationTimer)
        data.notificationTimer->stop();
    data.hasUnreadNotifications = false;
    resetGlobalLists();
    fireAndForget(LocalHttpServer::startLocalRedirectServer());
}

} // namespace velumo
