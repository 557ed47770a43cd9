#pragma once

#include "model/lat_lng.h"

#include <cmath>

namespace velumo {

/** A geographic position in degrees (WGS 84). A plain value; (0, 0) is the "no position yet" default.
 *  It is the position type of decoded route lines (`Polyline::points`, `RouteData::routePositions`) and
 *  of the device's own position; its JSON form is {"latitude", "longitude"} (`positionToJson`).
 *  Records and markers use `LatLng` ({"lat", "lng"}). */
struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;

    [[nodiscard]] bool isFinite() const { return std::isfinite(latitude) && std::isfinite(longitude); }
    bool operator==(const GeoPosition &) const = default;
};

/** True when the position lies inside the valid latitude and longitude ranges and is finite. */
[[nodiscard]] bool isValidPosition(const GeoPosition &position);

[[nodiscard]] constexpr LatLng toLatLng(const GeoPosition &p)
{
    return {p.latitude, p.longitude};
}
[[nodiscard]] constexpr GeoPosition toGeoPosition(const LatLng &p)
{
    return {p.latitude, p.longitude};
}

} // namespace velumo
