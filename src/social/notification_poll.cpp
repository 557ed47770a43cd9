/*
 * Turns stored notifications into desktop notifications. A poll reloads the list, updates the
 * unread flag, then shows and marks the pending entries one at a time. Because the signed-in user
 * can change during a wait, the poll remembers the id it began with and compares it before
 * touching shared state again.
 */
#include "social/notification_poll.h"

#include "backend/notification_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"

namespace velumo {

using namespace Qt::StringLiterals;

DesktopNotifierSettings desktopNotifierSettings()
{
    const LanguageTexts &texts = globalData().languageTexts;
    DesktopNotifierSettings settings;
    settings.applicationName = texts.applicationName;
    settings.userModelId = texts.notifications;
    settings.applicationGuid = QString::fromUtf16(kApplicationGuid);
    settings.iconName = u"velumo"_s;
    return settings;
}

QCoro::Task<> initializeDesktopNotifications()
{
    DesktopNotifierSettings settings = desktopNotifierSettings();
    co_await desktopNotifier().initialize(std::move(settings));
}

DesktopNotification desktopNotificationFor(const NotificationData &notification)
{
    DesktopNotification shown;
    shown.id = 0;
    shown.title = notification.messageTitle + u" - "_s + notification.sharedUserName;
    shown.body = notification.messageText;
    return shown;
}

QCoro::Task<> pollNotifications()
{
    // A copy of the id, as currentUser may point to another user after a wait.
    const QString userId = globalData().currentUser->id;
    co_await reloadNotifications();
    if (globalData().currentUser->id != userId)
        co_return;
    // Set before the early return below, so the flag is refreshed even when there is nothing to
    // raise.
    globalData().hasUnreadNotifications = anyUnreadNotification();
    if (!hasPendingPlatformNotifications())
        co_return;
    for (const auto &entry : pendingPlatformNotifications()) {
        DesktopNotification shown = desktopNotificationFor(*entry);
        // Shown first, marked second: if show throws, the entry is not marked and stays pending
        // for a later poll.
        co_await desktopNotifier().show(std::move(shown));
        if (globalData().currentUser->id != userId)
            co_return; // signed out meanwhile: the rest is raised for that user at a later log-in
        co_await markNotificationPlatformSent(entry->id);
    }
}

} // namespace velumo
