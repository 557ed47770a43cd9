#pragma once

#include "model/car_data.h"
#include "model/route_data.h"
#include "model/triplog.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

// The trip-log bookkeeping of a navigation that needs no screen: stations, the state of charge used,
// visited points and the last-driven date of the stored route.

/** The station recorded when `point` is reached (or left, for the start): the trip log's id, the next
 *  index, a new station id, `type`, `name`, the point's address and coordinates, the car's state of
 *  charge as reached and left, `distanceKm` and both dates `now`. */
[[nodiscard]] TriplogStation triplogStationAt(const Triplog &triplog, const RoutePoint &point, RoutePointType type,
                                              QString name, double socPercent, double distanceKm, QDateTime now);

/** Percentage points of charge used over the trip: the sum, over each pair of consecutive stations, of
 *  the earlier `socLeaved` minus the later `socReached` (charging at a stop is not counted); 0 for
 *  fewer than two stations. */
[[nodiscard]] double triplogSocConsumption(const Triplog &triplog);

/** Marks every point of the route with this `routePointId` visited. */
void routeMarkPointVisited(RouteData &route, const QString &routePointId);

/** The index of the first point (from the first on) that is not visited; -1 when every point is. */
[[nodiscard]] int firstUnvisitedPointFromStart(const RouteData &route);

/** Sets the leave time of the trip log's last station; false (and nothing changed) without stations. */
bool stampLastStationLeave(Triplog &triplog, const QDateTime &now);

/** The stored route of `personalRouteList` with the id `routeId` gets `lastDriven` = `date` and is
 *  saved (`personalRouteSaveAndChange`, as a last route while the list holds the last routes); nothing
 *  when the list has no such route (or only an empty one). */
QCoro::Task<> updateLastDriven(QDateTime date, QString routeId);

} // namespace velumo
