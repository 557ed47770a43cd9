#pragma once

#include "model/dates.h"
#include "model/enums.h"
#include "model/required.h"
#include "model/uuid.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velumo {

/** A message, voice message, trust request or share offer from one user (the sender, `sharedUser…`)
 *  to another (the receiver, `userId`, who owns the row). The sender's name, picture and texts come
 *  from another user: show them as plain text. */
struct NotificationData {
    QString id = newUuid();
    QString userId{}; ///< the receiver
    NotificationClass notificationClass = NotificationClass::unknown;
    QString messageTitle{};
    QString messageText{};
    QString messageAudio{};                   ///< a voice message's audio as base64 text
    QString sharedUserId{};                   ///< the sender
    QString sharedUserName{};                 ///< the sender's name
    QString sharedUserImageUint8ListString{}; ///< the sender's picture as base64 text
    QString sharedDataId{};                   ///< the shared place, car or route
    QString carDescriptionShared{};
    QString placeDescriptionShared{};
    QString routeDescriptionShared{};
    bool read = false;
    bool notificationPlatformSend = false;        ///< true once shown as a desktop notification
    QDateTime notificationDateTime = emptyDate(); ///< when it was sent

    /** A new notification for the receiver `signedInUserId` (the signed-in user's id, passed in so
     *  that records do not reach for the global state): a new UUID, class `unknown`, empty texts,
     *  flags false, the empty date. */
    [[nodiscard]] static NotificationData init(QString signedInUserId);

    struct CreateArgs;
    /** A notification to send: a new UUID, `read` and `notificationPlatformSend` false, and the empty
     *  date when `notificationDateTime` is absent. */
    [[nodiscard]] static NotificationData create(CreateArgs args);

    bool operator==(const NotificationData &) const = default;
};

struct NotificationData::CreateArgs {
    Required<QString> userId;
    Required<NotificationClass> notificationClass;
    Required<QString> messageTitle;
    Required<QString> messageText;
    QString messageAudio{};
    Required<QString> sharedUserId;
    Required<QString> sharedUserName;
    Required<QString> sharedUserImageUint8ListString;
    QString sharedDataId{};
    QString carDescriptionShared{};
    QString placeDescriptionShared{};
    QString routeDescriptionShared{};
    Required<std::optional<QDateTime>> notificationDateTime; ///< may be absent, but must be given
};

} // namespace velumo
