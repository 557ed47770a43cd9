/*
 * Builds routes in three ways, as a new start and destination pair, from loaded values or from the
 * map form, and writes that map form. Writing and reading pass the nested points and steps on to
 * RoutePoint and RouteStep, so an error thrown for one nested record ends the whole conversion.
 * The key texts of toMap and fromMap must stay identical, as they are the only link between the
 * two. Colours, route line and positions do not survive the round trip.
 */
#include "model/route_data.h"

namespace velumo {

// Serves as the default member initialiser of routePoints, so it runs for a RouteData built
// without its own points, and each run gives both points new UUIDs. The order matters: the default
// lastRoutePointIndex of 1 is the position of the destination in this list.
QList<RoutePoint> RouteData::defaultRoutePoints()
{
    RoutePoint start;
    start.routePointType = RoutePointType::start;
    start.routePointIcon = IconRef::solid(0xF3C5);
    // The marker stays at the default coordinates, like the point itself; code that later gives
    // the point a place must set both, since nothing links them.
    start.routePointMarker =
        MarkerSpec{LatLng{}, 30.0, 30.0, MarkerImage{QStringLiteral("assets/images/start-location.png"), {}}};

    RoutePoint destination;
    destination.routePointType = RoutePointType::destination;
    destination.routePointIcon = IconRef::solid(0xF041);
    destination.routePointMarker =
        MarkerSpec{LatLng{}, 30.0, 30.0, MarkerImage{QStringLiteral("assets/images/destination-location.png"), {}}};

    // The moves only fill the initializer list. Its elements are const, so QList copies them from
    // there.
    return {std::move(start), std::move(destination)};
}

// Takes its arguments by value and moves them on, so a caller that passes temporaries pays for no
// deep copy. The id is taken as given and no UUID is generated.
RouteData RouteData::create(QString id, QString userId, QString routeName, QString routeDescription,
                            Color routeCardColor, Color routeLineColor, QList<RoutePoint> routePoints,
                            std::optional<QDateTime> lastDriven)
{
    // Members not named here keep their default initialisers, so lastRoutePointIndex is 1 even
    // when five points are passed. The two nullopt values differ from the present but empty line
    // and list of init, and operator== tells the two states apart.
    return RouteData{
        .id = std::move(id),
        .userId = std::move(userId),
        .modelState = ModelState::filled,
        .routeState = RouteState::notCalculated,
        .routeName = std::move(routeName),
        .routeDescription = std::move(routeDescription),
        .routePoints = std::move(routePoints),
        .routeCardColor = routeCardColor,
        .routePolyline = std::nullopt,
        .routePositions = std::nullopt,
        .routeLineColor = routeLineColor,
        .lastDriven = std::move(lastDriven),
    };
}

// Two routes that differ only in colours, line or positions give the same map, so equal maps do
// not prove equal routes.
Json RouteData::toMap() const
{
    MapWriter w("RouteData");
    w.text("id", id).text("routeTokenGoogle", routeTokenGoogle).text("userId", userId);
    w.enumIndex("modelState", modelState).enumIndex("routeState", routeState);
    w.text("routeName", routeName).text("routeDescription", routeDescription);
    // Each point writes its own leg's steps inside its record, while the route's separate step
    // list follows under its own key. A step held in both lists is therefore written twice.
    w.records("routePoints", routePoints, [](const RoutePoint &point) { return point.toMap(); });
    w.records("routeSteps", routeSteps, [](const RouteStep &step) { return step.toMap(); });
    w.integer("lastRoutePointIndex", lastRoutePointIndex).integer("lastRouteStepIndex", lastRouteStepIndex);
    w.real("distanceComplete", distanceComplete).real("distanceTravelledInMeters", distanceTravelledInMeters);
    w.integer("countOfChargingStops", countOfChargingStops).integer("durationInMinutes", durationInMinutes);
    w.realArray("speedBetweenPoints", speedBetweenPoints);
    w.realArray("distanceBetweenPoints", distanceBetweenPoints);
    w.realArray("durationBetweenPoints", durationBetweenPoints);
    w.real("batterySoc", batterySoc).real("consumptionToReachInKwH", consumptionToReachInKwH);
    w.realArray("elevationProfileDistances", elevationProfileDistances);
    w.realArray("elevationProfileHeights", elevationProfileHeights);
    // The key is written even without a date. In the map, an absent lastDriven and one that holds
    // emptyDate() look the same.
    w.isoDate("lastDriven", lastDriven.value_or(emptyDate()));
    w.text("copyFromId", copyFromId);
    return w.take();
}

// Reads by key and returns a route only when every read has succeeded; a MapFormError leaves the
// caller without a partly filled one.
RouteData RouteData::fromMap(const Json &map)
{
    const MapReader r(map, "RouteData");
    // A missing, null or unreadable date leaves the route without a last-driven date.
    const std::optional<QDateTime> lastDriven = parseIsoText(r.optText("lastDriven").value_or(QString()));
    // Every member is named, so neither newUuid() nor defaultRoutePoints() runs and the stored ids
    // are kept. A new member must be added here and in toMap, or it silently comes back as its
    // default. The line and the positions come back present but empty, not nullopt as from create.
    return RouteData{
        .id = r.text("id"),
        .routeTokenGoogle = r.text("routeTokenGoogle"),
        .userId = r.text("userId"),
        .modelState = r.enumIndex<ModelState>("modelState"),
        .routeState = r.enumIndex<RouteState>("routeState"),
        .routeName = r.text("routeName"),
        .routeDescription = r.text("routeDescription"),
        .routePoints = r.records<RoutePoint>("routePoints", RoutePoint::fromMap),
        .routeSteps = r.records<RouteStep>("routeSteps", RouteStep::fromMap),
        .routeCardColor = RecordColors::defaultCard,
        .lastRoutePointIndex = r.integer("lastRoutePointIndex"),
        .lastRouteStepIndex = r.integer("lastRouteStepIndex"),
        .distanceComplete = r.anyNumber("distanceComplete"),
        .distanceTravelledInMeters = r.anyNumber("distanceTravelledInMeters"),
        .countOfChargingStops = r.integer("countOfChargingStops"),
        .durationInMinutes = r.integer("durationInMinutes"),
        .routePolyline = Polyline{},
        .routePositions = QList<GeoPosition>{},
        .routeLineColor = RecordColors::routeLine,
        .speedBetweenPoints = r.realArray("speedBetweenPoints"),
        .distanceBetweenPoints = r.realArray("distanceBetweenPoints"),
        .durationBetweenPoints = r.realArray("durationBetweenPoints"),
        .batterySoc = r.anyNumber("batterySoc"),
        .consumptionToReachInKwH = r.anyNumber("consumptionToReachInKwH"),
        .lastDriven = lastDriven,
        .elevationProfileDistances = r.optNumberArray("elevationProfileDistances").value_or(QList<double>()),
        .elevationProfileHeights = r.optNumberArray("elevationProfileHeights").value_or(QList<double>()),
        .copyFromId = r.text("copyFromId"),
    };
}

// Found by argument-dependent lookup when nlohmann converts a RouteData. The assignment happens
// after toMap has returned, so a throw leaves the target json unchanged.
void to_json(Json &json, const RouteData &route)
{
    json = route.toMap();
}

} // namespace velumo
