/*
 * Answers who is trusted by a user and whom a picker may offer, the latter after a fresh load.
 */
#include "social/trusted_users.h"

#include "backend/user_operations.h"
#include "core/global_data.h"

#include <algorithm>
#include <memory>

namespace velumo {

bool userIsTrusted(const UserData &user, const QString &userId)
{
    return std::any_of(user.trustedUsers.cbegin(), user.trustedUsers.cend(),
                       [&userId](const UserData &trusted) { return trusted.id == userId; });
}

QCoro::Task<QList<UserData>> trustedUserCandidates(QList<UserData> candidates)
{
    // Holding the pointer keeps this user alive during the load. The check afterwards compares
    // objects, not ids, so a replaced user object also yields an empty list.
    const std::shared_ptr<UserData> me = globalData().currentUser;
    co_await reloadTrustedUsers(me);
    if (globalData().currentUser != me)
        co_return QList<UserData>();
    if (!candidates.isEmpty())
        co_return candidates;
    co_return QList<UserData>(me->trustedUsers);
}

} // namespace velumo
