/*
 * Builds route points in a short form and converts full points to and from the map form. The short
 * form starts from a default point and overwrites what the caller gives, while reading names every
 * member and generates no ids. Steps are nested records handled by RouteStep, and a RouteData in
 * turn nests these points in its own map. The keys in toMap and fromMap must match, since a strict
 * read throws when a required one is missing.
 */
#include "model/route_point.h"

namespace velumo {

// The explicit seventh argument selects the other overload, so this does not call itself. The
// default options give empty station ids, an empty address and the model state `empty`.
RoutePoint RoutePoint::createShort(QString routePointName, LatLng routePointCoordinates, QString routePointDescription,
                                   RoutePointType routePointType, QList<RouteStep> routeSteps, Polyline pointPolyline)
{
    return createShort(std::move(routePointName), routePointCoordinates, std::move(routePointDescription),
                       routePointType, std::move(routeSteps), std::move(pointPolyline), RoutePointShortOptions{});
}

// Takes everything by value and moves the texts, steps and line into the point, so the caller's
// own copies stay independent of it.
RoutePoint RoutePoint::createShort(QString routePointName, LatLng routePointCoordinates, QString routePointDescription,
                                   RoutePointType routePointType, QList<RouteStep> routeSteps, Polyline pointPolyline,
                                   RoutePointShortOptions options)
{
    // The default point already carries two new UUIDs, empty dates and the default icon and
    // marker; what is not assigned below keeps those values. The marker therefore stays at (0, 0)
    // even though the coordinates are set.
    RoutePoint point;
    // This is `empty` unless the caller's options say otherwise, although the point now has a name
    // and a position. Code that tests for `filled` will not match such a point by default.
    point.modelState = options.modelState;
    point.routePointName = std::move(routePointName);
    point.routePointCoordinates = routePointCoordinates;
    point.routePointFormattedAddress = std::move(options.routePointFormattedAddress);
    point.routePointDescription = std::move(routePointDescription);
    point.routePointType = routePointType;
    point.routeSteps = std::move(routeSteps);
    point.chargingStationId = std::move(options.chargingStationId);
    point.chargingStationEnbwId = std::move(options.chargingStationEnbwId);
    point.pointPolyline = std::move(pointPolyline);
    return point;
}

// Leaves out modelState, icon, marker and pointPolyline. A point from createShort with state
// `empty` therefore returns from a round trip as `filled`, with default icon and marker and
// without its line, and no longer compares equal.
Json RoutePoint::toMap() const
{
    MapWriter w("RoutePoint");
    w.text("id", id).text("routePointId", routePointId).text("routePointName", routePointName);
    w.text("routePointInputName", routePointInputName).text("routePointFormattedAddress", routePointFormattedAddress);
    w.latLng("routePointCoordinates", routePointCoordinates).text("routePointDescription", routePointDescription);
    w.enumIndex("routePointType", routePointType);
    // The four dates are plain QDateTime values with emptyDate() as their default, not optionals,
    // so a point not yet reached still writes all four keys. The reader counts on that, as it has
    // no fallback for them.
    w.isoDate("routePointReachedDateTime", routePointReachedDateTime);
    w.isoDate("routePointChargingStartDateTime", routePointChargingStartDateTime);
    w.isoDate("routePointLeavedDateTime", routePointLeavedDateTime);
    w.isoDate("routePointChargingEndDateTime", routePointChargingEndDateTime);
    w.integer("distancePreviousPoint", distancePreviousPoint).integer("durationPreviousPoint", durationPreviousPoint);
    w.realArray("speedBetweenPoints", speedBetweenPoints);
    w.realArray("distanceBetweenPoints", distanceBetweenPoints);
    w.realArray("durationBetweenPoints", durationBetweenPoints);
    // The steps go in as complete nested maps, so a non-finite duration in one step makes the
    // whole point fail.
    w.records("routeSteps", routeSteps, [](const RouteStep &step) { return step.toMap(); });
    w.real("batterySoc", batterySoc).real("consumptionToReachInKwH", consumptionToReachInKwH);
    w.text("chargingStationId", chargingStationId).text("chargingStationEnbwId", chargingStationEnbwId);
    w.text("placeId", placeId).boolean("visited", visited);
    return w.take();
}

// The initialisers are evaluated in member order, so when several keys are bad, the error reports
// the first of them in that order, not in the order of the map.
RoutePoint RoutePoint::fromMap(const Json &map)
{
    const MapReader r(map, "RoutePoint");
    // Naming every member keeps newUuid() from running, so both stored ids survive. A member added
    // to the struct but not here would compile and come back as its default. The whole-number
    // fields for distance and duration use the integer read, while batterySoc and the consumption
    // accept 80 as well as 80.5.
    return RoutePoint{
        .modelState = ModelState::filled,
        .id = r.text("id"),
        .routePointId = r.text("routePointId"),
        .routePointName = r.text("routePointName"),
        .routePointInputName = r.text("routePointInputName"),
        .routePointCoordinates = r.latLng("routePointCoordinates"),
        .routePointFormattedAddress = r.text("routePointFormattedAddress"),
        .routePointDescription = r.text("routePointDescription"),
        .routePointType = r.enumIndex<RoutePointType>("routePointType"),
        .routePointReachedDateTime = r.isoDate("routePointReachedDateTime"),
        .routePointChargingStartDateTime = r.isoDate("routePointChargingStartDateTime"),
        .routePointLeavedDateTime = r.isoDate("routePointLeavedDateTime"),
        .routePointChargingEndDateTime = r.isoDate("routePointChargingEndDateTime"),
        .routePointIcon = kDefaultIcon,
        .routePointMarker = defaultMarker(),
        .distancePreviousPoint = r.integer("distancePreviousPoint"),
        .durationPreviousPoint = r.integer("durationPreviousPoint"),
        .speedBetweenPoints = r.realArray("speedBetweenPoints"),
        .distanceBetweenPoints = r.realArray("distanceBetweenPoints"),
        .durationBetweenPoints = r.realArray("durationBetweenPoints"),
        .routeSteps = r.records<RouteStep>("routeSteps", RouteStep::fromMap),
        .batterySoc = r.anyNumber("batterySoc"),
        .consumptionToReachInKwH = r.anyNumber("consumptionToReachInKwH"),
        .chargingStationId = r.text("chargingStationId"),
        .chargingStationEnbwId = r.optText("chargingStationEnbwId").value_or(QString()),
        .placeId = r.text("placeId"),
        .pointPolyline = Polyline{},
        .visited = r.boolean("visited"),
    };
}

// Lets nlohmann convert a RoutePoint directly, with the same keys as toMap. If toMap throws, json
// keeps its old value.
void to_json(Json &json, const RoutePoint &point)
{
    json = point.toMap();
}

} // namespace velumo
