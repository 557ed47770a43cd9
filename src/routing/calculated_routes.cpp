/*
 * Fills the global list of calculated routes and works out the energy of its routes and of the
 * current one. `calculateRouteWithEnergy` runs the chain: route calculation, energy of the
 * alternatives, energy of the current route, then its markers and icons. Both energy steps go
 * through `computeRouteEnergy`, which takes car and settings from the global lists.
 */
#include "routing/calculated_routes.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/log.h"
#include "routing/energy_model.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"

#include <exception>

namespace velumo {

using namespace Qt::StringLiterals;

void setCalculatedRoutes(const QList<RouteData> &routes)
{
    QList<std::shared_ptr<RouteData>> copies;
    copies.reserve(routes.size());
    for (const RouteData &route : routes)
        copies.append(std::make_shared<RouteData>(routeCopy(route)));
    globalLists().calculatedRouteList = std::move(copies);
}

// Null entries are dropped, so positions can shift: {a, null, b} becomes two entries. The copies
// are complete before the assignment, so `routes` may be the global list itself.
void setCalculatedRoutes(const QList<std::shared_ptr<RouteData>> &routes)
{
    QList<std::shared_ptr<RouteData>> copies;
    copies.reserve(routes.size());
    for (const auto &route : routes) {
        if (route)
            copies.append(std::make_shared<RouteData>(routeCopy(*route)));
    }
    globalLists().calculatedRouteList = std::move(copies);
}

void forgetStoredRoute()
{
    if (Preferences *preferences = globalData().preferences())
        preferences->setString(u"routeData"_s, QString());
}

// Needs a route and a current car, as both are dereferenced. Errors go up to the caller. With
// elevation, the profile has to be there before the consumption is calculated, hence the wait.
QCoro::Task<> computeRouteEnergy(std::shared_ptr<RouteData> route)
{
    if (globalLists().globalParameters.calculationWithElevation) {
        co_await routingCalculationsBackendGoogle().getElevationProfilForRoute(route);
        consumptionCalculationWithElevation(*globalLists().currentCar, *route);
    } else {
        consumptionCalculation(*globalLists().currentCar, *route);
    }
}

QCoro::Task<std::optional<QString>> computeCalculatedRoutesEnergy(QString logPrefix)
{
    // A copy of the list, because the global one may be replaced during a wait; it keeps the loop
    // valid and the routes alive.
    const QList<std::shared_ptr<RouteData>> routes = globalLists().calculatedRouteList;
    for (const std::shared_ptr<RouteData> &route : routes) {
        if (!route)
            continue;
        try {
            co_await computeRouteEnergy(route);
        } catch (const std::exception &error) {
            appLogger()->error("{}: {}", logPrefix, error.what());
            // The first failure ends the loop: if the second of three routes fails, the first
            // keeps its energy and the third is not calculated.
            co_return QString::fromUtf8(error.what());
        }
    }
    co_return std::nullopt;
}

QCoro::Task<RouteWithEnergy> calculateRouteWithEnergy(std::shared_ptr<RouteData> route,
                                                      RouteConfiguration configuration, QString logPrefix)
{
    // Outside any try block: an error of the route calculation reaches the caller, while energy
    // errors are returned in `energyError`. `currentRoute` must be set once this is done, as it is
    // dereferenced below.
    co_await routingCalculationsBackendGoogle().routingOverviewScreenCalculation(route, configuration);
    RouteWithEnergy result;
    result.energyError = co_await computeCalculatedRoutesEnergy(logPrefix);
    // The current route is priced too, with the same car, unless the alternatives already failed.
    result.current = globalLists().currentRoute;
    if (!result.energyError) {
        try {
            co_await computeRouteEnergy(result.current);
        } catch (const std::exception &error) {
            appLogger()->error("{}: {}", logPrefix, error.what());
            result.energyError = QString::fromUtf8(error.what());
        }
    }
    // Reached after an energy error as well, so the current route is still prepared and returned
    // together with the error text.
    routeSetMarkers(*result.current);
    routeSetIcons(*result.current);
    routeSetAsCurrent(*result.current);
    co_return result;
}

} // namespace velumo
