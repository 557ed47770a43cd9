#pragma once

#include "core/notification_queries.h"
#include "model/notification_data.h"
#include "platform/desktop_notifier.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

/** The application's fixed identifier for desktop notification services that ask for one. */
inline constexpr char16_t kApplicationGuid[] = u"6f1d2c84-3a5e-4b7f-9c20-8e41d5a7b6c3";

/** The settings of the desktop notifications in the current language: the application's name, the
 *  group "Notifications", the application's identifier and its icon. */
[[nodiscard]] DesktopNotifierSettings desktopNotifierSettings();

/** Prepares `desktopNotifier()` with `desktopNotifierSettings()`; throws when it cannot be used. */
[[nodiscard]] QCoro::Task<> initializeDesktopNotifications();

/** One step of the notification poll: reloads `notificationList`, sets the unread flag, and raises
 *  one desktop notification for each entry not yet raised on any of the user's devices (title
 *  "<title> - <sender>", the message text as body, all under the id 0), in list order, each stored
 *  as raised once it was shown. Callers must not run two steps at once (the home screen skips a tick
 *  while the previous one runs): both would raise the same entries. */
[[nodiscard]] QCoro::Task<> pollNotifications();

/** The desktop notification that stands for `notification`. */
[[nodiscard]] DesktopNotification desktopNotificationFor(const NotificationData &notification);

} // namespace velumo
