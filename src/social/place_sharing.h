#pragma once

#include "model/place_data.h"
#include "social/sharing_prompts.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

/** The place tile's "earth" button: asks whether to publish the place to all users ("Share place
 *  with everyone"), and when confirmed waits for `storeSharedPlace`. */
[[nodiscard]] QCoro::Task<> publishPlace(std::shared_ptr<SharingPrompts> prompts, PlaceData place);

/** Publishes a copy of the place: in `sharedPlaceList` it replaces every entry with the place's id
 *  (or is appended), then it is stored in the published places under the same id, owned by the
 *  signed-in user; gives `sharedPlaceList`. Publishing again replaces the published copy. When the
 *  write fails (logged) the copy stays in the list for this run. */
[[nodiscard]] QCoro::Task<QList<std::shared_ptr<PlaceData>>> storeSharedPlace(PlaceData place);

/** The place tile's "shareVariant" button: lets the user pick one of their trusted users and starts
 *  sending that user a `placeShare` notification, without waiting for it and without a
 *  confirmation. Nobody picked: nothing is sent. */
[[nodiscard]] QCoro::Task<> sharePlace(std::shared_ptr<SharingPrompts> prompts, PlaceData place);

} // namespace velumo
