#pragma once

#include "model/car_data.h"
#include "model/route_data.h"

#include <QList>
#include <QString>

#include <stdexcept>

namespace velumo {

/** The four consumption constants of one car configuration: consumption in kWh per 100 km at a speed
 *  v in km/h is k3 × (k0 × v² + k1 × v + k2). k0 stands for the air resistance, k1 for the rolling
 *  resistance, k2 for the basic consumption and k3 is a manual factor on the whole. */
struct ConsumptionCoefficients {
    double k0 = 0.0;
    double k1 = 0.0;
    double k2 = 0.0;
    double k3 = 0.0;

    /** kWh per 100 km at `speedMs` metres per second. */
    [[nodiscard]] double atSpeed(double speedMs) const
    {
        const double kmh = speedMs * 3.6;
        return k3 * (k0 * kmh * kmh + k1 * kmh + k2);
    }
};

// `defaultConsumptionConstants` (model/car_data.h) are what the car screens store for a configuration
// that has none yet; the model itself never falls back to them: a car without constants for its
// configuration is an error.

/** Raised when the car has no usable consumption constants under its configuration key: no entry, a
 *  null entry, fewer than four numbers, or a number that is not finite. */
class MissingConsumptionConstants : public std::runtime_error {
public:
    explicit MissingConsumptionConstants(const QString &configurationKey);
    [[nodiscard]] const QString &configurationKey() const { return m_key; }

private:
    QString m_key;
};

/** The height at `distanceM` along a height profile (distances ascending, metres): the first height
 *  before the first sample, the last after the last, linear in between; 0 for an empty profile. Only
 *  the first min(distances, heights) samples are read, so lists of unequal length (a stored route
 *  written by hand) are never read past their end. */
[[nodiscard]] double elevationAtDistance(const QList<double> &distancesM, const QList<double> &heightsM,
                                         double distanceM);

/** The energy in kWh to lift `massKg` along the profile from `fromM` to `toM` (metres along the
 *  route). Climbs count fully; descents give back `recuperation` (0..1) of their potential energy.
 *  Stretches longer than 500 m are judged in pieces of 500 m (the last one shorter), each piece's
 *  sign on its own, so a climb followed by a descent is not netted before the recuperation. 0 for an
 *  empty profile or when `toM` does not lie beyond `fromM`. */
[[nodiscard]] double elevationEnergy(const QList<double> &distancesM, const QList<double> &heightsM, double toM,
                                     double massKg, double recuperation, double fromM);

/** The constants of the car's current configuration (`consumptionConstants` under the decimal text of
 *  `actualCarConfiguration`). Throws `MissingConsumptionConstants`; never reads past a list. */
[[nodiscard]] ConsumptionCoefficients consumptionCoefficients(const CarData &car);

/** kWh per 100 km of the car in its current configuration at `speedMs` metres per second. Throws
 *  `MissingConsumptionConstants`. */
[[nodiscard]] double consumptionAtSpeed(const CarData &car, double speedMs);

// The energy of every leg of a calculated route, written into `consumptionToReachInKwH` of the point
// where the leg ends (the steps of point j are the leg from point j to point j + 1). A step's speed is
// its distance over its duration (0 when the duration is 0), multiplied by `speedAverageFactor` (the
// global parameter). The car must have constants for its configuration as soon as any step has to be
// priced (the navigation variants always look them up); otherwise `MissingConsumptionConstants` is
// thrown before any point is written, so a route is never left half-computed.

/** Without elevation. The first point is not written. */
RouteData &consumptionCalculation(const CarData &car, RouteData &route, double speedAverageFactor);

/** With elevation: adds, per step, the elevation energy of the stretch the step covers along the
 *  route's height profile (mass = complete weight + passengers, recuperation in per cent), times the
 *  car's `elevationEnergyFactor`. The stretch runs over the steps of all legs in order. */
RouteData &consumptionCalculationWithElevation(const CarData &car, RouteData &route, double speedAverageFactor);

/** The four calculations with the `speedAverageFactor` of the global parameters. */
RouteData &consumptionCalculation(const CarData &car, RouteData &route);
RouteData &consumptionCalculationWithElevation(const CarData &car, RouteData &route);
void navigationConsumptionCalculation(const CarData &car, RouteData &route);
void navigationConsumptionCalculationWithElevation(const CarData &car, RouteData &route);

/** `consumptionCalculationWithElevation` when the global parameter `calculationWithElevation` is on,
 *  `consumptionCalculation` otherwise. */
RouteData &consumptionCalculationAsSet(const CarData &car, RouteData &route);

/** For a running navigation: the leg being driven is not predicted (point 1 gets 0); the legs after
 *  it are computed as `consumptionCalculation` does. The first point is left alone. */
void navigationConsumptionCalculation(const CarData &car, RouteData &route, double speedAverageFactor);

/** As `navigationConsumptionCalculation`, with elevation; the stretch starts after the steps of the
 *  leg being driven. */
void navigationConsumptionCalculationWithElevation(const CarData &car, RouteData &route, double speedAverageFactor);

/** How far `position` lies along the leg that starts at `point`, in metres as its steps count them: the
 *  place on the steps' lines nearest to the position, the step it lies in counted by the share of its
 *  line behind that place. 0 when the steps have no lines. */
[[nodiscard]] double distanceAlongLeg(const RoutePoint &point, const GeoPosition &position);

/** What is still to drive, for a running navigation: every leg as `consumptionCalculation` (or, with
 *  `withElevation`, `consumptionCalculationWithElevation`) computes it, except that the leg being driven
 *  (from the first point to the second) counts only from `drivenM` metres along it on: the steps behind
 *  are left out and the step the position lies in counts with its share ahead. The first point is not
 *  written. Throws `MissingConsumptionConstants` as the others, before any point is written. */
void remainingConsumptionCalculation(const CarData &car, RouteData &route, double speedAverageFactor,
                                     bool withElevation, double drivenM);
/** With the `speedAverageFactor` and `calculationWithElevation` of the global parameters. */
void remainingConsumptionCalculation(const CarData &car, RouteData &route, double drivenM);

} // namespace velumo
