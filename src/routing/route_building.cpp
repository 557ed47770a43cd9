/*
 * Turns parsed route answers into route records. All alternatives are checked first; then one
 * record serves as the workspace for each in turn: its figures are written, the charging minutes
 * are added on top, and a copy is taken before the next one overwrites it. That order matters,
 * because charging times are added to the durations already in the record and the copy must
 * include them.
 */
#include "routing/route_building.h"

#include "core/global_lists.h"
#include "routing/route_utilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Drops the remainder, then clamps before narrowing to int: 5399 s in units of 60 gives 89
// minutes, 1999 m in units of 1000 gives 1 km. `unit` must not be 0.
int wholeUnits(qint64 value, qint64 unit)
{
    const qint64 whole = value / unit; // C++ division truncates toward zero, as the figures need
    return int(std::clamp<qint64>(whole, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/** a + b held inside the range of int: a duration read from an absurd answer must not wrap round. */
int saturatedSum(int a, int b)
{
    return int(std::clamp<qint64>(qint64(a) + b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

Color alternativeLineColor(qsizetype index)
{
    switch (index) {
    case 1:
        return Color{0xC835F05A};
    case 2:
        return Color{0xC8BF113B};
    default:
        return Color{0xC83574F0};
    }
}

std::optional<Failure> checkRouteFitsAnswer(const RouteData &route, const RoutesRoute &answer)
{
    if (route.routePoints.isEmpty())
        return Failure{FailureKind::Invalid, 0, u"the route has no points"_s};
    // Each leg needs a point to end at, so 3 points take at most 2 legs. Fewer legs are accepted.
    if (answer.legs.size() > route.routePoints.size() - 1)
        return Failure{FailureKind::Invalid, 0,
                       u"the answer has %1 legs for %2 points"_s.arg(answer.legs.size()).arg(route.routePoints.size())};
    return std::nullopt;
}

void writeRoutesRoute(RouteData &route, const RoutesRoute &answer)
{
    route.routeTokenGoogle = answer.routeToken;
    // The total keeps its fraction while the legs lose theirs: 12345 m is 12.345 km here but 12 km
    // in a leg, so the legs need not add up to the total.
    route.distanceComplete = answer.distanceM / 1000.0;
    route.durationInMinutes = wholeUnits(answer.durationS, 60);
    route.routePolyline = Polyline{.points = answer.line};
    route.routePositions = answer.line;
    // A height profile is measured along a line: the one of the former line would price the climbs of
    // another road. The caller fetches the new line's profile when it wants one.
    route.elevationProfileDistances = {};
    route.elevationProfileHeights = {};
    for (qsizetype k = 0; k < answer.legs.size(); ++k) {
        const RoutesLeg &leg = answer.legs[k];
        // In range only because `checkRouteFitsAnswer` accepted the answer. With 3 points, legs 0
        // and 1 write their figures into points 1 and 2 and their steps into points 0 and 1.
        RoutePoint &end = route.routePoints[k + 1];
        end.speedBetweenPoints = {};
        end.durationBetweenPoints = {};
        end.distanceBetweenPoints = {};
        end.distancePreviousPoint = wholeUnits(leg.distanceM, 1000);
        end.durationPreviousPoint = wholeUnits(leg.durationS, 60);
        end.pointPolyline = Polyline{.points = leg.line};

        QList<RouteStep> steps;
        steps.reserve(leg.steps.size());
        for (const RoutesStep &s : leg.steps) {
            RouteStep step; // a new id
            step.instructions = s.instructions;
            step.maneuverLocation = s.startLocation;
            // Steps take the static duration while the leg's minutes come from its own
            // `durationS`, so the two need not agree.
            step.duration = s.staticDurationS;
            step.distance = s.distanceM;
            step.stepPolyline = Polyline{.points = s.line};
            step.stepIcon = kCalculatedStepIcon;
            step.maneuverInstruction = s.maneuver;
            step.routePointIndex = int(k);
            step.routeStepElevation = 0.0;
            steps.append(std::move(step));
        }
        route.routePoints[k].routeSteps = std::move(steps);
    }
}

Result<QList<RouteData>> buildAlternatives(RouteData &route, const QList<RoutesRoute> &answer,
                                           double chargingTimePer100km)
{
    for (const RoutesRoute &alternative : answer) {
        if (auto misfit = checkRouteFitsAnswer(route, alternative))
            return std::move(*misfit);
    }
    QList<RouteData> alternatives;
    alternatives.reserve(answer.size());
    for (qsizetype k = 0; k < answer.size(); ++k) {
        // Overwrites the route total and the durations of the written legs, so charging minutes
        // added for the previous alternative do not carry over into them.
        writeRoutesRoute(route, answer[k]);
        route.routeLineColor = alternativeLineColor(k);
        route.modelState = ModelState::filled;
        route.routeState = RouteState::calculated;
        routeAddChargingTimes(route, chargingTimePer100km);
        alternatives.append(routeCopy(route));
    }
    return alternatives;
}

// Adds to the figures already there instead of setting them, so a second call on the same figures
// counts the charging time twice.
RouteData &routeAddChargingTimes(RouteData &route, double chargingTimePer100km)
{
    if (!std::isfinite(chargingTimePer100km) || !(chargingTimePer100km > 0))
        return route;
    for (qsizetype j = 1; j + 1 < route.routePoints.size(); ++j) {
        // Only this exact type counts; a `destinationWithChargingStation` on the way adds nothing.
        if (route.routePoints[j].routePointType != RoutePointType::chargingStation)
            continue;
        RoutePoint &next = route.routePoints[j + 1];
        // At 30 minutes per 100 km, a next leg of 45 km gives 13.5, so 13 minutes are added.
        const double minutes = std::trunc(double(next.distancePreviousPoint) * chargingTimePer100km / 100.0);
        // Converting a double outside the range of int is undefined, so the value is bounded
        // before the casts below; 1e9 still fits an int.
        if (!std::isfinite(minutes) || std::abs(minutes) > 1e9)
            continue;
        next.durationPreviousPoint = saturatedSum(next.durationPreviousPoint, int(minutes));
        route.durationInMinutes = saturatedSum(route.durationInMinutes, int(minutes));
    }
    return route;
}

RouteData &routeAddChargingTimes(RouteData &route)
{
    const auto &car = globalLists().currentCar;
    // Without a current car the rate is 0, which leaves the route unchanged.
    return routeAddChargingTimes(route, car ? car->chargingTimePer100km : 0.0);
}

} // namespace velumo
