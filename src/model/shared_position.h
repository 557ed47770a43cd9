#pragma once

#include "model/dates.h"
#include "model/lat_lng.h"

#include <QDateTime>

namespace velumo {

/** The live position a trusted user shares with the signed-in user, and when it was written. The
 *  default, (0, 0) at the empty date, stands for "nothing shared". */
struct SharedPosition {
    LatLng actualPosition{};
    QDateTime actualPositionDateTime = emptyDate();

    bool operator==(const SharedPosition &) const = default;
};

} // namespace velumo
