/*
 * Measures distances, copies route records, builds route points from places and gives points their
 * markers and icons. Most functions work only on what they are passed; making a route current and
 * marking the personal routes go through the global lists instead. Marker images and list icons
 * both come from one lookup by point type, so a change there reaches every marker and icon set
 * here afterwards. Points already styled keep their old look until they are set again.
 */
#include "routing/route_utilities.h"

#include "core/global_lists.h"
#include "model/uuid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velumo {

namespace {

constexpr double kEarthDiameterKm = 12742.0;

// Takes degrees. The squared sines of the haversine formula are written as (1 - cos) / 2, and the
// central angle is twice the arcsine, hence the diameter in place of twice the radius. One degree
// of latitude gives asin = 0.0087266, times 12742 km, about 111195 m.
double haversineMeters(double latA, double lngA, double latB, double lngB)
{
    constexpr double toRadians = std::numbers::pi / 180.0;
    const double h =
        0.5 - std::cos((latB - latA) * toRadians) / 2.0 +
        std::cos(latA * toRadians) * std::cos(latB * toRadians) * (1.0 - std::cos((lngB - lngA) * toRadians)) / 2.0;
    // Rounding can push h a hair above 1 near antipodes (or below 0 for equal points), and asin/sqrt
    // would then give NaN.
    return std::asin(std::sqrt(std::clamp(h, 0.0, 1.0))) * kEarthDiameterKm * 1000.0;
}

RoutePoint pointFromPlace(const PlaceData &place)
{
    RoutePoint point =
        RoutePoint::createShort(place.name, place.location, place.shortAddress,
                                place.placeType == PlaceType::preferredChargingStation ? RoutePointType::chargingStation
                                                                                       : RoutePointType::empty,
                                {}, Polyline{},
                                RoutePointShortOptions{.chargingStationId = place.chargingStationID,
                                                       .routePointFormattedAddress = place.shortAddress});
    return point;
}

} // namespace

double distanceInMeters(const GeoPosition &a, const GeoPosition &b)
{
    return haversineMeters(a.latitude, a.longitude, b.latitude, b.longitude);
}

double distanceInMeters(const LatLng &a, const LatLng &b)
{
    return haversineMeters(a.latitude, a.longitude, b.latitude, b.longitude);
}

double polylineLength(const QList<GeoPosition> &positions)
{
    double meters = 0.0;
    // Each round adds the stretch that ends at position i, so the loop starts at the second one.
    for (qsizetype i = 1; i < positions.size(); ++i)
        meters += distanceInMeters(positions[i - 1], positions[i]);
    return meters / 1000.0;
}

RouteData routeCopy(const RouteData &route)
{
    RouteData copy = route; // the record owns everything in it: this copies points, steps and lines
    copy.id = newUuid();
    // Read from the source, since the copy's own id has just been replaced. For a copy of a copy
    // this names the direct source, not the first route.
    copy.copyFromId = route.id;
    // QList shares its data until written to; clearing the copy's list leaves the source's points
    // as they are.
    copy.routePoints.clear();
    for (const RoutePoint &point : route.routePoints)
        copy.routePoints.append(routePointCopy(point));
    copy.routeSteps.clear();
    // Only the route's own steps lose their line style here. Steps inside the points are copied
    // whole by `routePointCopy` and keep theirs.
    for (const RouteStep &step : route.routeSteps)
        copy.routeSteps.append(routeStepCopy(step));
    return copy;
}

RoutePoint routePointCopy(const RoutePoint &point)
{
    return point;
}

RouteStep routeStepCopy(const RouteStep &step)
{
    RouteStep copy = step;
    copy.stepPolyline = Polyline{.points = step.stepPolyline.points};
    return copy;
}

std::shared_ptr<RouteData> routeSetAsCurrent(const RouteData &route)
{
    // The current route has an id of its own, so code that needs the route it came from has to use
    // `copyFromId`. Later changes to `route` do not reach it.
    auto current = std::make_shared<RouteData>(routeCopy(route));
    globalLists().currentRoute = current;
    return current;
}

QList<RoutePoint> routePointsFromPlaces(const QList<std::shared_ptr<PlaceData>> &places)
{
    QList<RoutePoint> points;
    points.reserve(places.size());
    // Skipped nulls leave no gap, so an index into the result may differ from the index into
    // `places`.
    for (const auto &place : places)
        if (place)
            points.append(pointFromPlace(*place));
    return points;
}

QList<RoutePoint> routePointsFromPlaces(const QList<PlaceData> &places)
{
    QList<RoutePoint> points;
    points.reserve(places.size());
    for (const PlaceData &place : places)
        points.append(pointFromPlace(place));
    return points;
}

int routeCountUnvisitedPoints(const RouteData &route)
{
    // Counts the first point too, unlike `firstUnvisitedPointIndex`, which skips it.
    return int(std::count_if(route.routePoints.cbegin(), route.routePoints.cend(),
                             [](const RoutePoint &point) { return !point.visited; }));
}

// For four points with the first two visited this gives 2. The last index comes back both when
// only the last point is open and when none is, so a caller that must tell these apart has to
// check that point's `visited`.
int firstUnvisitedPointIndex(const RouteData &route)
{
    const int count = int(route.routePoints.size());
    for (int i = 1; i < count; ++i)
        if (!route.routePoints[i].visited)
            return i;
    return count - 1;
}

PointTypeStyle pointTypeStyle(RoutePointType type)
{
    const auto image = [](const char *file, std::optional<double> scale = std::nullopt) {
        return MarkerImage{QStringLiteral("assets/images/") + QString::fromLatin1(file), scale};
    };
    // There is no default case, so a compiler can warn when a new type lacks an entry. The return
    // after the switch catches values outside the enumeration and draws them like `empty`.
    switch (type) {
    case RoutePointType::destination:
        return {image("destination-location.png", 2.0), IconRef::solid(0xF041)};
    case RoutePointType::chargingStation:
        return {image("charging-station-location.png"), IconRef::solid(0xF5E7)};
    case RoutePointType::start:
        return {image("start-location.png", 2.0), IconRef::solid(0xF3C5)};
    case RoutePointType::empty:
        return {image("location.png"), IconRef::regular(0xF15B)};
    case RoutePointType::stopover:
        return {image("stopover-location.png"), IconRef::solid(0xF5A0)};
    case RoutePointType::currentLocation:
        return {image("current-location.png"), IconRef::solid(0xF601)};
    case RoutePointType::destinationWithChargingStation:
        return {image("destination-location.png"), IconRef::solid(0xF5E7)};
    }
    return {image("location.png"), IconRef::regular(0xF15B)};
}

void routePointSetMarker(RoutePoint &point)
{
    // Built from the coordinates and type the point has now, replacing any earlier marker; call it
    // again after either changes.
    point.routePointMarker = MarkerSpec{point.routePointCoordinates, kRoutePointMarkerSize, kRoutePointMarkerSize,
                                        pointTypeStyle(point.routePointType).markerImage};
}

void routePointSetIcon(RoutePoint &point)
{
    point.routePointIcon = pointTypeStyle(point.routePointType).listIcon;
}

void routeSetMarkers(RouteData &route)
{
    for (RoutePoint &point : route.routePoints)
        routePointSetMarker(point);
}

void routeSetIcons(RouteData &route)
{
    for (RoutePoint &point : route.routePoints)
        routePointSetIcon(point);
}

void personalRoutesSetMarkers()
{
    // The pointers are const but the records are not: they are changed in place, so everyone
    // holding the same record sees the new markers and icons.
    for (const auto &route : globalLists().personalRouteList) {
        if (!route)
            continue;
        routeSetIcons(*route);
        routeSetMarkers(*route);
    }
}

} // namespace velumo
