#include "auth/authentication_backend_supabase.h"

#include "auth/auth_client.h"
#include "backend/user_operations.h"
#include "platform/log.h"

namespace velumo {

QCoro::Task<UserData> AuthenticationBackendSupabase::logInWithEmailPassword(QString email, QString password)
{
    const auto session = co_await authClient().signInWithPassword(std::move(email), std::move(password));
    if (!session.ok()) {
        appLogger()->error("FUNCTION: {}", session.failure().detail);
        co_return UserData::init();
    }
    if (session.value().user.id.isEmpty())
        co_return UserData::init();
    co_return co_await fetchUserForLogIn(session.value().user.id);
}

AuthenticationBackendSupabase &authenticationBackend()
{
    static AuthenticationBackendSupabase instance;
    return instance;
}

} // namespace velumo
