/*
 * Gathers the details of a route's charging stops and keeps them in the global lists for later
 * lookup. `loadRouteChargingStationDetails` builds its list locally and publishes it at the end;
 * `routeChargingStationDetail` searches the published list, so it answers from the last load that
 * finished.
 */
#include "poi/route_charging_station_details.h"

#include "core/global_lists.h"
#include "poi/going_electric.h"
#include "poi/poi_clients.h"

namespace velumo {

QCoro::Task<QList<ChargingStation>> loadRouteChargingStationDetails(QList<RoutePoint> routePoints,
                                                                     GoingElectric *client)
{
    GoingElectric &goingElectricClient = client ? *client : goingElectric();
    QList<ChargingStation> stations;
    for (const RoutePoint &point : std::as_const(routePoints)) {
        if (point.chargingStationId.isEmpty())
            continue;
        if (point.chargingStationEnbwId.isEmpty()) {
            stations.append(co_await goingElectricClient.getChargingStationDataWithID(point.chargingStationId));
            continue;
        }
        // Both requests of one stop are under way together; the stops follow one another.
        auto stationTask = goingElectricClient.getChargingStationDataWithID(point.chargingStationId);
        auto availabilityTask = goingElectricClient.getAvailabilityByEnbwId(point.chargingStationEnbwId);
        // Awaited only after both calls were made: awaiting the first task before creating the
        // second would run the two requests in turn.
        ChargingStation station = co_await std::move(stationTask);
        const int available = co_await std::move(availabilityTask);
        station.enbwStationId = point.chargingStationEnbwId;
        station.availableChargePoints = available;
        stations.append(std::move(station));
    }
    // Until this assignment a lookup still finds the previous list. A route without charging stops
    // replaces it by an empty one.
    globalLists().routeChargingStationDetails = stations;
    co_return stations;
}

ChargingStation routeChargingStationDetail(const QString &stationId)
{
    for (const ChargingStation &station : std::as_const(globalLists().routeChargingStationDetails))
        if (station.stationId == stationId)
            return station;
    return ChargingStation::init();
}

} // namespace velumo
