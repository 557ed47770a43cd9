/*
 * Converts to `LatLng` first, so both position types share one range check.
 */
#include "model/geo_position.h"

namespace velumo {

bool isValidPosition(const GeoPosition &position)
{
    return isValidPosition(toLatLng(position));
}

} // namespace velumo
