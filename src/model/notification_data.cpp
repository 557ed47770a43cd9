/*
 * Builds notification records either blank, with just the receiver filled in, or complete and
 * ready to send, with the texts moved out of the caller's arguments.
 */
#include "model/notification_data.h"

namespace velumo {

NotificationData NotificationData::init(QString signedInUserId)
{
    // The default member initializers run on each call, so the id is fresh every time and only the
    // receiver needs setting.
    NotificationData notification;
    notification.userId = std::move(signedInUserId);
    return notification;
}

NotificationData NotificationData::create(CreateArgs args)
{
    // Taken out first because the initializer below uses it twice, to test for a date and to move
    // it; nullopt becomes emptyDate().
    std::optional<QDateTime> date = std::move(args.notificationDateTime).take();
    return NotificationData{
        .id = newUuid(),
        .userId = std::move(args.userId).take(),
        .notificationClass = args.notificationClass.get(),
        .messageTitle = std::move(args.messageTitle).take(),
        .messageText = std::move(args.messageText).take(),
        .messageAudio = std::move(args.messageAudio),
        .sharedUserId = std::move(args.sharedUserId).take(),
        .sharedUserName = std::move(args.sharedUserName).take(),
        .sharedUserImageUint8ListString = std::move(args.sharedUserImageUint8ListString).take(),
        .sharedDataId = std::move(args.sharedDataId),
        .carDescriptionShared = std::move(args.carDescriptionShared),
        .placeDescriptionShared = std::move(args.placeDescriptionShared),
        .routeDescriptionShared = std::move(args.routeDescriptionShared),
        .read = false,
        .notificationPlatformSend = false,
        .notificationDateTime = date ? std::move(*date) : emptyDate(),
    };
}

} // namespace velumo
