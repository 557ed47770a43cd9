/*
 * Builds a measurement by taking each required value out of its wrapper and adding a new UUID, so
 * two calls with equal arguments give measurements that compare unequal.
 */
#include "model/car_consumption_measurement.h"

#include "model/uuid.h"

namespace velumo {

CarConsumptionMeasurement CarConsumptionMeasurement::create(CreateArgs args)
{
    return CarConsumptionMeasurement{
        .id = newUuid(),
        .carId = std::move(args.carId).take(),
        .socStart = args.socStart.get(),
        .socEnd = args.socEnd.get(),
        .distance = args.distance.get(),
        .speed = args.speed.get(),
        .carConfiguration = std::move(args.carConfiguration).take(),
        .measurementTimeStamp = std::move(args.measurementTimeStamp),
    };
}

} // namespace velumo
