#pragma once

#include "model/charging_station.h"
#include "model/route_configuration.h"

#include <QList>
#include <QString>

#include <utility>

namespace velumo {

/** The power classes of the network and power filter, decided by `maxPowerInKw` alone. */
enum class PowerClass {
    ac,  ///< below 50 kW
    dc,  ///< from 50 kW to below 100 kW
    hpc, ///< 100 kW and more
};

[[nodiscard]] PowerClass powerClassOf(double maxPowerInKw);

/** The marker image of a power class ("assets/images/charging-station-location-ac.png", "-dc",
 *  "-hpc"), as the map page and the navigation screen show stations. */
[[nodiscard]] QString chargingStationMarkerAsset(PowerClass powerClass);

/** Whether the configuration shows stations of this station's power class. */
[[nodiscard]] bool powerClassShown(const ChargingStation &station, const RouteConfiguration &configuration);

/** `goingElectricNetworkNames`: the network name GoingElectric uses for each `ChargingProvider`
 *  value name but "all", in the enum's order. */
[[nodiscard]] const QList<std::pair<QString, QString>> &goingElectricNetworkNames();

/** The GoingElectric network name of a provider entry of a route configuration: the table's name for
 *  a value name, any other (free) network name unchanged. */
[[nodiscard]] QString goingElectricNetworkName(const QString &provider);

/** How close an EnBW station must be to lend a station its identifier and availability. */
inline constexpr double kEnbwMergeDistanceM = 50.0;

/** Gives every station of `stations` the identifier and the free charge points of its nearest EnBW
 *  station that is not grouped, when that one is at most 50 m away (`haversineDistanceMeters`); of two
 *  equally near, the one first in `enbwStations`. Nothing else of a station changes; an empty EnBW list
 *  changes nothing; a station off the globe (`isValidPosition`) on either side is never merged. The
 *  EnBW stations are indexed on a grid first, so the work grows with the number of stations, not with
 *  their product. */
void mergeEnbwAvailability(QList<ChargingStation> &stations, const QList<ChargingStation> &enbwStations);

} // namespace velumo
