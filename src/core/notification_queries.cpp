/*
 * Answers questions about the notification list by scanning it afresh on each call, with nothing
 * cached. Null entries are skipped throughout. The list queries return shared pointers, so
 * changing a result changes the listed record, while the position-share lookup returns a copy.
 */
#include "core/notification_queries.h"

#include "core/global_data.h"
#include "core/global_lists.h"

#include <algorithm>

namespace velumo {

QList<std::shared_ptr<NotificationData>> pendingPlatformNotifications()
{
    QList<std::shared_ptr<NotificationData>> pending;
    for (const auto &entry : globalLists().notificationList)
        if (entry && !entry->notificationPlatformSend)
            pending.append(entry);
    return pending;
}

bool hasPendingPlatformNotifications()
{
    const auto &list = globalLists().notificationList;
    // The direction does not affect the answer; scanning from the end only finds a match there
    // sooner.
    return std::any_of(list.rbegin(), list.rend(), [](const auto &entry) { return entry && !entry->notificationPlatformSend; });
}

bool anyUnreadNotification()
{
    const auto &list = globalLists().notificationList;
    return std::any_of(list.rbegin(), list.rend(), [](const auto &entry) { return entry && !entry->read; });
}

QList<std::shared_ptr<NotificationData>> readMessageNotifications()
{
    QList<std::shared_ptr<NotificationData>> messages;
    for (const auto &entry : globalLists().notificationList)
        if (entry && entry->read &&
            (entry->notificationClass == NotificationClass::audioMessage ||
             entry->notificationClass == NotificationClass::textMessage))
            messages.append(entry);
    return messages;
}

// Scans backwards and stops at the first match: with offers from A, B, A, an empty senderId gives
// the last one and B gives the middle one.
NotificationData findPositionShareNotification(const QString &senderId)
{
    const auto &list = globalLists().notificationList;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it && (*it)->notificationClass == NotificationClass::actualPositionShare &&
            (senderId.isEmpty() || (*it)->sharedUserId == senderId))
            return **it;
    return NotificationData::init(globalData().currentUser->id);
}

} // namespace velumo
