#pragma once

#include "model/lat_lng.h"
#include "model/notification_data.h"
#include "model/shared_position.h"
#include "model/user_data.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

// The notification and position-share operations the screens call, keeping
// `globalLists().notificationList` current. Each relies on the error guard of the table operation
// it awaits.

/** Makes the notifications addressed to the signed-in user the new `notificationList` (an empty
 *  list when the load failed). A load that ends after the signed-in user changed is dropped. */
[[nodiscard]] QCoro::Task<> reloadNotifications();

/** Stores a notification composed by a sender (`notificationSave`) and gives whether it was stored.
 *  Shares start it with `fireAndForget`; a message that the screen reports as sent awaits it. */
[[nodiscard]] QCoro::Task<bool> sendNotification(NotificationData notification);

/** Stores the read flag of notification `id` and sets it on the entries of `notificationList` with
 *  that id, once per such entry. A reload that replaces the list meanwhile is seen by the later
 *  steps: the flag is set on the list as it is after each wait. */
[[nodiscard]] QCoro::Task<> markNotificationRead(QString id, bool read);

/** Deletes notification `id` (`notificationDelete`, once per entry of `notificationList` with that
 *  id) and removes it from the list, finding the entry again after each wait. */
[[nodiscard]] QCoro::Task<> deleteNotification(QString id);

/** Sets the shown flag on the entries of `notificationList` with that id and stores it
 *  (`notificationSetAsPlatformSend`). */
[[nodiscard]] QCoro::Task<> markNotificationPlatformSent(QString id);

/** Removes the received position-share offers from `notificationList`, then deletes the offers the
 *  signed-in user has sent (`notificationDeleteWithClass`). */
[[nodiscard]] QCoro::Task<> dropPositionShareNotifications();

/** Deletes every position share of the signed-in user, then `dropPositionShareNotifications`. */
[[nodiscard]] QCoro::Task<> stopPositionSharing();

/** Writes (`share`) or withdraws (not `share`: all of them) the signed-in user's shared position. */
[[nodiscard]] QCoro::Task<> sharePosition(LatLng position, bool share, UserData targetUser);

/** The position `userId` shares with the signed-in user (`userDataGetSharedPositions`). */
[[nodiscard]] QCoro::Task<SharedPosition> fetchSharedPosition(QString userId);

} // namespace velumo
