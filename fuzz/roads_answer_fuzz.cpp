// The Google Roads (snap to roads) answer parser on any body. A snapped point it accepts is a
// position on the globe.

#include "fuzz_support.h"

#include "routing/elevation_api.h"

#include <cmath>

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Result<std::optional<GeoPosition>> snapped = parseSnapToRoadAnswer(fuzz::inputView(data, size));
    if (!snapped.ok() || !snapped.value())
        return 0;
    const GeoPosition &position = *snapped.value();
    fuzz::require(std::isfinite(position.latitude) && std::isfinite(position.longitude) &&
                      std::abs(position.latitude) <= 90.0 && std::abs(position.longitude) <= 180.0,
                  "a snapped point lies on the globe");
    return 0;
}
