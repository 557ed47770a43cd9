#pragma once

#include "model/enums.h"

#include <QString>

namespace velumo {

/** The share the user last accepted or stopped in the notifications dialog. The default (class
 *  `unknown`, both ids empty) means "no share selected". */
struct ShareSelection {
    NotificationClass notificationClass = NotificationClass::unknown;
    QString sharedUserId{}; ///< the sender's user id
    QString sharedDataId{}; ///< the shared route, car or place; empty for position shares

    bool operator==(const ShareSelection &) const = default;
};

} // namespace velumo
