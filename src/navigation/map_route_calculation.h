#pragma once

#include "model/route_data.h"
#include "model/route_point.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velumo {

class MapScreen;

/** Calculates the page's shown route with its alternatives and brings the result onto the map:
 *  forgets the stored route ("routeData"); refuses a route with a point that was not found ("Missing
 *  route stop"); drops the points already reached (from the second on); under the loading overlay asks
 *  the routing client, then gives every alternative its height profile (when the parameter
 *  `calculationWithElevation` is on) and the energy of every leg for the current car; shows the current
 *  route with its markers and icons; with `navigate`, refreshes the page and opens the navigation
 *  screen while the page still exists.
 *
 *  When the energy cannot be computed (a car without consumption constants for its configuration),
 *  the overlay goes, the routes stay calculated and shown, and the error is shown as a message; the
 *  navigation screen is not opened then. The overlay is hidden on every path. */
QCoro::Task<> calculateRoute(QPointer<MapScreen> page, bool navigate);

/** Inserts `point` right after the start of the shown route (with its marker and icon) and
 *  recalculates; a page without a route shows "No route configured! Please create a route first."
 *  instead and adds nothing. */
QCoro::Task<> routeInsertStopAndRecalculate(QPointer<MapScreen> page, QPointer<QWidget> context, RoutePoint point);

/** Takes the current route and the calculated routes into the page, fits the camera to the route's
 *  line when it has one, and redraws. */
QCoro::Task<> mapRouteRefresh(QPointer<MapScreen> page);

/** Drops the points already reached: every point from the second on whose `visited` flag is set. The
 *  first point always stays. */
void dropVisitedPoints(RouteData &route);

} // namespace velumo
