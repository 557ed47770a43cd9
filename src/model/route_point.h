#pragma once

#include "model/dates.h"
#include "model/enums.h"
#include "model/icon_ref.h"
#include "model/lat_lng.h"
#include "model/map_form.h"
#include "model/map_shapes.h"
#include "model/route_step.h"
#include "model/uuid.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velumo {

/** The optional arguments of `RoutePoint::createShort`. */
struct RoutePointShortOptions {
    QString chargingStationId{};
    QString chargingStationEnbwId{};
    QString routePointFormattedAddress{};
    ModelState modelState = ModelState::empty;
};

/** One start, stop-over, charging, place or destination point of a route, with the figures of the leg
 *  that leads to it and the steps of the leg that starts at it. A plain value owned by its `RouteData`;
 *  copying it copies everything (there is no sharing between points).
 *
 *  Construction:
 *  - `RoutePoint{}` (= `init`): the defaults below, two new UUIDs, `modelState` `empty`.
 *  - the full form (backend loads, `fromMap`): designated initialisation; set
 *    `.modelState = ModelState::filled`, as the full constructor's default is `filled`.
 *  - `createShort`: the short form of the map page and the place and station choices. */
struct RoutePoint {
    /** The list icon of a new point: material U+E41E. */
    static constexpr IconRef kDefaultIcon = IconRef::material(0xE41E);

    ModelState modelState = ModelState::empty;
    QString id = newUuid();           ///< in a stored route: the id of the route the point belongs to
    QString routePointId = newUuid(); ///< the point's own id
    QString routePointName{};
    QString routePointInputName{}; ///< the text the user typed to find the point
    LatLng routePointCoordinates{};
    QString routePointFormattedAddress{};
    QString routePointDescription{};
    RoutePointType routePointType = RoutePointType::empty;
    QDateTime routePointReachedDateTime = emptyDate();
    QDateTime routePointChargingStartDateTime = emptyDate();
    QDateTime routePointLeavedDateTime = emptyDate();
    QDateTime routePointChargingEndDateTime = emptyDate();
    IconRef routePointIcon = kDefaultIcon;
    MarkerSpec routePointMarker = defaultMarker();
    int distancePreviousPoint = 0; ///< length of the leg ending here, whole km
    int durationPreviousPoint = 0; ///< duration of that leg, whole minutes
    QList<double> speedBetweenPoints{};
    QList<double> distanceBetweenPoints{};
    QList<double> durationBetweenPoints{};
    QList<RouteStep> routeSteps{};        ///< the steps of the leg that starts here
    double batterySoc = 0.0;              ///< predicted state of charge on arrival, per cent
    double consumptionToReachInKwH = 0.0; ///< energy from the previous point to this one
    QString chargingStationId{};
    QString chargingStationEnbwId{};
    QString placeId{};        ///< the saved place the point was taken from
    Polyline pointPolyline{}; ///< line of the leg ending here
    bool visited = false;

    /** A marker at (0, 0), 30 by 30, showing the default icon. */
    [[nodiscard]] static MarkerSpec defaultMarker() { return MarkerSpec{LatLng{}, 30.0, 30.0, kDefaultIcon}; }

    [[nodiscard]] static RoutePoint init() { return {}; }

    /** The short form: the given values, everything else as `init` (new ids, empty dates, default icon
     *  and marker, zero figures, empty `routePointInputName` and `placeId`, not visited). */
    [[nodiscard]] static RoutePoint createShort(QString routePointName, LatLng routePointCoordinates,
                                                QString routePointDescription, RoutePointType routePointType,
                                                QList<RouteStep> routeSteps, Polyline pointPolyline);
    [[nodiscard]] static RoutePoint createShort(QString routePointName, LatLng routePointCoordinates,
                                                QString routePointDescription, RoutePointType routePointType,
                                                QList<RouteStep> routeSteps, Polyline pointPolyline,
                                                RoutePointShortOptions options);

    /** The map form, keys in this order: "id", "routePointId", "routePointName", "routePointInputName",
     *  "routePointFormattedAddress", "routePointCoordinates", "routePointDescription", "routePointType",
     *  the four dates (ISO text), "distancePreviousPoint", "durationPreviousPoint", the three lists,
     *  "routeSteps", "batterySoc", "consumptionToReachInKwH", "chargingStationId",
     *  "chargingStationEnbwId", "placeId", "visited". Throws `MapFormError` on a non-finite number. */
    [[nodiscard]] Json toMap() const;
    /** Strict read. Only "chargingStationEnbwId" has a default (missing or null: empty text). The
     *  point comes back `filled` with the default icon, the default marker and an empty line.
     *  Throws `MapFormError`. */
    [[nodiscard]] static RoutePoint fromMap(const Json &map);

    bool operator==(const RoutePoint &) const = default;
};

void to_json(Json &json, const RoutePoint &point);

} // namespace velumo
