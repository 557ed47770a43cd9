// The encoded-polyline decoder on any text, as route lines arrive in the Routes answers. A line it
// accepts holds positions on the globe, and encoding it again gives a text that decodes to it.

#include "fuzz_support.h"

#include "routing/encoded_polyline.h"

#include <string_view>

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<QList<GeoPosition>> line = decodePolyline(text);
    if (!line)
        return 0;
    for (const GeoPosition &position : *line)
        fuzz::require(position.latitude >= -90.0 && position.latitude <= 90.0 && position.longitude >= -180.0 &&
                          position.longitude <= 180.0,
                      "a decoded position lies on the globe");
    const std::optional<QList<GeoPosition>> again = decodePolyline(encodePolyline(*line));
    fuzz::require(again && *again == *line, "a decoded line encodes to a text that decodes to it");
    return 0;
}
