#pragma once

#include "model/geo_position.h"

namespace velumo {

/** A rectangle of latitudes and longitudes in degrees, south ≤ north and west ≤ east: what the map
 *  view shows, and the area a charging-station or speed-camera query asks for. */
struct LatLngBounds {
    double south = 0.0;
    double west = 0.0;
    double north = 0.0;
    double east = 0.0;

    [[nodiscard]] bool contains(const GeoPosition &p) const
    {
        return p.latitude >= south && p.latitude <= north && p.longitude >= west && p.longitude <= east;
    }
    [[nodiscard]] GeoPosition southWest() const { return {south, west}; }
    [[nodiscard]] GeoPosition northEast() const { return {north, east}; }
    bool operator==(const LatLngBounds &) const = default;
};

} // namespace velumo
