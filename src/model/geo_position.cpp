#include "model/geo_position.h"

namespace velumo {

bool isValidPosition(const GeoPosition &position)
{
    return position.isFinite() && position.latitude >= -90.0 && position.latitude <= 90.0 &&
           position.longitude >= -180.0 && position.longitude <= 180.0;
}

} // namespace velumo
