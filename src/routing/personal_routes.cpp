#include "routing/personal_routes.h"

#include "backend/database_backend_supabase.h"
#include "core/global_lists.h"
#include "routing/route_utilities.h"

namespace velumo {

namespace {

QList<std::shared_ptr<RouteData>> sharedRecords(QList<RouteData> routes)
{
    QList<std::shared_ptr<RouteData>> list;
    list.reserve(routes.size());
    for (RouteData &route : routes)
        list.append(std::make_shared<RouteData>(std::move(route)));
    return list;
}

} // namespace

QCoro::Task<QList<std::shared_ptr<RouteData>>> reloadPersonalRoutes()
{
    globalLists().personalRouteList = {};
    QList<RouteData> routes = co_await databaseBackend().personalRoutesLoad(false);
    globalLists().personalRouteList = sharedRecords(std::move(routes));
    personalRoutesSetMarkers();
    co_return QList<std::shared_ptr<RouteData>>(globalLists().personalRouteList);
}

QCoro::Task<> purgeLastRoutes(bool onlySurplus)
{
    co_await databaseBackend().personalLastRouteDeleteAll(onlySurplus);
    if (!globalLists().lastRoutesShown)
        co_return;
    if (onlySurplus) {
        globalLists().personalRouteList = {};
        co_return;
    }
    QList<RouteData> routes = co_await databaseBackend().personalRoutesLoad(true);
    globalLists().personalRouteList = sharedRecords(std::move(routes));
}

QCoro::Task<> saveAsLastRoute(std::shared_ptr<RouteData> route)
{
    if (!route)
        co_return;
    routeSetMarkers(*route);
    routeSetIcons(*route);
    if (route->routeName.isEmpty() && !route->routePoints.isEmpty())
        route->routeName = route->routePoints.last().routePointName;
    co_await databaseBackend().personalRouteSaveAndChange(*route, true);
}

} // namespace velumo
