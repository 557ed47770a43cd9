// The Google Elevation answer parser on any body, asked for as many heights as the body lists
// results, and for one more. Heights it accepts are finite.

#include "fuzz_support.h"

#include "routing/elevation_api.h"

#include <nlohmann/json.hpp>

#include <cmath>

using namespace velumo;

namespace {

void parse(QByteArrayView body, qsizetype count)
{
    const Result<QList<double>> heights = parseElevationAnswer(body, count);
    if (!heights.ok())
        return;
    fuzz::require(heights.value().size() == count, "an accepted answer has one height per location");
    for (const double height : heights.value())
        fuzz::require(std::isfinite(height), "every height read is finite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView body = fuzz::inputView(data, size);
    qsizetype listed = 0;
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_object())
        if (const auto results = json.find("results"); results != json.end() && results->is_array())
            listed = qsizetype(results->size());
    parse(body, listed);
    parse(body, listed + 1);
    return 0;
}
