#pragma once

#include "model/enums.h"
#include "model/place_data.h"

#include <QList>
#include <QString>

#include <memory>

namespace velumo {

/** The shown name of a place type in the chosen language ("Home", "Work", "Chargingstation",
 *  "Destination", "Unkown", "Restaurant"). */
[[nodiscard]] QString placeTypeName(PlaceType type);

/** The places of the global place list that match a query, the records themselves, in list order:
 *  the query, trimmed and lower-cased, is contained in the lower-cased name, description, street,
 *  postcode, city or remarks, or in the name of the place's type. A blank query matches every place. */
[[nodiscard]] QList<std::shared_ptr<PlaceData>> placesSearchLocal(const QString &query);

} // namespace velumo
