#pragma once

#include "l10n/language_texts.h"
#include "model/notification_data.h"
#include "model/user_data.h"

#include <QDateTime>
#include <QString>

namespace velumo {

/** What a notification carries beyond its class. Only the fields that fit the class are taken: the
 *  typed text of a text message, the recording of a voice message, the id and the display text of a
 *  shared car, route or place. */
struct NotificationContent {
    QString messageText{};       ///< textMessage: the typed text
    QString messageAudio{};      ///< audioMessage: the recording as base64 text
    QString sharedDataId{};      ///< carShare, routeShare, placeShare: the shared record's id
    QString sharedDescription{}; ///< the car's description, the route's name or the place's name
};

/** The one rule by which every notification between users is composed: addressed to `receiver`
 *  (`userId`), signed with the sender's id, name and picture, titled and worded in the sender's
 *  language (`senderTexts`, so the receiver reads what the sender's screen said), new id, not read,
 *  not shown, dated `now`. Throws std::invalid_argument for `stopActualPositionShare` and `unknown`,
 *  which are never sent. */
[[nodiscard]] NotificationData composeNotification(NotificationClass notificationClass, const UserData &sender,
                                                   const UserData &receiver, const LanguageTexts &senderTexts,
                                                   const QDateTime &now, const NotificationContent &content = {});

/** The same from the signed-in user, in the current language, at the present local time. */
[[nodiscard]] NotificationData composeNotification(NotificationClass notificationClass, const UserData &receiver,
                                                   const NotificationContent &content = {});

} // namespace velumo
