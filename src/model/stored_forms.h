#pragma once

#include "model/geo_position.h"
#include "model/lat_lng.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace velumo {

// Small stored-form helpers that the records and the backend share.

/** The shortest decimal text of a number that reads back to the same value, laid out as the stored
 *  texts expect: positional for decimal exponents from -7 (exclusive) to 21 (exclusive), a whole
 *  number keeping ".0" ("3.0", "48.0", "0.0001", "100000000000000000000.0"); otherwise exponent form
 *  with an explicit sign ("1e+21", "1.5e-7"). Negative zero is "-0.0"; non-finite values give "NaN",
 *  "Infinity" and "-Infinity". Always the C locale. */
[[nodiscard]] QString doubleText(double value);

/** The part of `doubleText(value)` before its first "."; the whole text when it has no "."
 *  (12.99 -> "12", -0.5 -> "-0", 1.5e-7 -> "1", 1e21 -> "1e+21"). A truncation of the text, which is
 *  what the route building parses as whole minutes. */
[[nodiscard]] QString integerPartText(double value);

/** A list of texts as one stored text: the elements joined with ";" (no escaping). */
[[nodiscard]] QString joinList(const QStringList &items);
/** The stored text split at every ";": empty text gives one empty element. */
[[nodiscard]] QStringList splitList(const QString &text);

/** The JSON form of a route-line position: {"latitude": real, "longitude": real}. A non-finite
 *  position throws `MapFormError` (it would be written as null). */
[[nodiscard]] nlohmann::ordered_json positionToJson(const GeoPosition &position);
/** The JSON form of a record position: {"lat": real, "lng": real}; non-finite throws `MapFormError`. */
[[nodiscard]] nlohmann::ordered_json latLngToJson(const LatLng &position);

} // namespace velumo
