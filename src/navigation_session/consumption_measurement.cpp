#include "navigation_session/consumption_measurement.h"

#include <cmath>

namespace velumo {

std::optional<CarConsumptionMeasurement> consumptionMeasurementDue(const CarData &car, const MeasurementPoint &point,
                                                                   double travelledKm, const QDateTime &now,
                                                                   double rangeKm)
{
    if (!(rangeKm > 0.0))
        return std::nullopt;
    const double increment = travelledKm - point.distanceKm;
    if (!(increment >= rangeKm))
        return std::nullopt;
    // Seconds, not whole minutes: a kilometre driven within a minute would divide by zero, and cutting
    // 1.9 minutes to one would overstate the speed by almost half.
    const double elapsedS = double(point.time.msecsTo(now)) / 1000.0;
    if (!(elapsedS > 0.0))
        return std::nullopt;
    const double speedKmh = increment / (elapsedS / 3600.0);
    if (!std::isfinite(speedKmh) || !std::isfinite(increment) || !std::isfinite(point.socPercent) ||
        !std::isfinite(car.actualSOC))
        return std::nullopt;
    return CarConsumptionMeasurement::create({
        .carId = car.id,
        .socStart = point.socPercent,
        .socEnd = car.actualSOC,
        .distance = increment,
        .speed = speedKmh,
        .carConfiguration = QString::number(car.actualCarConfiguration),
        .measurementTimeStamp = now,
    });
}

} // namespace velumo
