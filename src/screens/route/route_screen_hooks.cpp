/*
 * Fills the map page's hooks with functions that create the route overview panel and the elevation
 * chart, then has the planning screen install its own.
 */
#include "screens/route/route_screen_hooks.h"

#include "navigation/map_page_hooks.h"
#include "screens/route/elevation_profile_chart.h"
#include "screens/route/route_overview_panel.h"
#include "screens/route/route_planning_screen.h"

namespace velumo {

void installRouteScreenHooks()
{
    MapPageHooks &hooks = mapPageHooks();
    hooks.routeOverviewPanel = [](const RouteList &routes) -> QWidget * { return new RouteOverviewPanel(routes); };
    hooks.elevationProfileChart = [](QWidget *current, const RouteList &routes) -> QWidget * {
        // An existing chart is given the new routes and returned itself; null or another kind of
        // widget leads to a new chart.
        if (auto *chart = qobject_cast<ElevationProfileChart *>(current)) {
            chart->setRoutes(routes);
            return chart;
        }
        return new ElevationProfileChart(routes);
    };
    installRoutePlanningHook();
}

} // namespace velumo
