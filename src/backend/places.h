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

/** Puts the place object into `placeList` in place of every entry with its id (keeping the order),
 *  or at the end when there is none, then saves it (`placeSaveAndChange`, which logs its own
 *  failure: the list keeps the place all the same). Gives `placeList`. */
QCoro::Task<QList<std::shared_ptr<PlaceData>>> storePlace(std::shared_ptr<PlaceData> place);

/** Removes every place with this id from `placeList`, each after waiting for its deletion in the
 *  backend (`placeDelete`); a place leaves the list even when that fails (the failure is logged).
 *  Each entry is found again by id after the wait, since the list may have changed meanwhile. An id
 *  that is not in the list calls the backend not at all. Gives `placeList`. */
QCoro::Task<QList<std::shared_ptr<PlaceData>>> placeListDelete(QString placeId);

} // namespace velumo
