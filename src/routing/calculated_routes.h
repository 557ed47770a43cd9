#pragma once

#include "model/route_configuration.h"
#include "model/route_data.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace velumo {

/** Makes `globalLists().calculatedRouteList` a new list of copies (`routeCopy`) of the given routes, in
 *  order: the list never holds a route that someone else changes. Null entries are skipped. */
void setCalculatedRoutes(const QList<RouteData> &routes);
void setCalculatedRoutes(const QList<std::shared_ptr<RouteData>> &routes);

/** Drops the route kept for resuming an interrupted navigation (the preference "routeData"). */
void forgetStoredRoute();

/** Gives `route` the energy of every leg for the current car: when the global parameter
 *  `calculationWithElevation` is on, first its height profile (from the routing client) and then the
 *  energy with elevation, else the energy alone. Throws when the car has no consumption constants for
 *  its configuration (a new account without a car among them). */
QCoro::Task<> computeRouteEnergy(std::shared_ptr<RouteData> route);

/** `computeRouteEnergy` for each calculated route, in order. At the first that fails it logs
 *  "<logPrefix>: <error>" and gives the error's text; the routes keep what they got so far. */
QCoro::Task<std::optional<QString>> computeCalculatedRoutesEnergy(QString logPrefix);

/** What the list tabs' route buttons run: calculates `route` with its alternatives (the calculated
 *  routes and a copy of the first as the current route), gives every alternative and then the current
 *  route the energy of every leg for the car active now, sets the current route's markers and icons
 *  and makes a copy of it current. `route` keeps its id. Gives the current route it worked on and,
 *  when the energy could not be computed, the error's text (logged as "<logPrefix>: …"). */
struct RouteWithEnergy {
    std::shared_ptr<RouteData> current;
    std::optional<QString> energyError;
};
QCoro::Task<RouteWithEnergy> calculateRouteWithEnergy(std::shared_ptr<RouteData> route,
                                                      RouteConfiguration configuration, QString logPrefix);

} // namespace velumo
