#pragma once

#include "model/color.h"
#include "model/route_data.h"
#include "platform/http_call.h"
#include "routing/routes_api_parser.h"

#include <optional>

namespace velumo {

/** The list icon of a step built from a Routes answer: material U+E30B. */
inline constexpr IconRef kCalculatedStepIcon = IconRef::material(0xE30B);

/** The line colour of alternative `index`: blue, green, red, and blue again from the fourth on. */
[[nodiscard]] Color alternativeLineColor(qsizetype index);

/** Why `answer` cannot be written into `route`: a route without points, or more legs than the route
 *  has points to end them at. nullopt when it fits. */
[[nodiscard]] std::optional<Failure> checkRouteFitsAnswer(const RouteData &route, const RoutesRoute &answer);

/** Writes one route of a Routes answer into `route` (which `checkRouteFitsAnswer` accepted): the
 *  route token, `distanceComplete` (km), `durationInMinutes` (whole minutes, the remainder dropped),
 *  the route line (`routePolyline` and `routePositions`), dropping the height profile of the former
 *  line; for each leg k, into point k+1, its whole
 *  kilometres and minutes (remainders dropped), its line and new empty speed, distance and duration
 *  lists; and into point k a new step list with one `RouteStep` per manoeuvre (new id, the
 *  instruction, the manoeuvre, where it starts, its duration in s and distance in m, the leg index,
 *  elevation 0, its line and the calculated-step icon). Points after the last leg are left alone. */
void writeRoutesRoute(RouteData &route, const RoutesRoute &answer);

/** Writes each route of an answer in turn into `route` (which ends holding the last one): its figures,
 *  its line colour (`alternativeLineColor`), model state `filled`, route state `calculated` and the
 *  charging times at `chargingTimePer100km`; gives a copy (`routeCopy`) of each, in answer order.
 *  Checks every route with `checkRouteFitsAnswer` first and writes nothing when one does not fit. */
[[nodiscard]] Result<QList<RouteData>> buildAlternatives(RouteData &route, const QList<RoutesRoute> &answer,
                                                         double chargingTimePer100km);

/** Adds the charging time of every charging stop between the first and the last point to the leg
 *  that leaves it: the next leg's whole kilometres × `chargingTimePer100km` (minutes per 100 km) / 100,
 *  its whole minutes (fraction dropped), added to that leg's `durationPreviousPoint` and to the
 *  route's `durationInMinutes`. A rate of 0 (or one that is negative or not finite) adds nothing. */
RouteData &routeAddChargingTimes(RouteData &route, double chargingTimePer100km);

/** `routeAddChargingTimes` with the `chargingTimePer100km` of the current car. */
RouteData &routeAddChargingTimes(RouteData &route);

} // namespace velumo
