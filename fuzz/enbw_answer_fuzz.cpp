// The EnBW answer readers on any body with status 200: the station list of an area and one station's
// details. A reader either gives its result or raises the errors it names; every station it gives
// lies at finite coordinates with a finite power, and only a list entry may stand for a group.

#include "fuzz_support.h"

#include "poi/enbw_api.h"
#include "poi/poi_text.h"

#include <cmath>

using namespace velumo;

namespace {

void check(const ChargingStation &station)
{
    fuzz::require(station.position.isFinite(), "a station read lies at finite coordinates");
    fuzz::require(std::isfinite(station.maxPowerInKw), "a station's power read is finite");
    fuzz::require(station.enbwStationId.isEmpty(), "a station read has no EnBW identifier of its own yet");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    HttpAnswer answer;
    answer.status = 200;
    answer.body = fuzz::inputView(data, size).toByteArray();
    try {
        for (const ChargingStation &station : enbwStationsFromAnswer(answer))
            check(station);
    } catch (const PoiError &) {
    } catch (const MapFormError &) {
    }
    try {
        if (const std::optional<ChargingStation> station = enbwStationFromAnswer(answer)) {
            check(*station);
            fuzz::require(!station->grouped, "a station's details never stand for a group");
        }
    } catch (const PoiError &) {
    } catch (const MapFormError &) {
    }
    return 0;
}
