// A charging-station query as the map asks it: the GoingElectric answer of an area (or of one station)
// and the EnBW answer of the same area, each read, then the EnBW availability merged into the
// GoingElectric stations. The input is the GoingElectric answer, a line "--enbw--", and the EnBW
// answer; without that line, the whole input is both answers.
//
// Beyond not crashing, the merge must give each station exactly what a plain search over every EnBW
// station gives (the nearest one that is not grouped and lies on the globe, within 50 m; of equally
// near ones the first), and change nothing else of it.

#include "fuzz_support.h"

#include "model/lat_lng.h"
#include "poi/charging_stations.h"
#include "poi/enbw_api.h"
#include "poi/goingelectric_api.h"
#include "poi/poi_geometry.h"
#include "poi/poi_text.h"

#include <limits>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView kSeparator = "\n--enbw--\n";

HttpAnswer answerOf(QByteArrayView body)
{
    HttpAnswer answer;
    answer.status = 200;
    answer.body = body.toByteArray();
    return answer;
}

/** The EnBW station a station should take, found by looking at every one: -1 for none. */
qsizetype plainNearest(const ChargingStation &station, const QList<ChargingStation> &enbwStations)
{
    if (!isValidPosition(station.position))
        return -1;
    qsizetype nearest = -1;
    double nearestM = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < enbwStations.size(); ++i) {
        const ChargingStation &enbw = enbwStations[i];
        if (enbw.grouped || !isValidPosition(enbw.position))
            continue;
        const double distanceM = haversineDistanceMeters(station.position, enbw.position);
        if (distanceM <= kEnbwMergeDistanceM && distanceM < nearestM) {
            nearest = i;
            nearestM = distanceM;
        }
    }
    return nearest;
}

void mergeAndCheck(QList<ChargingStation> stations, const QList<ChargingStation> &enbwStations)
{
    const QList<ChargingStation> before = stations;
    mergeEnbwAvailability(stations, enbwStations);
    fuzz::require(stations.size() == before.size(), "the merge keeps every station");
    for (qsizetype i = 0; i < stations.size(); ++i) {
        ChargingStation expected = before[i];
        const qsizetype nearest = plainNearest(expected, enbwStations);
        if (nearest >= 0) {
            expected.enbwStationId = enbwStations[nearest].stationId;
            expected.availableChargePoints = enbwStations[nearest].availableChargePoints;
        }
        fuzz::require(stations[i] == expected,
                      "a station takes the identifier and free points of its nearest EnBW station, nothing else",
                      u"station %1, nearest EnBW %2"_s.arg(i).arg(nearest));
    }
}

template <typename Read>
auto readOrNothing(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const PoiError &) {
    } catch (const MapFormError &) {
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzz::inputView(data, size);
    const qsizetype split = input.indexOf(kSeparator);
    const HttpAnswer goingElectric = answerOf(split < 0 ? input : input.first(split));
    const HttpAnswer enbw = answerOf(split < 0 ? input : input.sliced(split + kSeparator.size()));

    const QList<ChargingStation> enbwStations = readOrNothing([&] { return enbwStationsFromAnswer(enbw); });
    const QList<ChargingStation> area = readOrNothing(
        [&] { return goingElectricStationsFromAnswer(goingElectric, RouteConfiguration::init()); });
    mergeAndCheck(area, enbwStations);
    const std::optional<ChargingStation> station =
        readOrNothing([&] { return goingElectricStationFromAnswer(goingElectric); });
    if (station)
        mergeAndCheck({*station}, enbwStations);
    return 0;
}
