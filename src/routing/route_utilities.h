#pragma once

#include "model/geo_position.h"
#include "model/icon_ref.h"
#include "model/lat_lng.h"
#include "model/map_shapes.h"
#include "model/place_data.h"
#include "model/route_data.h"

#include <QList>

#include <memory>

namespace velumo {

// Small operations on the route records that the routing client, the map page, the navigation screen
// and the route screens share. All synchronous; only the UI thread calls them.

/** Great-circle distance in metres (haversine, Earth diameter 12 742 km). Always finite for finite
 *  input: the intermediate value is clamped to 0..1, so rounding near antipodes cannot make it NaN. */
[[nodiscard]] double distanceInMeters(const GeoPosition &a, const GeoPosition &b);
[[nodiscard]] double distanceInMeters(const LatLng &a, const LatLng &b);

/** Length of a line through `positions`, in kilometres; 0 for fewer than two positions. */
[[nodiscard]] double polylineLength(const QList<GeoPosition> &positions);

/** A deep copy of `route` with its own identity: a new version-4 UUID as `id` and `copyFromId` =
 *  `route.id`. The source is not touched (it keeps its `id`, so its stored row stays its own). Every
 *  point is copied with `routePointCopy`, every step of the route's own list with `routeStepCopy`; all
 *  other fields, lists and lines are copied as they are. Nothing is shared with the source. */
[[nodiscard]] RouteData routeCopy(const RouteData &route);

/** A copy of `point` with every field, ids included; its steps, lists, line, icon and marker are
 *  copies, not shared. */
[[nodiscard]] RoutePoint routePointCopy(const RoutePoint &point);

/** A copy of `step` with the same id and values; its line is a new line in the default drawing style
 *  over the same positions. */
[[nodiscard]] RouteStep routeStepCopy(const RouteStep &step);

/** Makes a copy of `route` (`routeCopy`) the application's current route (`globalLists().currentRoute`)
 *  and returns it. `route` itself is never made current, and keeps its id. */
std::shared_ptr<RouteData> routeSetAsCurrent(const RouteData &route);

/** One route point per place, in order, through the short constructor: name = the place's `name`;
 *  address and description = its `shortAddress`; coordinates = its `location`; `chargingStationId` =
 *  its `chargingStationID`; type `chargingStation` for a `preferredChargingStation`, else `empty`;
 *  empty dates, no steps and an empty line. Null entries are skipped. */
[[nodiscard]] QList<RoutePoint> routePointsFromPlaces(const QList<std::shared_ptr<PlaceData>> &places);
[[nodiscard]] QList<RoutePoint> routePointsFromPlaces(const QList<PlaceData> &places);

/** The number of points not yet visited. */
[[nodiscard]] int routeCountUnvisitedPoints(const RouteData &route);

/** The smallest index i with 1 <= i <= n-1 whose point is not visited; n-1 when every such point is
 *  visited (so 0 for a one-point route, -1 for a route without points). The first point is never
 *  looked at. */
[[nodiscard]] int firstUnvisitedPointIndex(const RouteData &route);

/** How a point of a type is drawn: the marker image (asset path and image scale) and the list icon. */
struct PointTypeStyle {
    MarkerImage markerImage;
    IconRef listIcon;
};
/** The marker image and list icon of a point type:
 *  destination: destination-location.png at scale 2.0, solid U+F041;
 *  chargingStation: charging-station-location.png, solid U+F5E7;
 *  start: start-location.png at scale 2.0, solid U+F3C5;
 *  empty: location.png, regular U+F15B;
 *  stopover: stopover-location.png, solid U+F5A0;
 *  currentLocation: current-location.png, solid U+F601;
 *  destinationWithChargingStation: destination-location.png, solid U+F5E7.
 *  Images without a scale resolve at the display's own pixel ratio; paths lie under "assets/images/". */
[[nodiscard]] PointTypeStyle pointTypeStyle(RoutePointType type);

/** Side of the square marker that `routePointSetMarker` gives a point, in logical pixels. */
inline constexpr double kRoutePointMarkerSize = 80.0;

/** A new marker at the point's coordinates, 80 × 80, with the image of its type. */
void routePointSetMarker(RoutePoint &point);
/** The list icon of the point's type. */
void routePointSetIcon(RoutePoint &point);
/** `routePointSetMarker` / `routePointSetIcon` for every point of `route`. */
void routeSetMarkers(RouteData &route);
void routeSetIcons(RouteData &route);
/** `routeSetIcons`, then `routeSetMarkers`, for every route of `globalLists().personalRouteList`, in
 *  list order. */
void personalRoutesSetMarkers();

} // namespace velumo
