#pragma once

#include "model/color.h"
#include "model/dates.h"
#include "model/enums.h"
#include "model/geo_position.h"
#include "model/map_form.h"
#include "model/map_shapes.h"
#include "model/route_point.h"
#include "model/route_step.h"
#include "model/uuid.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velumo {

/** A stored or calculated route: its points in route order (each owning the steps of the leg that
 *  starts at it), the figures of the calculation, the route line and the elevation profile.
 *
 *  A route has identity: the global lists hold it as `std::shared_ptr<RouteData>`. The record itself is
 *  a value that owns everything in it, so a copy of a `RouteData` is a deep copy; give a copy its own
 *  identity with `routeCopy` (routing/route_utilities.h), never by hand.
 *
 *  Construction:
 *  - `RouteData{}` (= `init`): a new route with a new UUID and two points, `start` (solid U+F3C5,
 *    marker "assets/images/start-location.png") and `destination` (solid U+F041, marker
 *    "assets/images/destination-location.png"), markers 30 by 30 at (0, 0).
 *  - `create`: the required values; `filled`, `notCalculated`, no route line and no position list;
 *    the optional values as in `init`, to be assigned afterwards.
 *  Every field of the route records has a default member initialiser, so designated initialisation may
 *  name any subset of fields (in declaration order) without warnings. */
struct RouteData {
    QString id = newUuid();
    QString routeTokenGoogle{};
    QString userId{};
    ModelState modelState = ModelState::empty;
    RouteState routeState = RouteState::notCalculated;
    QString routeName{};
    QString routeDescription{};
    QList<RoutePoint> routePoints = defaultRoutePoints();
    QList<RouteStep> routeSteps{};
    Color routeCardColor = RecordColors::defaultCard;
    int lastRoutePointIndex = 1;
    int lastRouteStepIndex = 0;
    double distanceComplete = 0.0; ///< km
    double distanceTravelledInMeters = 0.0;
    int countOfChargingStops = 0;
    int durationInMinutes = 0;
    std::optional<Polyline> routePolyline = Polyline{}; ///< absent for a stored route not yet calculated
    std::optional<QList<GeoPosition>> routePositions = QList<GeoPosition>{}; ///< the line's positions
    Color routeLineColor = RecordColors::routeLine;
    QList<double> speedBetweenPoints{};
    QList<double> distanceBetweenPoints{};
    QList<double> durationBetweenPoints{};
    double batterySoc = 0.0; ///< per cent
    double consumptionToReachInKwH = 0.0;
    std::optional<QDateTime> lastDriven = emptyDate();
    QList<double> elevationProfileDistances{}; ///< metres along the route line
    QList<double> elevationProfileHeights{};   ///< metres, one per distance
    QString copyFromId{};                      ///< the id of the route this one was copied from

    /** The two points of a new route (see above). */
    [[nodiscard]] static QList<RoutePoint> defaultRoutePoints();

    [[nodiscard]] static RouteData init() { return {}; }
    [[nodiscard]] static RouteData create(QString id, QString userId, QString routeName, QString routeDescription,
                                          Color routeCardColor, Color routeLineColor, QList<RoutePoint> routePoints,
                                          std::optional<QDateTime> lastDriven);

    /** The map form (the stored text of a route being driven), keys in this order: "id",
     *  "routeTokenGoogle", "userId", "modelState", "routeState", "routeName", "routeDescription",
     *  "routePoints", "routeSteps", "lastRoutePointIndex", "lastRouteStepIndex", "distanceComplete",
     *  "distanceTravelledInMeters", "countOfChargingStops", "durationInMinutes", the three lists,
     *  "batterySoc", "consumptionToReachInKwH", "elevationProfileDistances", "elevationProfileHeights",
     *  "lastDriven" (ISO text; the empty date's text when absent), "copyFromId". Colours, the route line
     *  and the positions are not in it. Throws `MapFormError` on a non-finite number: nothing is stored
     *  half-written. */
    [[nodiscard]] Json toMap() const;
    /** Strict read. Defaults only for: the elevation lists (missing or null: empty) and "lastDriven"
     *  (missing, null or text that does not parse: absent). The colours come back as the defaults,
     *  the route line as an empty line and the positions as an empty list. Throws `MapFormError`. */
    [[nodiscard]] static RouteData fromMap(const Json &map);

    bool operator==(const RouteData &) const = default;
};

void to_json(Json &json, const RouteData &route);

} // namespace velumo
