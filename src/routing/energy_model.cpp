/*
 * Computes the energy in kWh that a car needs for the legs of a route. Each step's average speed
 * selects a consumption per 100 km, which is scaled to the step's length; on request the energy
 * for height differences is added from the route's elevation profile. The result of a leg is
 * stored in the route point where the leg ends. The full, navigation and remaining calculations
 * share one loop over the legs and differ in the leg they start with and in how they treat the
 * first one. Overloads without a speed factor read it from the global parameters at the time of
 * the call.
 */
#include "routing/energy_model.h"

#include "core/global_lists.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace velumo {

namespace {

constexpr double kGravity = 9.81; ///< m/s²
constexpr double kJoulesPerKwh = 3600000.0;
constexpr double kPieceM = 500.0;

double stepSpeedMs(const RouteStep &step)
{
    // Metres by seconds, so 1000 m in 50 s is 20 m/s. A duration of 0 counts as standing still,
    // which avoids a division by zero.
    return step.duration != 0 ? double(step.distance) / step.duration : 0.0;
}

/** True when any point from `firstLeg` to the last but one has a step to price. */
bool hasStepsToPrice(const RouteData &route, qsizetype firstLeg)
{
    // The last point is left out because no leg starts there; steps stored in it are not priced.
    for (qsizetype j = firstLeg; j + 1 < route.routePoints.size(); ++j) {
        if (!route.routePoints[j].routeSteps.isEmpty())
            return true;
    }
    return false;
}

/** The legs firstLeg .. n−2, with or without the elevation part; `fromM` is where the first of
 *  them starts along the route. The constants are looked up only when a step needs them, and before
 *  anything is written. */
void computeLegs(const CarData &car, RouteData &route, double speedAverageFactor, qsizetype firstLeg,
                 bool withElevation, double fromM)
{
    // Stays empty when there is no step. The loop below dereferences it without a check, which
    // holds only while `hasStepsToPrice` scans exactly the same range of points.
    std::optional<ConsumptionCoefficients> k;
    if (hasStepsToPrice(route, firstLeg))
        k = consumptionCoefficients(car);
    const double massKg = car.completeWeight + car.completeWeightPassengers;
    const double recuperation = car.recuperationFactor / 100.0;
    const QList<double> &distances = route.elevationProfileDistances;
    const QList<double> &heights = route.elevationProfileHeights;
    for (qsizetype j = firstLeg; j + 1 < route.routePoints.size(); ++j) {
        double energyKwh = 0.0;
        for (const RouteStep &step : std::as_const(route.routePoints[j].routeSteps)) {
            const double per100Km = k->atSpeed(stepSpeedMs(step) * speedAverageFactor);
            // kWh per 100 km times metres: 20 kWh per 100 km over 5000 m gives 1 kWh.
            energyKwh += per100Km * step.distance / 100000.0;
            if (withElevation) {
                // Profile distances count from the start of the route, so `fromM` runs on across
                // steps and legs and is not reset for each leg.
                const double toM = fromM + step.distance;
                energyKwh +=
                    elevationEnergy(distances, heights, toM, massKg, recuperation, fromM) * car.elevationEnergyFactor;
                fromM = toM;
            }
        }
        // Leg j ends at point j + 1. A leg without steps writes 0, which also replaces a value
        // from an earlier calculation.
        route.routePoints[j + 1].consumptionToReachInKwH = energyKwh;
    }
}

void navigationVariant(const CarData &car, RouteData &route, double speedAverageFactor, bool withElevation)
{
    // The look-up at speed 0 makes a car without constants fail here, as the full calculation would.
    (void)consumptionCoefficients(car).atSpeed(0.0);
    if (route.routePoints.size() < 2)
        return;
    // The first leg is not priced here, but its length is needed so that the second leg reads its
    // heights at the right place in the profile.
    double fromM = 0.0;
    for (const RouteStep &step : std::as_const(route.routePoints[0].routeSteps))
        fromM += step.distance;
    computeLegs(car, route, speedAverageFactor, 1, withElevation, fromM);
    // The loop starts at leg 1 and so writes from point 2 on; point 1 has to be set to 0 here, or
    // it would keep an old value.
    route.routePoints[1].consumptionToReachInKwH = 0.0;
}

/** The energy of the leg that starts at `point` from `drivenM` metres along it on; `legStartM` is where
 *  the leg starts along the route (for the height profile). */
double legEnergyAhead(const ConsumptionCoefficients &k, const CarData &car, const RouteData &route,
                      const RoutePoint &point, double speedAverageFactor, bool withElevation, double legStartM,
                      double drivenM)
{
    const double massKg = car.completeWeight + car.completeWeightPassengers;
    const double recuperation = car.recuperationFactor / 100.0;
    double energyKwh = 0.0;
    double stepStartM = 0.0;
    for (const RouteStep &step : point.routeSteps) {
        const double stepEndM = stepStartM + step.distance;
        // Cuts off the part already driven. For a step from 1000 to 3000 m with 1800 m driven,
        // 1200 m are priced; a step that ends before `drivenM` is skipped.
        const double fromM = std::max(stepStartM, drivenM);
        if (stepEndM > fromM) {
            const double per100Km = k.atSpeed(stepSpeedMs(step) * speedAverageFactor);
            energyKwh += per100Km * (stepEndM - fromM) / 100000.0;
            // Step bounds count from the start of the leg, profile distances from the start of the
            // route, hence the added `legStartM`.
            if (withElevation)
                energyKwh += elevationEnergy(route.elevationProfileDistances, route.elevationProfileHeights,
                                             legStartM + stepEndM, massKg, recuperation, legStartM + fromM) *
                             car.elevationEnergyFactor;
        }
        stepStartM = stepEndM;
    }
    return energyKwh;
}

/** Metres on the ground, in a plane about `origin` (good enough over the length of one step). */
struct PlanePoint {
    double x = 0.0;
    double y = 0.0;
};

PlanePoint onPlane(const GeoPosition &position, const GeoPosition &origin)
{
    // About 111,195 m per degree. A degree of longitude shrinks with the cosine of the latitude,
    // to half of that at 60°.
    constexpr double metresPerDegree = 6371000.0 * 3.14159265358979323846 / 180.0;
    return {(position.longitude - origin.longitude) * metresPerDegree * std::cos(origin.latitude * 3.14159265358979323846 / 180.0),
            (position.latitude - origin.latitude) * metresPerDegree};
}

} // namespace

// Finds the point of the leg's step lines nearest to the position and gives its distance from the
// start of the leg. Each step line is walked twice, because the share driven can be computed only
// once the whole length is known. Gives 0 when no step has a line of at least two points.
double distanceAlongLeg(const RoutePoint &point, const GeoPosition &position)
{
    double bestDistance = std::numeric_limits<double>::infinity();
    double bestAlongM = 0.0;
    double stepStartM = 0.0;
    for (const RouteStep &step : point.routeSteps) {
        const QList<GeoPosition> &line = step.stepPolyline.points;
        double lineLength = 0.0;
        QList<double> lengths; // of the line up to each point
        lengths.reserve(line.size());
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (i > 0) {
                const PlanePoint a = onPlane(line[i - 1], position);
                const PlanePoint b = onPlane(line[i], position);
                lineLength += std::hypot(b.x - a.x, b.y - a.y);
            }
            lengths.append(lineLength);
        }
        for (qsizetype i = 1; i < line.size(); ++i) {
            const PlanePoint a = onPlane(line[i - 1], position); // the position is the plane's origin
            const PlanePoint b = onPlane(line[i], position);
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double squared = dx * dx + dy * dy;
            // Share of the segment at which the foot of the perpendicular lies, clamped to the
            // segment's ends. From a = (−30, 40) to b = (70, 40), t is 3000 / 10000 = 0.3 and the
            // foot (0, 40) is 40 m away. A segment of length zero uses its start.
            const double t = squared > 0.0 ? std::clamp(-(a.x * dx + a.y * dy) / squared, 0.0, 1.0) : 0.0;
            const double distance = std::hypot(a.x + t * dx, a.y + t * dy);
            // With a strict comparison, the earliest of several equally near places along the leg
            // wins.
            if (distance < bestDistance) {
                bestDistance = distance;
                // The drawn line and the step's stated distance can differ, so the position is
                // carried over as a share: 490 m along a 980 m line in a 1000 m step counts as 500
                // m.
                const double share = lineLength > 0.0 ? (lengths[i - 1] + t * std::sqrt(squared)) / lineLength : 0.0;
                bestAlongM = stepStartM + share * step.distance;
            }
        }
        // Advances for steps without a line too, so later steps keep their right start.
        stepStartM += step.distance;
    }
    return bestAlongM;
}

void remainingConsumptionCalculation(const CarData &car, RouteData &route, double speedAverageFactor,
                                     bool withElevation, double drivenM)
{
    if (route.routePoints.size() < 2)
        return;
    std::optional<ConsumptionCoefficients> k;
    if (hasStepsToPrice(route, 0))
        k = consumptionCoefficients(car);
    // Prices all legs in full first; the value of the first leg is then replaced by that of its
    // remaining part. Without any steps the 0 written here stays. A negative `drivenM` counts as
    // 0.
    computeLegs(car, route, speedAverageFactor, 0, withElevation, 0.0);
    if (k)
        route.routePoints[1].consumptionToReachInKwH = legEnergyAhead(
            *k, car, route, route.routePoints[0], speedAverageFactor, withElevation, 0.0, std::max(0.0, drivenM));
}

void remainingConsumptionCalculation(const CarData &car, RouteData &route, double drivenM)
{
    const GlobalParameter &parameters = globalLists().globalParameters;
    remainingConsumptionCalculation(car, route, parameters.speedAverageFactor, parameters.calculationWithElevation,
                                    drivenM);
}

MissingConsumptionConstants::MissingConsumptionConstants(const QString &configurationKey)
    : std::runtime_error("no consumption constants for the car configuration \"" + configurationKey.toStdString() +
                         "\""),
      m_key(configurationKey)
{
}

double elevationAtDistance(const QList<double> &distancesM, const QList<double> &heightsM, double distanceM)
{
    // If the lists differ in length, only the entries that have both a distance and a height are
    // used.
    const qsizetype n = std::min(distancesM.size(), heightsM.size());
    if (n == 0)
        return 0.0;
    // Outside the profile the nearest end height applies, so nothing is extrapolated.
    if (distanceM <= distancesM[0])
        return heightsM[0];
    if (distanceM >= distancesM[n - 1])
        return heightsM[n - 1];
    qsizetype lo = 0;
    qsizetype hi = n - 1;
    // Halves the range while keeping distancesM[lo] ≤ distanceM < distancesM[hi], which requires
    // ascending distances. It ends with two neighbouring entries.
    while (lo < hi - 1) {
        const qsizetype mid = (lo + hi) / 2;
        if (distanceM < distancesM[mid])
            hi = mid;
        else
            lo = mid;
    }
    const double span = distancesM[hi] - distancesM[lo];
    // Linear between the neighbours: with 200 m at 1000 m and 210 m at 1200 m, the height at 1050
    // m is 202.5 m. Entries at the same distance would divide by zero, so the lower index is used
    // instead.
    if (span > 0)
        return heightsM[lo] + (distanceM - distancesM[lo]) / span * (heightsM[hi] - heightsM[lo]);
    return heightsM[lo];
}

double elevationEnergy(const QList<double> &distancesM, const QList<double> &heightsM, double toM, double massKg,
                       double recuperation, double fromM)
{
    // Written as a negation so that a NaN bound also gives 0.
    if (distancesM.isEmpty() || heightsM.isEmpty() || !(toM - fromM > 0))
        return 0.0;
    const double weightN = massKg * kGravity;
    // Climbing costs the full potential energy, descending returns only the recuperated share as a
    // negative amount. For 2000 kg, 100 m up is 0.545 kWh; 100 m down at a recuperation of 0.6 is
    // −0.327 kWh.
    const auto energy = [&](double deltaH) {
        const double e = weightN * deltaH / kJoulesPerKwh;
        return deltaH >= 0 ? e : e * recuperation;
    };
    if (toM - fromM <= kPieceM)
        return energy(elevationAtDistance(distancesM, heightsM, toM) -
                      elevationAtDistance(distancesM, heightsM, fromM));
    double sum = 0.0;
    double previous = elevationAtDistance(distancesM, heightsM, fromM);
    double x = fromM;
    // Long stretches are split so that climbs and descents are priced separately: 50 m up and 50 m
    // down within 1000 m would cancel out in a single difference, although recuperation below 1
    // leaves a net cost. A stretch of 1200 m is taken as 500, 500 and 200 m.
    while (x < toM) {
        x = std::min(x + kPieceM, toM);
        const double height = elevationAtDistance(distancesM, heightsM, x);
        sum += energy(height - previous);
        previous = height;
    }
    return sum;
}

ConsumptionCoefficients consumptionCoefficients(const CarData &car)
{
    const QString key = carConfigurationKey(car.actualCarConfiguration);
    const auto entry = car.consumptionConstants.constFind(key);
    // An unknown configuration, an entry without a list and a list of fewer than four values are
    // all treated as missing. Values after the fourth are ignored.
    if (entry == car.consumptionConstants.constEnd() || !entry->has_value() || (*entry)->size() < 4)
        throw MissingConsumptionConstants(key);
    const QList<double> &k = **entry;
    // Checked here because a single non-finite constant would otherwise spread into the energy
    // sums.
    for (qsizetype i = 0; i < 4; ++i) {
        if (!std::isfinite(k[i]))
            throw MissingConsumptionConstants(key);
    }
    return ConsumptionCoefficients{k[0], k[1], k[2], k[3]};
}

double consumptionAtSpeed(const CarData &car, double speedMs)
{
    return consumptionCoefficients(car).atSpeed(speedMs);
}

RouteData &consumptionCalculation(const CarData &car, RouteData &route, double speedAverageFactor)
{
    computeLegs(car, route, speedAverageFactor, 0, false, 0.0);
    return route;
}

RouteData &consumptionCalculationWithElevation(const CarData &car, RouteData &route, double speedAverageFactor)
{
    computeLegs(car, route, speedAverageFactor, 0, true, 0.0);
    return route;
}

void navigationConsumptionCalculation(const CarData &car, RouteData &route, double speedAverageFactor)
{
    navigationVariant(car, route, speedAverageFactor, false);
}

void navigationConsumptionCalculationWithElevation(const CarData &car, RouteData &route, double speedAverageFactor)
{
    navigationVariant(car, route, speedAverageFactor, true);
}

RouteData &consumptionCalculation(const CarData &car, RouteData &route)
{
    return consumptionCalculation(car, route, globalLists().globalParameters.speedAverageFactor);
}

RouteData &consumptionCalculationWithElevation(const CarData &car, RouteData &route)
{
    return consumptionCalculationWithElevation(car, route, globalLists().globalParameters.speedAverageFactor);
}

RouteData &consumptionCalculationAsSet(const CarData &car, RouteData &route)
{
    if (globalLists().globalParameters.calculationWithElevation)
        return consumptionCalculationWithElevation(car, route);
    return consumptionCalculation(car, route);
}

void navigationConsumptionCalculation(const CarData &car, RouteData &route)
{
    navigationConsumptionCalculation(car, route, globalLists().globalParameters.speedAverageFactor);
}

void navigationConsumptionCalculationWithElevation(const CarData &car, RouteData &route)
{
    navigationConsumptionCalculationWithElevation(car, route, globalLists().globalParameters.speedAverageFactor);
}

} // namespace velumo
