#pragma once

#include "model/route_data.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace velumo {

class MapScreen;

using RouteList = QList<std::shared_ptr<RouteData>>;

/** What the map page calls of the areas built elsewhere: the route planning, the route overview
 *  and elevation chart, the navigation screen and the position sharing. Each area sets its entries once at start-up; an entry left empty makes its button do
 *  nothing more than the map page itself does (a hook that returns a task must call a member or free
 *  coroutine, never be a capturing lambda coroutine itself). */
struct MapPageHooks {
    /** Opens the route planning for the current route; it calls `mapRouteRefresh` when it returns. */
    std::function<void(MapScreen &page)> openRoutePlanning;
    /** Opens the navigation screen for the current route (after the calculation of the navigate button). */
    std::function<void(MapScreen &page)> openNavigationScreen;
    /** Starts or stops the shared-position refresh for the page as the share selection says. */
    std::function<void(MapScreen &page)> updatePositionShareTimer;
    /** Cancels the shared-position refresh when it runs. */
    std::function<void()> cancelPositionShareTimer;
    /** The overview of calculated routes shown in the route summary dialog. */
    std::function<QWidget *(const RouteList &routes)> routeOverviewPanel;
    /** The elevation chart of the calculated routes under the map: given the chart shown now (null
     *  when none), gives the chart to show, the same one with the new routes or a new one. */
    std::function<QWidget *(QWidget *current, const RouteList &routes)> elevationProfileChart;
};

/** The hooks of the run. */
[[nodiscard]] MapPageHooks &mapPageHooks();

} // namespace velumo
