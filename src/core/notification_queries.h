#pragma once

#include "model/notification_data.h"

#include <QList>
#include <QString>

#include <memory>

namespace velumo {

// Queries over `notificationList` as it is now.

/** The entries not yet raised as desktop notifications, in list order. */
[[nodiscard]] QList<std::shared_ptr<NotificationData>> pendingPlatformNotifications();
[[nodiscard]] bool hasPendingPlatformNotifications();
[[nodiscard]] bool anyUnreadNotification();
/** The read text and voice messages, in list order. */
[[nodiscard]] QList<std::shared_ptr<NotificationData>> readMessageNotifications();
/** The position-share offer nearest the end of the list (from `senderId` when it is not empty: the
 *  offer of the user whose position is followed), or a new record of class `unknown` for the
 *  signed-in user that is not in the list. */
[[nodiscard]] NotificationData findPositionShareNotification(const QString &senderId = QString());

} // namespace velumo
