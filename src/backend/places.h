#pragma once

#include "model/place_data.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

// The place lists of the global lists, loaded from the backend. UI thread only.

/** `placeList` becomes a new list of the signed-in user's places (whatever `placeLoad` gave,
 *  which after an error is the places read before it); gives the list. */
QCoro::Task<QList<std::shared_ptr<PlaceData>>> reloadPlaces();

/** The same for `sharedPlaceList` with the published places (`placeSharedLoad`). */
QCoro::Task<QList<std::shared_ptr<PlaceData>>> reloadSharedPlaces();

} // namespace velumo
