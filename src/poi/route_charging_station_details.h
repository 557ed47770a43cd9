#pragma once

#include "model/charging_station.h"
#include "model/route_point.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

class GoingElectric;

/** Reloads `globalLists().routeChargingStationDetails` for the charging stops of a route: for every
 *  point with a `chargingStationId`, in route order and one stop after the other, the GoingElectric
 *  station, and when the point names an EnBW station, at the same time its free charge points (which
 *  then set the station's EnBW id and availability; -1 when not known). A stop that cannot be loaded
 *  stands in the list as the empty station. The whole list is replaced when every stop is loaded, and
 *  returned. Never fails. `client` null: the single `goingElectric()`. */
QCoro::Task<QList<ChargingStation>> loadRouteChargingStationDetails(QList<RoutePoint> routePoints,
                                                                     GoingElectric *client = nullptr);

/** The station of `routeChargingStationDetails` with this GoingElectric identifier; the empty station
 *  when none has it. */
[[nodiscard]] ChargingStation routeChargingStationDetail(const QString &stationId);

} // namespace velumo
