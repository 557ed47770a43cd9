#pragma once

#include <cmath>

namespace velumo {

/** A geographic position in degrees (WGS 84). A plain value; (0, 0) is the "no position yet" default. */
struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;

    [[nodiscard]] bool isFinite() const { return std::isfinite(latitude) && std::isfinite(longitude); }
    bool operator==(const GeoPosition &) const = default;
};

/** True when the position lies inside the valid latitude and longitude ranges and is finite. */
[[nodiscard]] bool isValidPosition(const GeoPosition &position);

} // namespace velumo
