#include "routing/calculated_routes.h"

#include "core/global_lists.h"
#include "routing/route_utilities.h"

namespace velumo {

void setCalculatedRoutes(const QList<RouteData> &routes)
{
    QList<std::shared_ptr<RouteData>> copies;
    copies.reserve(routes.size());
    for (const RouteData &route : routes)
        copies.append(std::make_shared<RouteData>(routeCopy(route)));
    globalLists().calculatedRouteList = std::move(copies);
}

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

} // namespace velumo
