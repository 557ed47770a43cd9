#pragma once

#include "model/lat_lng.h"
#include "model/map_shapes.h"

namespace velumo {

/** A speed camera or traffic point of the points-of-interest service, with its ready map marker. */
struct SpeedCamera {
    LatLng location{};
    MarkerSpec marker{}; ///< 30 × 30 at `location`, the image "assets/images/markerSpeedCamera.png"

    /** A camera at `location` with its marker. */
    [[nodiscard]] static SpeedCamera at(LatLng location)
    {
        return SpeedCamera{location, MarkerSpec{location, 30.0, 30.0, MarkerImage{QStringLiteral("assets/images/markerSpeedCamera.png"), {}}}};
    }

    bool operator==(const SpeedCamera &) const = default;
};

} // namespace velumo
