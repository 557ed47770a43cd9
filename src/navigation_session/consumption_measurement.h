#pragma once

#include "model/car_consumption_measurement.h"
#include "model/car_data.h"

#include <QDateTime>

#include <optional>

namespace velumo {

/** Where the last measurement of a drive ended (or the drive started). */
struct MeasurementPoint {
    double distanceKm = 0.0; ///< km travelled at that point
    double socPercent = 0.0; ///< the car's state of charge there
    QDateTime time;
};

/** The consumption measurement due when the car has travelled `travelledKm` at `now`, or nothing.
 *
 *  One is due when the distance since `point` is at least `rangeKm` (a range of 0 or below turns
 *  measuring off) and time has passed since it. Its speed is that distance over the elapsed time in
 *  seconds, in km/h; it runs from the point's state of charge to the car's present one, for the car's
 *  present configuration, stamped `now`. Nothing when any of its figures would not be finite. */
[[nodiscard]] std::optional<CarConsumptionMeasurement> consumptionMeasurementDue(const CarData &car,
                                                                               const MeasurementPoint &point,
                                                                               double travelledKm,
                                                                               const QDateTime &now, double rangeKm);

/** Whether the leave time of the last stop is written at this distance from it: from 1000 m to below
 *  1050 m, about the moment the car passes one kilometre from the stop. */
[[nodiscard]] constexpr bool isLeavingLastStop(double distanceM)
{
    return distanceM >= 1000.0 && distanceM < 1050.0;
}

} // namespace velumo
