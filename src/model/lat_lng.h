#pragma once

#include <cmath>

namespace velumo {

/** The position of a record or a map marker, in degrees (WGS 84). Its map form is the object
 *  {"lat": real, "lng": real} (`MapWriter::latLng`, `MapReader::latLng`).
 *
 *  The positions of a decoded route line are the other position type, `GeoPosition`
 *  (model/geo_position.h), whose JSON form is {"latitude", "longitude"} (`positionToJson`).
 *  Keeping two types lets the type choose the JSON form. */
struct LatLng {
    double latitude = 0.0;
    double longitude = 0.0;

    [[nodiscard]] bool isFinite() const { return std::isfinite(latitude) && std::isfinite(longitude); }
    bool operator==(const LatLng &) const = default;
};

/** True when the position is finite and on the globe: latitude within ±90, longitude within ±180.
 *  Every reader of positions from outside (services, other users' rows) refuses the others, so that no
 *  arithmetic on positions (grid cells, projections, distances) meets a number like 1e300. */
[[nodiscard]] inline bool isValidPosition(const LatLng &position)
{
    return position.isFinite() && position.latitude >= -90.0 && position.latitude <= 90.0 &&
           position.longitude >= -180.0 && position.longitude <= 180.0;
}

} // namespace velumo
