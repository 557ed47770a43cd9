// The GoingElectric answer readers on any body with status 200: the stations of an area (once with
// every power class shown, once with DC only), the station asked for by its identifier, and the
// network list. A reader either gives its result or raises the errors it names; every station it
// gives lies at finite coordinates, with a finite power and no count of free charge points.

#include "fuzz_support.h"

#include "poi/charging_stations.h"
#include "poi/goingelectric_api.h"
#include "poi/poi_text.h"

#include <cmath>

using namespace velumo;

namespace {

void check(const ChargingStation &station)
{
    fuzz::require(station.position.isFinite(), "a station read lies at finite coordinates");
    fuzz::require(std::isfinite(station.maxPowerInKw), "a station's power read is finite");
    fuzz::require(station.availableChargePoints == -1, "GoingElectric reports no free charge points");
}

void readArea(const HttpAnswer &answer, const RouteConfiguration &configuration)
{
    try {
        for (const ChargingStation &station : goingElectricStationsFromAnswer(answer, configuration)) {
            check(station);
            fuzz::require(powerClassShown(station, configuration), "an area answer gives only shown stations");
        }
    } catch (const PoiError &) {
    } catch (const MapFormError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    HttpAnswer answer;
    answer.status = 200;
    answer.body = fuzz::inputView(data, size).toByteArray();

    readArea(answer, RouteConfiguration::init());
    RouteConfiguration dcOnly = RouteConfiguration::init();
    dcOnly.showChargingAC = false;
    dcOnly.showChargingHPC = false;
    readArea(answer, dcOnly);

    try {
        if (const std::optional<ChargingStation> station = goingElectricStationFromAnswer(answer))
            check(*station);
    } catch (const PoiError &) {
    } catch (const MapFormError &) {
    }
    try {
        (void)goingElectricNetworkListFromAnswer(answer);
    } catch (const PoiError &) {
    } catch (const MapFormError &) {
    }
    return 0;
}
