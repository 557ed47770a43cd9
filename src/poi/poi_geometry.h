#pragma once

#include "model/geo_position.h"
#include "model/lat_lng.h"
#include "model/lat_lng_bounds.h"

#include <QList>

namespace velumo {

// The position functions of the charging-station and speed-camera queries. Each uses the Earth radius
// its own rule names: the haversine distance 6 371 000 m, the bounds around a point and the on-path
// tolerance 6 378 137 m (the sampling of a route line measures with `distanceInMeters`, 12 742 km
// across).

/** Distance in metres on a sphere of radius 6 371 000 m (haversine, atan2 form). */
[[nodiscard]] double haversineDistanceMeters(const LatLng &a, const LatLng &b);

/** The square around `point` whose half side is `halfSideM` metres: d = halfSideM / 6 378 137 in
 *  degrees, latitude ± d, longitude ± d / cos(latitude). */
[[nodiscard]] LatLngBounds boundsAroundPoint(const LatLng &point, double halfSideM);

/** Points of a line about every `intervalKm`: walking its segments and adding up their lengths, the
 *  first point of the segment that makes the sum reach the interval is taken and the sum starts
 *  again. The last point is never taken; fewer than two points give none; an interval of 0 or less
 *  takes the first point of every segment. */
[[nodiscard]] QList<GeoPosition> routeSamplePoints(const QList<GeoPosition> &points, double intervalKm);

/** The sampling interval in km for a route of `routeKm`: 999999 for no length, routeKm / 5 up to
 *  20 km, routeKm / n with n = round((routeKm - 20) / 780 · 195 + 5) (halves away from zero) below
 *  800 km, routeKm / 200 from there: about 5 to 200 samples. */
[[nodiscard]] double routeSampleIntervalKm(double routeKm);

/** The tolerance of `locationIndexOnPath`: the haversine of the angle of 50 m on a sphere of radius
 *  6 378 137 m, sin²(25 / 6 378 137). */
[[nodiscard]] double onPathTolerance();

/** Whether the point (φ3, λ3) lies within the haversine tolerance `h` of the great-circle segment from
 *  (φ1, λ1) to (φ2, λ2); all in radians. */
[[nodiscard]] bool isOnSegmentGreatCircle(double lat1, double lng1, double lat2, double lng2, double lat3,
                                          double lng3, double h);

/** The index of the first position of the first segment of `positions` that passes `point` within
 *  `onPathTolerance()`; -1 for none or an empty list. The first test compares the first position with
 *  itself, so a point at the first position gives 0. */
[[nodiscard]] int locationIndexOnPath(const LatLng &point, const QList<GeoPosition> &positions);

} // namespace velumo
