/*
 * Fills a NotificationData from a sender, a receiver and optional content, without sending or
 * storing it. The longer overload does the work from its arguments alone; the shorter one supplies
 * the signed-in user, the current texts and the present time. A record with the common fields is
 * made first, then a switch on the class adds the wording and whatever content belongs to that
 * class.
 */
#include "social/notification_composition.h"

#include "core/global_data.h"

#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

NotificationData composeNotification(NotificationClass notificationClass, const UserData &sender,
                                     const UserData &receiver, const LanguageTexts &senderTexts, const QDateTime &now,
                                     const NotificationContent &content)
{
    // Title and text start empty because they depend on the class; the switch below fills them in.
    NotificationData made = NotificationData::create({
        .userId = receiver.id,
        .notificationClass = notificationClass,
        .messageTitle = QString(),
        .messageText = QString(),
        .sharedUserId = sender.id,
        .sharedUserName = sender.name,
        .sharedUserImageUint8ListString = sender.imageUint8ListString,
        .notificationDateTime = std::optional<QDateTime>(now),
    });
    const auto worded = [&made](const QString &title, const QString &text) {
        made.messageTitle = title;
        made.messageText = text;
    };
    // A share names its record by id and by the display text in the field of its kind.
    const auto share = [&](const QString &title, const QString &text, QString NotificationData::*description) {
        worded(title, text);
        made.sharedDataId = content.sharedDataId;
        made.*description = content.sharedDescription;
    };
    // There is no default branch: a new class needs a case of its own, or its notification would
    // leave with an empty title and text.
    switch (notificationClass) {
    case NotificationClass::trustedUserAdded:
        // The name is set between spaces, so a sender "Ada" gives " Ada " followed by the request
        // text.
        worded(senderTexts.trustRequestTitle, u' ' + sender.name + u' ' + senderTexts.trustRequestText);
        break;
    case NotificationClass::textMessage:
        worded(senderTexts.textMessage, content.messageText);
        break;
    case NotificationClass::audioMessage:
        worded(senderTexts.audioMessageTitle, senderTexts.audioMessageText);
        made.messageAudio = content.messageAudio;
        break;
    case NotificationClass::placeShare:
        share(senderTexts.placeShareTitle, senderTexts.placeShareText, &NotificationData::placeDescriptionShared);
        break;
    case NotificationClass::carShare:
        share(senderTexts.carShareTitle, senderTexts.carShareText, &NotificationData::carDescriptionShared);
        break;
    case NotificationClass::routeShare:
        share(senderTexts.routeShareTitle, senderTexts.routeShareText, &NotificationData::routeDescriptionShared);
        break;
    case NotificationClass::actualPositionShare:
        worded(senderTexts.positionShareTitle, senderTexts.positionShareText);
        break;
    // Both classes end in the exception, so the half-filled record never reaches a caller.
    case NotificationClass::stopActualPositionShare:
    case NotificationClass::unknown:
        throw std::invalid_argument("this notification class is never sent");
    }
    return made;
}

// Needs a signed-in user, since currentUser is dereferenced without a check. Texts and time are
// taken at the moment of the call, not when the notification is sent.
NotificationData composeNotification(NotificationClass notificationClass, const UserData &receiver,
                                     const NotificationContent &content)
{
    const GlobalData &global = globalData();
    return composeNotification(notificationClass, *global.currentUser, receiver, global.languageTexts,
                               QDateTime::currentDateTime(), content);
}

} // namespace velumo
