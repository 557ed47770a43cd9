#pragma once

#include "model/geo_position.h"

#include <QList>

#include <optional>
#include <string>
#include <string_view>

namespace velumo {

/** Reads a line in Google's encoded-polyline format (precision 1e-5 degrees): each coordinate is
 *  the difference to the previous one, zig-zag encoded in chunks of five bits, offset by 63.
 *
 *  The differences are summed as integers and divided by 1e5 only for each output position, so the
 *  positions are exactly k / 1e5 (their texts stay short: the elevation request depends on it).
 *  Gives nullopt for text that is not such a line: a character outside "?" (63) to "~" (126), a value
 *  cut off in the middle, a latitude without its longitude, or a position outside ±90 / ±180 degrees.
 *  Empty text is an empty line. */
[[nodiscard]] std::optional<QList<GeoPosition>> decodePolyline(std::string_view encoded);

/** The encoded-polyline text of positions (each rounded to 1e-5 degrees). The inverse of
 *  `decodePolyline` for positions on that grid; used by the stand-ins and the benchmark to produce
 *  answers. */
[[nodiscard]] std::string encodePolyline(const QList<GeoPosition> &positions);

} // namespace velumo
