#pragma once

#include "model/user_data.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

/** Whether `user` trusts the user `userId`: an entry of its `trustedUsers` has that id. */
[[nodiscard]] bool userIsTrusted(const UserData &user, const QString &userId);

/** The users a trusted-user picker offers: first the signed-in user's trusted users are loaded
 *  anew (also when candidates are given, so that every pick refreshes them), then `candidates`, or
 *  the fresh trusted users when `candidates` is empty. A load that fails keeps the list it had. When
 *  another user signed in meanwhile, nobody is offered. */
[[nodiscard]] QCoro::Task<QList<UserData>> trustedUserCandidates(QList<UserData> candidates);

} // namespace velumo
