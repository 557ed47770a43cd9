#pragma once

#include "model/route_data.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

// The stored routes of the global lists kept in step with the backend. UI thread only.

/** `personalRouteList` becomes a new list of the signed-in user's routes of the mode the routes tab
 *  showed last (`lastRoutesShown`: the last routes, else the personal routes; whatever
 *  `personalRoutesLoad` gave), with their markers and icons set (`personalRoutesSetMarkers`); gives
 *  the list. */
QCoro::Task<QList<std::shared_ptr<RouteData>>> reloadPersonalRoutes();

/** Deletes the surplus last routes over `maxCountLastRoutes` (`onlySurplus`) or all last routes.
 *  While the routes tab shows last routes (`lastRoutesShown`), `personalRouteList` then becomes
 *  empty (`onlySurplus`) or the last routes as loaded again (without markers); otherwise it stays. */
QCoro::Task<> purgeLastRoutes(bool onlySurplus = false);

/** Stores `route` as a last route, as a navigation does when it starts: sets the markers and list
 *  icons of its points, names it after its last point when it has no name (a route without points
 *  keeps the empty name), and awaits `personalRouteSaveAndChange` with the last-route flag and the
 *  route as it was at that moment. The global route lists are not touched; a failed save is logged
 *  by the save. */
QCoro::Task<> saveAsLastRoute(std::shared_ptr<RouteData> route);

/** Puts `route` into `personalRouteList` and stores it as a personal route (not a last route): sets
 *  its markers and list icons, replaces every entry of the list with its id (or appends it) before
 *  the first wait, so a caller that does not wait already finds it there, then awaits
 *  `personalRouteSaveAndChange` with the route as it was at the call. Saves of one route id run one
 *  after the other in the order of the calls (a quick second save of the same route would otherwise
 *  interleave its delete and inserts with the first). Gives the list. */
QCoro::Task<QList<std::shared_ptr<RouteData>>> storePersonalRoute(std::shared_ptr<RouteData> route);

} // namespace velumo
